/*
 * Parses by recursive descent in one pass. Document() calls Value(), which picks a parser by the
 * next character and comes back to itself through Elements() for nested arrays and objects. All of
 * them share the position m_at, which moves forward except where String() steps back to reread an
 * escape. The first error throws with the byte offset, so a caller never receives half a tree. The
 * typed accessors of the finished tree throw too, so a field of the wrong kind fails the test
 * instead of reading as a default.
 */
#pragma once
// A strict JSON reader for tests (RFC 8259): the documents flopdex-cli prints
// with --json are parsed whole, so that a test checks their fields and a
// document that is not JSON (a stray comma, a raw control character in a
// string, a second document after the first) fails the test.
//
//   const JsonValue doc = ParseJson(run.out);   // throws JsonError
//   EXPECT_EQ(doc["files"][0]["name"].Str(), "Game.adf");

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Text.h"

namespace flopdex::test {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One node of the tree. `kind` tells which of the other fields counts; the rest keep their
// defaults. The node owns its children by value, so a reference from operator[] or Str() lasts
// only as long as the document it came from.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's UTF-8, or a number as written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in document order

  bool IsNull() const { return kind == Kind::Null; }
  // Does not check the kind: a value that is not an object has no members and gives false, where
  // operator[] would throw.
  bool Has(std::string_view key) const {
    for (const auto& [name, value] : members) {
      if (name == key) return true;
    }
    return false;
  }
  const JsonValue& operator[](std::string_view key) const {
    Expect(Kind::Object, "an object");
    for (const auto& [name, value] : members) {
      if (name == key) return value;
    }
    throw JsonError("no member \"" + std::string(key) + "\"");
  }
  const JsonValue& operator[](std::size_t at) const {
    Expect(Kind::Array, "an array");
    if (at >= items.size()) throw JsonError("no element " + std::to_string(at));
    return items[at];
  }
  std::size_t Size() const {
    if (kind == Kind::Object) return members.size();
    Expect(Kind::Array, "an array");
    return items.size();
  }
  const std::string& Str() const {
    Expect(Kind::String, "a string");
    return text;
  }
  bool Bool() const {
    Expect(Kind::Bool, "true or false");
    return boolean;
  }
  // A number that is a whole number (no fraction, no exponent).
  std::int64_t Int() const {
    Expect(Kind::Number, "a number");
    // Judged by the spelling, not the value: 1.0 and 1e3 are both refused. Digits that do not fit
    // in 64 bits make std::stoll throw std::out_of_range, which is not a JsonError.
    if (text.find_first_of(".eE") != std::string::npos) throw JsonError("not a whole number: " + text);
    return std::stoll(text);
  }
  // The names of an object's members, in order.
  std::vector<std::string> Keys() const {
    Expect(Kind::Object, "an object");
    std::vector<std::string> keys;
    for (const auto& member : members) keys.push_back(member.first);
    return keys;
  }

 private:
  void Expect(Kind wanted, const char* what) const {
    if (kind != wanted) throw JsonError(std::string("the value is not ") + what);
  }
};

