#include <string>

#include "app/app.h"

// The one application object, made by the runtime before start-up.
CQMXApp theApp;

int main(int argc, char** argv) {
    // The toolkit reads the locale once, as it starts: the dates and sizes in its file dialogs
    // follow the library that start-up will choose from the same command line.
    PrepareToolkitLanguage(platform::JoinCommandLine(argc, argv));
    return AfxWinMain(argc, argv);
}
