// RunProgram on Windows, under wine: the program is one of the Linux system's
// (mkfs.fat, mtools, sh), started with CreateProcessW.
//
// Wine starts a program that is no Windows program as a Unix process of its
// own: the command line is split into arguments by the Windows rules and
// converted to the Unix character set (UTF-8 here), and the environment block
// becomes the Unix environment (PATH comes from the Unix side). It hands on
// no error stream, and the output stream only to a caller with a console; it
// leaves no process handle to wait on and no exit code. So the program runs
// under /bin/sh, which sends its output and error streams to files and, once
// it has ended, writes its exit status to a third file and renames that one:
// the rename is the sign that the program has ended and all three are whole.

#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "FatImage.h"
#include "common/Paths.h"
#include "common/Text.h"

namespace flopdex::test {
namespace {

using UnixFileName = char*(__cdecl*)(const wchar_t*);

UnixFileName WineUnixFileName() {
  static const UnixFileName function = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<UnixFileName>(
                        reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")))
                  : nullptr;
  }();
  return function;
}

// The fixtures come from Linux tools, which only wine can start: elsewhere
// every test of the program is skipped.
class WineOnly : public ::testing::Environment {
 public:
  void SetUp() override {
    if (WineUnixFileName() == nullptr) GTEST_SKIP() << "the fixtures are made by Linux tools, started through wine";
  }
};

[[maybe_unused]] ::testing::Environment* const kWineOnly = ::testing::AddGlobalTestEnvironment(new WineOnly);

std::system_error LastError(const std::string& what) {
  return std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A name of its own in the temporary folder (GetTempFileName makes the file);
// the file, and the one it is renamed to, go with the owner.
class ScratchFile {
 public:
  ScratchFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"fdx", 0, name) == 0) {
      throw LastError("GetTempFileName");
    }
    m_path = name;
    m_done = m_path;
    m_done += ".done";
  }
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
    std::filesystem::remove(m_done, ec);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::filesystem::path& Path() const { return m_path; }
  const std::filesystem::path& Done() const { return m_done; }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_done;
};

// One argument as the Windows rules (CommandLineToArgvW's, which wine follows)
// read it back: quoted when it holds blanks or quotes or is empty; backslashes
// doubled only before a quote.
std::u16string QuotedArgument(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) return arg;
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (const char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, u'\\');
  out += u'"';
  return out;
}

// The current environment with the extra entries put in place, as a block of
// NUL-ended entries.
std::u16string EnvironmentBlock(const std::vector<std::string>& extraEnv) {
  std::map<std::u16string, std::u16string> byName;
  std::vector<std::u16string> order;
  auto put = [&](const std::u16string& entry) {
    // Names such as "=C:" (the current folder of each drive) begin with '='.
    const std::u16string name = entry.substr(0, entry.find(u'=', 1));
    if (byName.find(name) == byName.end()) order.push_back(name);
    byName[name] = entry;
  };
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) put(reinterpret_cast<const char16_t*>(e));
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& e : extraEnv) put(Utf8ToWide(e));
  std::u16string text;
  for (const auto& name : order) {
    text += byName[name];
    text += u'\0';
  }
  text += u'\0';
  return text;
}

// The shell's part: $1, $2 and $3 name the output, error and status files;
// the program and its arguments follow, looked up in the Unix PATH and then in
// the system's own folders (mkfs.fat lies in /usr/sbin). The status is the
// exit status, or "missing" when there is no such program.
const char kShellScript[] =
    "out=$1; err=$2; status=$3; shift 3; PATH=\"${PATH:+$PATH:}/usr/sbin:/usr/bin:/sbin:/bin\"; "
    "if command -v \"$1\" >/dev/null 2>&1; then \"$@\" </dev/null >\"$out\" 2>\"$err\"; echo $? >\"$status\"; "
    "else echo missing >\"$status\"; fi; "
    "mv \"$status\" \"$status.done\"";

}  // namespace

std::string ToolPath(const std::filesystem::path& path) {
  const UnixFileName unixName = WineUnixFileName();
  if (unixName == nullptr) throw std::runtime_error("no Unix paths outside wine: " + PathToUtf8(path));
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  char* name = unixName(absolute.c_str());
  if (name == nullptr) throw std::runtime_error("wine has no Unix path for " + PathToUtf8(path));
  std::string text = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  if (argv.empty()) throw std::invalid_argument("RunProgram: empty argument vector");

  const ScratchFile outFile, errFile, statusFile;
  std::vector<std::string> args = {"Z:\\bin\\sh",
                                   "-c",
                                   kShellScript,
                                   "sh",
                                   ToolPath(outFile.Path()),
                                   ToolPath(errFile.Path()),
                                   ToolPath(statusFile.Path())};
  args.insert(args.end(), argv.begin(), argv.end());
  std::u16string commandLine;
  for (const auto& a : args) {
    if (!commandLine.empty()) commandLine += u' ';
    commandLine += QuotedArgument(Utf8ToWide(a));
  }
  std::u16string environment = EnvironmentBlock(extraEnv);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr, &startup,
                        &process)) {
    throw LastError("cannot start " + argv[0] + " through /bin/sh");
  }
  // Wine gives no handles for a Unix process; Windows itself would.
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  if (process.hProcess != nullptr) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
  }

  // The tools end within milliseconds; the wait grows to ten milliseconds
  // between looks and gives up after ten minutes.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  auto pause = std::chrono::microseconds(200);
  std::error_code ec;
  while (!std::filesystem::exists(statusFile.Done(), ec)) {
    if (std::chrono::steady_clock::now() > giveUp) throw std::runtime_error(argv[0] + " did not end");
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }

  std::string status = ReadWhole(statusFile.Done());
  while (!status.empty() && status.back() == '\n') status.pop_back();
  if (status == "missing") {
    throw std::system_error(ERROR_FILE_NOT_FOUND, std::system_category(), "cannot start " + argv[0]);
  }
  ProgramResult result;
  result.out = ReadWhole(outFile.Path());
  result.err = ReadWhole(errFile.Path());
  try {
    result.exitCode = std::stoi(status);
  } catch (const std::exception&) {
    throw std::runtime_error(argv[0] + " ended without an exit status: " + result.err);
  }
  return result;
}

}  // namespace flopdex::test
