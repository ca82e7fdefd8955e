#pragma once
// Diagnostics of the volume, tree and removal code. They go to standard output
// by default; tools and tests install another sink to capture or redirect them.
// Texts are UTF-8; wide texts are converted with WideToUtf8 before printing.

#include <string>
#include <string_view>

namespace flopdex {

class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// Writes to the process's standard output (flushed at each line end).
class StdoutSink final : public DiagnosticSink {
 public:
  void Write(std::string_view text) override;
};

// Writes to standard error; used by the command-line tool.
class StderrSink final : public DiagnosticSink {
 public:
  void Write(std::string_view text) override;
};

// Keeps everything written, for tests.
class CaptureSink final : public DiagnosticSink {
 public:
  void Write(std::string_view text) override { m_text.append(text); }
  const std::string& Text() const { return m_text; }
  void Clear() { m_text.clear(); }

 private:
  std::string m_text;
};

// The sink in use on this thread. Never null: the thread's own sink when one
// is installed (ScopedThreadDiagnosticSink), else the process's: standard
// output unless another one is installed.
DiagnosticSink& Diagnostics();

// Installs a sink for the lifetime of this object and puts the previous one back
// afterwards. The sink must outlive the guard.
class ScopedDiagnosticSink {
 public:
  explicit ScopedDiagnosticSink(DiagnosticSink& sink);
  ~ScopedDiagnosticSink();
  ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
  ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

 private:
  DiagnosticSink* m_previous;
};

// Installs a sink for the calling thread only, for the lifetime of this object.
// A thread that loads a volume off the window's thread keeps its diagnostics
// here and hands them to the window's thread, which alone writes to the
// process's sink: no sink is ever written by two threads.
class ScopedThreadDiagnosticSink {
 public:
  explicit ScopedThreadDiagnosticSink(DiagnosticSink& sink);
  ~ScopedThreadDiagnosticSink();
  ScopedThreadDiagnosticSink(const ScopedThreadDiagnosticSink&) = delete;
  ScopedThreadDiagnosticSink& operator=(const ScopedThreadDiagnosticSink&) = delete;

 private:
  DiagnosticSink* m_previous;
};

// printf-style formatting into the current sink.
void DiagPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace flopdex
