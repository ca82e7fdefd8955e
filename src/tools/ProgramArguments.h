#pragma once
// The command line and the standard streams as the system hands them over.
// POSIX systems pass the arguments as UTF-8 already (tools/posix); Windows
// passes them in the ANSI code page to main, so they are taken in UTF-16 from
// the system and converted (tools/windows). Standard output and error are put
// in binary mode there, so that rows end in "\n" as on Linux.

#include <string>
#include <vector>

namespace flopdex {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard input, output and error without text translation.
void UseBinaryStandardStreams();

}  // namespace flopdex
