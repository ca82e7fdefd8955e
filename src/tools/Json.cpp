/*
 * Writes JSON straight into the caller's string, with a stack of open containers to decide on
 * separators. Values pass through BeforeValue, which separates array elements; Key separates
 * object members and marks that a value comes next. Nesting is not checked, so callers must pair
 * Begin with End and call Key inside an object.
 */
#include "tools/Json.h"

#include <cstdio>

#include "common/Text.h"

namespace flopdex {

void JsonWriter::BeforeValue() {
  // A value after a key belongs on the key's line, and Key has already written any comma.
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_open.empty() || !m_open.back().array) return;
  m_out += m_open.back().empty ? "\n  " : ",\n  ";
  m_open.back().empty = false;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  m_out += '{';
  m_open.push_back({false, true});
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  m_open.pop_back();
  m_out += '}';
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  m_out += '[';
  m_open.push_back({true, true});
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_out += m_open.back().empty ? "]" : "\n]";
  m_open.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  if (!m_open.back().empty) m_out += ", ";
  m_open.back().empty = false;
  m_out += '"';
  m_out += name;
  m_out += "\": ";
  m_afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::u16string_view text) {
  BeforeValue();
  m_out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      m_out += "\\\"";
    } else if (c == u'\\') {
      m_out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      m_out += static_cast<char>(c);
    } else if (IsSurrogatePairAt(text, i)) {
      // Both halves are converted together and the second is skipped; a lone surrogate has no
      // UTF-8 form and is escaped below.
      m_out += WideToUtf8(text.substr(i, 2));
      ++i;
    } else if (IsUnsafeForTerminal(c) || IsSurrogate(c)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      m_out += buffer;
    } else {
      m_out += WideToUtf8(text.substr(i, 1));
    }
  }
  m_out += '"';
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8) { return String(Utf8ToWide(utf8)); }

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  m_out += "null";
  return *this;
}

}  // namespace flopdex
