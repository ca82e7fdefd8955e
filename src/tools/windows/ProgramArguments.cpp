/*
 * Takes the arguments from the system's UTF-16 command line and switches the standard streams to
 * binary.
 */
#include "tools/ProgramArguments.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "common/Text.h"

namespace flopdex {

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  // Index 0 is the program's name.
  for (int i = 1; i < count; ++i) {
    // wchar_t is 16 bits on Windows, so each unit carries over to char16_t unchanged.
    const std::wstring arg(wide[i]);
    args.push_back(WideToUtf8(std::u16string(arg.begin(), arg.end())));
  }
  ::LocalFree(wide);
  return args;
}

void UseBinaryStandardStreams() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace flopdex
