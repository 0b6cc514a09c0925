// Process entry: hand the arguments to the command tree and exit with its status.
#include "cli/commands.h"

int main(int argc, char** argv) { return feedsmith::runCommandLine(argc, argv); }
