#pragma once
// Numbered names for fixtures ("F7.ADF", "sdb12"), built by appending.
//
// Written as "F" + std::to_string(n), such a name makes GCC 12 at -O2 report a
// false -Wrestrict from inside libstdc++: the operator inserts the literal at
// the front of the temporary string, and the optimiser cannot bound that
// string's length. Appending to a string that starts with the prefix does not
// take that path.

#include <string>
#include <string_view>

namespace flopdex::test {

template <typename Char = char>
std::basic_string<Char> Numbered(std::basic_string_view<Char> prefix, long long n,
                                 std::basic_string_view<Char> suffix = {}) {
  std::basic_string<Char> name(prefix);
  for (const char digit : std::to_string(n)) name += static_cast<Char>(digit);
  name += suffix;
  return name;
}

inline std::string Numbered(const char* prefix, long long n, const char* suffix = "") {
  return Numbered<char>(prefix, n, suffix);
}

inline std::u16string Numbered(const char16_t* prefix, long long n, const char16_t* suffix = u"") {
  return Numbered<char16_t>(prefix, n, suffix);
}

}  // namespace flopdex::test
