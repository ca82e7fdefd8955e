#pragma once
// A Wayland compositor without a screen for one test program: Debian's weston
// with its headless backend, on a socket in a private runtime folder. Start()
// runs it and points this process at it (XDG_RUNTIME_DIR, WAYLAND_DISPLAY,
// QT_QPA_PLATFORM=wayland), so it must run before the QApplication is made;
// the destructor stops it and removes the folder.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace flopdex::test {

class HeadlessWeston {
 public:
  HeadlessWeston() = default;
  ~HeadlessWeston();
  HeadlessWeston(const HeadlessWeston&) = delete;
  HeadlessWeston& operator=(const HeadlessWeston&) = delete;

  // False (with the reason in `why`) when weston cannot be started or its
  // socket does not appear within a few seconds.
  bool Start(std::string& why);
  void Stop();

 private:
  pid_t m_pid = -1;
  std::filesystem::path m_runtimeDir;
};

}  // namespace flopdex::test
