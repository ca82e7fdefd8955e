/*
 * Routes diagnostic text to the sink in force for the calling thread. DiagPrintf formats the text
 * and hands it to Diagnostics(), which prefers the thread's pointer to the process-wide one. The
 * guards save and restore these pointers, so nested guards of one kind must end in reverse order
 * of their creation.
 */
#include "common/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace flopdex {
namespace {

StdoutSink g_stdout;
DiagnosticSink* g_sink = &g_stdout;
thread_local DiagnosticSink* t_sink = nullptr;

void WriteTo(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // Text without a line feed may wait in the stream's buffer until a later write brings one.
  if (text.find('\n') != std::string_view::npos) {
    std::fflush(stream);
  }
}

}  // namespace

void StdoutSink::Write(std::string_view text) { WriteTo(stdout, text); }

void StderrSink::Write(std::string_view text) { WriteTo(stderr, text); }

DiagnosticSink& Diagnostics() { return t_sink != nullptr ? *t_sink : *g_sink; }

ScopedDiagnosticSink::ScopedDiagnosticSink(DiagnosticSink& sink) : m_previous(g_sink) { g_sink = &sink; }

ScopedDiagnosticSink::~ScopedDiagnosticSink() { g_sink = m_previous; }

ScopedThreadDiagnosticSink::ScopedThreadDiagnosticSink(DiagnosticSink& sink) : m_previous(t_sink) { t_sink = &sink; }

ScopedThreadDiagnosticSink::~ScopedThreadDiagnosticSink() { t_sink = m_previous; }

void DiagPrintf(const char* format, ...) {
  // Formatted once into a buffer on the stack; only a longer text (a long
  // name in it) is formatted again into one of its size.
  char text[512];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up `args`, so the second pass needs a copy made beforehand.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(text, sizeof text, format, args);
  // `needed` leaves out the terminating null: 511 characters fit into the 512 bytes, 512 take the
  // longer way. Zero or a negative result (a format error) writes nothing.
  if (needed > 0 && static_cast<std::size_t>(needed) < sizeof text) {
    Diagnostics().Write(std::string_view(text, static_cast<std::size_t>(needed)));
  } else if (needed > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    Diagnostics().Write(std::string_view(buffer.data(), static_cast<std::size_t>(needed)));
  }
  va_end(copy);
  va_end(args);
}

}  // namespace flopdex
