/*
 * Sets up the process, then returns the command line's exit status.
 */
#include "app/validate_tool.h"

int main(int argc, char** argv) {
  tarvik::prepareProcess();
  return tarvik::runCommandLine(argc, argv);
}
