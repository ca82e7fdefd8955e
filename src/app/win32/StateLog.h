#pragma once
// A test hook: with FLOPDEX_STATE_LOG set to a file path, the window writes
// what it shows to that file whenever it changed (the title, the drive box,
// both lists with their selections and the places of their rows on the
// screen, the bottom fields, an open message box) and appends what happened
// (a drag, a drop, a volume that came) to the same path with ".events". The
// window tests under wine read it as their oracle while xdotool drives the
// window with real input; without the variable nothing is written.

#include <functional>
#include <memory>
#include <string>

namespace flopdex {

class StateLog {
 public:
  static std::unique_ptr<StateLog> FromEnvironment();
  explicit StateLog(std::u16string path) : m_path(std::move(path)) {}

  // What the window shows now, as lines of UTF-8 text.
  void SetSource(std::function<std::string()> snapshot) { m_snapshot = std::move(snapshot); }
  // Writes the snapshot when it changed (the file is replaced whole).
  void Write();
  void Event(const std::u16string& text);
  // A message box opens (kind and text) or closes (empty kind).
  void Box(std::u16string_view kind, const std::u16string& text);
  const std::string& OpenBox() const { return m_box; }
  void Closed();

 private:
  std::u16string m_path;
  std::function<std::string()> m_snapshot;
  std::string m_last;
  std::string m_box;
};

}  // namespace flopdex
