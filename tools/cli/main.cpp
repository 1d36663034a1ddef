// qmx-cli COMMAND [options]: the program's core without windows (cli/commands.cpp).
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) { return cli::Main(std::vector<std::string>(argv, argv + argc)); }