namespace json_detail {

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    // Only blanks may follow the value: "{} {}" stops at the second brace, byte 3.
    Blanks();
    if (m_at != m_text.size()) Fail("text after the document");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw JsonError(what + " at byte " + std::to_string(m_at));
  }
  void Blanks() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' ||
                                    m_text[m_at] == '\r')) {
      ++m_at;
    }
  }
  // Skips blanks first, so on return m_at is on a real character that the caller may read without
  // a bounds check.
  char Peek() {
    Blanks();
    if (m_at == m_text.size()) Fail("the document ends early");
    return m_text[m_at];
  }
  void Take(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++m_at;
  }
  // Looks at the word's own length only. In "nullx" it takes "null", and the x then fails in
  // whoever reads next, as a missing comma or as text after the document.
  void Word(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) Fail("a value expected");
    m_at += word.size();
  }
  // The elements of an array or the members of an object, from the opening
  // bracket to `close`, separated by commas.
  template <typename Each>
  void Elements(char close, Each each) {
    ++m_at;
    if (Peek() != close) {
      // Reads an element first, then a comma before each further one. In "[1,]" the comma is
      // taken, each() runs on the bracket, and Number() fails there, so a trailing comma is an
      // error.
      for (each(); Peek() != close; each()) Take(',');
    }
    ++m_at;
  }
  JsonValue Value() {
    JsonValue value;
    switch (Peek()) {
      case '{':
        value.kind = JsonValue::Kind::Object;
        Elements('}', [&] {
          // String() steps over its first character without looking at it, so the quote must be
          // checked here.
          if (Peek() != '"') Fail("a member name expected");
          std::string name = String();
          // A repeated name is refused, since operator[] would return the first one and hide the
          // second.
          for (const auto& member : value.members) {
            if (member.first == name) Fail("member \"" + name + "\" twice");
          }
          Take(':');
          value.members.emplace_back(std::move(name), Value());
        });
        return value;
      case '[':
        value.kind = JsonValue::Kind::Array;
        Elements(']', [&] { value.items.push_back(Value()); });
        return value;
      case '"':
        value.kind = JsonValue::Kind::String;
        value.text = String();
        return value;
      case 't':
        value.kind = JsonValue::Kind::Bool;
        value.boolean = true;
        Word("true");
        return value;
      case 'f':
        value.kind = JsonValue::Kind::Bool;
        Word("false");
        return value;
      case 'n':
        Word("null");
        return value;
      // Any other character lands here, stray ones too; Number() rejects what does not start with
      // a minus sign or a digit.
      default:
        value.kind = JsonValue::Kind::Number;
        value.text = Number();
        return value;
    }
  }
  bool Digits() {
    const std::size_t from = m_at;
    while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
    return m_at > from;
  }
  std::string Number() {
    const std::size_t from = m_at;
    if (m_text[m_at] == '-') ++m_at;
    const std::size_t first = m_at;
    if (!Digits()) Fail("a value expected");
    // Counted from after the sign: "0", "-0" and "0.5" pass, while "012" and "-012" have more than
    // one digit after `first` and fail.
    if (m_text[first] == '0' && m_at - first > 1) Fail("a number with a leading zero");
    if (m_at < m_text.size() && m_text[m_at] == '.') {
      ++m_at;
      if (!Digits()) Fail("digits expected after '.'");
    }
    if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
      ++m_at;
      if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
      if (!Digits()) Fail("digits expected in the exponent");
    }
    return std::string(m_text.substr(from, m_at - from));
  }
  // Reads exactly four digits of either case, the highest first: 00DC gives 0, 0, 13, then 13 * 16
  // + 12 = 220.
  unsigned Hex4() {
    if (m_at + 4 > m_text.size()) Fail("four hex digits expected");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = m_text[m_at++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) Fail("four hex digits expected");
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
  }
  std::string String() {
    ++m_at;  // the opening quote
    std::string out;
    for (;;) {
      if (m_at == m_text.size()) Fail("the string does not end");
      const char c = m_text[m_at++];
      if (c == '"') return out;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
      // count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("a raw control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_at == m_text.size()) Fail("the string does not end");
      switch (const char e = m_text[m_at++]) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          // A pair of escaped surrogates is one character; a lone one becomes U+FFFD.
          std::u16string units(1, static_cast<char16_t>(Hex4()));
          // At the end of the text substr gives a shorter view, so the comparison fails without
          // reading past it.
          if (m_text.substr(m_at, 2) == "\\u") {
            const std::size_t back = m_at;
            m_at += 2;
            units += static_cast<char16_t>(Hex4());
            if (!IsSurrogatePairAt(units, 0)) {
              units.pop_back();
              m_at = back;
            }
          }
          out += WideToUtf8(units);
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

}  // namespace json_detail

// The one JSON document of `text` (blanks around it allowed).
inline JsonValue ParseJson(std::string_view text) { return json_detail::Reader(text).Document(); }

}  // namespace flopdex::test
