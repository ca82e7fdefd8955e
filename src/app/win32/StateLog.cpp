/*
 * Mirrors the window's state into one text file and appends single happenings to another. Box
 * stores the line for the message box and calls Write, which joins it to the snapshot and leaves
 * the file alone when the result equals the last one. Event skips that comparison and opens,
 * appends to and closes its file on each call.
 */
#include "app/win32/StateLog.h"

#include <windows.h>

#include <cstdio>

#include "common/Text.h"

namespace flopdex {
namespace {

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The text goes to a sibling ".tmp" file that is then moved over the target, so a reader of the
// path does not meet a half-filled file.
void WriteWhole(const std::u16string& path, const std::string& text) {
  const std::u16string temp = path + u".tmp";
  const HANDLE file = ::CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  ::MoveFileExW(W(temp), W(path), MOVEFILE_REPLACE_EXISTING);
}

std::string OneLine(const std::u16string& text) {
  std::string line = WideToUtf8(text);
  for (char& c : line) {
    // A line feed inside the text would split one record into two: "a\nb" becomes "a|b".
    if (c == '\n') c = '|';
  }
  return line;
}

}  // namespace

std::unique_ptr<StateLog> StateLog::FromEnvironment() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"FLOPDEX_STATE_LOG", path, MAX_PATH);
  // 0 means unset or empty. For a buffer that is too small the call returns the size it needs, so
  // from MAX_PATH up `path` holds no usable value.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return std::make_unique<StateLog>(std::u16string(reinterpret_cast<const char16_t*>(path), n));
}

void StateLog::Write() {
  if (!m_snapshot) return;
  std::string text = m_snapshot();
  text += "box=" + m_box + "\n";
  if (text == m_last) return;
  m_last = text;
  WriteWhole(m_path, text);
}

void StateLog::Event(const std::u16string& text) {
  const std::u16string path = m_path + u".events";
  const HANDLE file = ::CreateFileW(W(path), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = OneLine(text) + "\n";
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

void StateLog::Box(std::u16string_view kind, const std::u16string& text) {
  m_box = kind.empty() ? std::string() : WideToUtf8(std::u16string(kind)) + ":" + OneLine(text);
  Write();
}

void StateLog::Closed() {
  Event(u"closed");
  // Without the callback, later calls of Write, also those through Box, return before touching the
  // file.
  m_snapshot = nullptr;
}

}  // namespace flopdex
