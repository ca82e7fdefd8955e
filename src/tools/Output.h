#pragma once
// What flopdex-cli writes on standard error: its own lines, the volume's
// diagnostics and the slot files' messages, with text from the stick made safe
// for a terminal; and the message of bad usage.

#include <ostream>
#include <string>
#include <string_view>

#include "common/Diagnostics.h"
#include "ui/MessageBox.h"

namespace flopdex {

inline constexpr char kTool[] = "flopdex-cli";

// Standard error with a line break put in front of a message when the
// diagnostics before it left a line open. Diagnostics are passed on in pieces
// of a few KiB (a large volume prints a line per folder); the tool's own lines
// and the end of the stream's life flush them.
class ErrorStream final : public DiagnosticSink {
 public:
  explicit ErrorStream(std::ostream& err) : m_err(err) {}
  ~ErrorStream() override { Flush(); }
  ErrorStream(const ErrorStream&) = delete;
  ErrorStream& operator=(const ErrorStream&) = delete;

  void Write(std::string_view text) override;
  // "flopdex-cli: TEXT" on a line of its own.
  void Line(const std::string& text);
  void Flush();

 private:
  static constexpr std::size_t kFlushBytes = 4096;
  std::ostream& m_err;
  std::string m_pending;
  bool m_atLineStart = true;
};

// Reports the slot file's messages on standard error; answers every question No.
class StderrMessages final : public IMessageBox {
 public:
  StderrMessages(ErrorStream& errors, std::string file) : m_errors(errors), m_file(std::move(file)) {}
  void ShowOk(const std::u16string& text) override;
  bool AskYesNo(const std::u16string& text) override;

 private:
  ErrorStream& m_errors;
  std::string m_file;
};

// A usage error: the problem, the first line of `help` (the command's usage
// line) and where the whole help is. Returns the exit status 2.
int Usage(std::ostream& err, const std::string& problem, std::string_view help);

// Why a volume was not read: the sentence of a refused volume ("The stick is
// formatted exFAT, ..."), else the text of the failed opening.
std::string VolumeUnreadable();

}  // namespace flopdex
