/*
 * Gathers diagnostics and the tool's own lines in one pending buffer and escapes the text only
 * when it is flushed, so both come out in the order they were written. Diagnostics wait until 4096
 * bytes have gathered; a line of the tool flushes at once. StderrMessages sends the slot file's
 * messages down the same path, while Usage writes to its stream directly.
 */
#include "tools/Output.h"

#include "common/Text.h"
#include "volume/DriveDevice.h"

namespace flopdex {

void ErrorStream::Write(std::string_view text) {
  // back() below needs at least one character.
  if (text.empty()) return;
  m_pending += text;
  m_atLineStart = text.back() == '\n';
  if (m_pending.size() >= kFlushBytes) Flush();
}

void ErrorStream::Line(const std::string& text) {
  if (!m_atLineStart) m_pending += '\n';
  m_pending += kTool;
  m_pending += ": ";
  m_pending += text;
  m_pending += '\n';
  m_atLineStart = true;
  Flush();
}

void ErrorStream::Flush() {
  if (m_pending.empty()) return;
  // Diagnostics and messages carry names from the stick.
  m_err << TerminalSafeUtf8(m_pending);
  m_err.flush();
  m_pending.clear();
}

void StderrMessages::ShowOk(const std::u16string& text) { m_errors.Line(m_file + ": " + WideToUtf8(text)); }

bool StderrMessages::AskYesNo(const std::u16string& text) {
  ShowOk(text);
  return false;
}

int Usage(std::ostream& err, const std::string& problem, std::string_view help) {
  err << kTool << ": " << TerminalSafeUtf8(problem) << '\n' << help.substr(0, help.find('\n')) << "\ntry --help\n";
  return 2;
}

std::string VolumeUnreadable() {
  const std::u16string refusal = CDriveDevice::LastRefusal();
  if (!refusal.empty()) return WideToUtf8(refusal);
  return "cannot read the volume (" + CDriveDevice::LastOpenFailure() + ")";
}

}  // namespace flopdex
