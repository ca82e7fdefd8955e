// flopdex-cli: see tools/Cli.h.

#include <iostream>

#include "tools/Cli.h"
#include "tools/ProgramArguments.h"

// The streams turn binary before RunCli gets to read or write through them.
int main(int argc, char** argv) {
  flopdex::UseBinaryStandardStreams();
  return flopdex::RunCli(flopdex::ProgramArguments(argc, argv), std::cin, std::cout, std::cerr);
}
