#include "HeadlessWeston.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace flopdex::test {

HeadlessWeston::~HeadlessWeston() { Stop(); }

bool HeadlessWeston::Start(std::string& why) {
  std::string pattern = (std::filesystem::temp_directory_path() / "flopdex-wayland-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = "cannot make a runtime folder";
    return false;
  }
  m_runtimeDir = pattern;
  ::chmod(m_runtimeDir.c_str(), 0700);
  const std::string socket = "flopdex-" + std::to_string(::getpid());

  // weston's own environment: this one with the private runtime folder.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + m_runtimeDir.string());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {"weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0",
                                   "--log=" + (m_runtimeDir / "weston.log").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&m_pid, "weston", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    m_pid = -1;
    why = "cannot start weston (is the weston package installed?)";
    return false;
  }
  const auto socketPath = m_runtimeDir / socket;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(socketPath)) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      why = "weston ended at once; its log is " + (m_runtimeDir / "weston.log").string();
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      why = "weston's socket did not appear";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::setenv("XDG_RUNTIME_DIR", m_runtimeDir.c_str(), 1);
  ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  // The headless compositor has no seat; Qt's Wayland text input fails
  // without one, the compose input context needs none.
  ::setenv("QT_IM_MODULE", "compose", 1);
  // A headless compositor shares no GPU buffers, and the window tests draw
  // nothing that needs them: Qt's Wayland client is kept to shared-memory
  // buffers. Its EGL buffer integration would otherwise load Mesa's EGL,
  // which keeps an allocation past exit that LeakSanitizer reports as a
  // leak on machines with a render node.
  ::setenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none", 1);
  return true;
}

void HeadlessWeston::Stop() {
  // The guard matters: kill with -1 would signal every process this user may signal.
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  if (!m_runtimeDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_runtimeDir, ignored);
    m_runtimeDir.clear();
  }
}

}  // namespace flopdex::test
