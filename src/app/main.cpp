#include "app/app.h"

// The one application object, made by the runtime before start-up.
CQMXApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
