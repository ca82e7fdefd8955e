#pragma once
// flopdex-cli's --json documents, written into a string: objects, arrays,
// strings and numbers. An object stays on one line ({"a": 1, "b": null}); an
// array puts each element on a line of its own, indented by two spaces, and
// its closing bracket on the next line ("[]" when empty).
//
// Strings are escaped as JSON requires (quotes, backslashes, C0 controls), and
// every other character that must not reach a terminal raw is written as
// \uHHHH, so a document is safe to print.

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace flopdex {

class JsonWriter {
 public:
  // Appends to `out`; the caller may pass on and clear what was appended
  // between values.
  explicit JsonWriter(std::string& out) : m_out(out) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the open object: one of ours, plain ASCII.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::u16string_view text);
  JsonWriter& String(std::string_view utf8);
  template <std::integral T>
  JsonWriter& Number(T value) {
    BeforeValue();
    m_out += std::to_string(value);
    return *this;
  }
  JsonWriter& Null();

 private:
  struct Open {
    bool array;
    bool empty;
  };
  void BeforeValue();

  std::string& m_out;
  std::vector<Open> m_open;
  bool m_afterKey = false;
};

}  // namespace flopdex
