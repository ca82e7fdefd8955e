#include "app/core/DisplayNames.h"

#include <algorithm>
#include <optional>

#include "common/Text.h"

namespace flopdex {
namespace {

// Latin Extended-A (U+0100-U+017F) and Latin Extended Additional
// (U+1E00-U+1EFF) letters without their accents; ' ': Windows-1252 has the
// character itself; '_': no plain letter.
constexpr char16_t kExtendedA[] =
    u"AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOo  RrRrRrSsSsSs  TtTtTtUuUuUuUu"
    u"UuUuWwYy ZzZz  s";
constexpr char16_t kExtendedAdditional[] =
    u"AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMmMmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTt"
    u"UuUuUuUuUuVvVvWwWwWwWwWwXxXxYyZzZzZzhtwyas____AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEeEeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUu"
    u"UuUuUuUuUuUuYyYyYyYy______";
static_assert(sizeof kExtendedA / sizeof(char16_t) == 128 + 1);
static_assert(sizeof kExtendedAdditional / sizeof(char16_t) == 256 + 1);

bool HasAnsiByte(char16_t c) { return c == u'?' || WideToAnsi(std::u16string_view(&c, 1)) != "?"; }

char16_t PlainLetter(char16_t c) {
  char16_t plain = u'_';
  if (c >= 0x100 && c < 0x180) plain = kExtendedA[c - 0x100];
  if (c >= 0x1E00 && c < 0x1F00) plain = kExtendedAdditional[c - 0x1E00];
  return plain == u' ' ? u'_' : plain;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A trailing "(Disk 2 of 11)" (or "Disc"; any case of the words): its start,
// and its numbers.
struct DiskTag {
  std::size_t at;
  std::u16string_view disk;
  std::u16string_view of;
};
std::optional<DiskTag> TrailingDiskTag(std::u16string_view name) {
  if (name.empty() || name.back() != u')') return std::nullopt;
  const std::size_t open = name.rfind(u'(');
  if (open == std::u16string_view::npos) return std::nullopt;
  std::u16string_view inside = name.substr(open + 1, name.size() - open - 2);
  const std::u16string lower = AsciiLower(inside.substr(0, 5));
  if (lower != u"disk " && lower != u"disc ") return std::nullopt;
  inside.remove_prefix(5);
  std::size_t i = 0;
  while (i < inside.size() && IsDigit(inside[i])) ++i;
  const std::u16string_view disk = inside.substr(0, i);
  if (disk.empty() || AsciiLower(inside.substr(i, 4)) != u" of ") return std::nullopt;
  const std::u16string_view of = inside.substr(i + 4);
  if (of.empty() || !std::all_of(of.begin(), of.end(), IsDigit)) return std::nullopt;
  return DiskTag{open, disk, of};
}

std::u16string TrimEnd(std::u16string text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'-' || text.back() == u'_')) text.pop_back();
  return text;
}

// Fewest letters of a name kept before a disk tag.
constexpr std::size_t kFewestHeadLetters = 8;

}  // namespace

std::u16string ToSlotText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSurrogatePairAt(text, i)) {
      out += u'_';
      ++i;
      continue;
    }
    out += HasAnsiByte(text[i]) ? text[i] : PlainLetter(text[i]);
  }
  return out;
}

DisplayName DefaultDisplayName(std::u16string_view fileName, std::size_t bytes) {
  // Every character of the mapped text is one byte.
  std::u16string name = ToSlotText(fileName);
  if (name.size() <= bytes) return {name, name != fileName};
  if (name.size() >= 4 && AsciiLower(std::u16string_view(name).substr(name.size() - 4)) == u".adf") {
    name.resize(name.size() - 4);
  }
  if (name.size() <= bytes) return {name, true};
  constexpr char16_t kCut = u'~';
  if (const auto tag = TrailingDiskTag(name)) {
    const std::u16string full(std::u16string_view(name).substr(tag->at));
    // Built by appending: GCC 12 misreads the concatenation as an overlapping copy.
    std::u16string compact(1, u'(');
    compact.append(tag->disk).append(1, u'/').append(tag->of).append(1, u')');
    const std::u16string head = TrimEnd(name.substr(0, tag->at));
    for (const std::u16string* t : {&full, static_cast<const std::u16string*>(&compact)}) {
      if (head.size() + 1 + t->size() <= bytes) return {head + u' ' + *t, true};
      // head + "~ " + tag
      if (bytes < t->size() + 2) continue;
      const std::size_t room = bytes - t->size() - 2;
      if (room < kFewestHeadLetters && t == &full && bytes >= compact.size() + 2 + kFewestHeadLetters) continue;
      return {TrimEnd(head.substr(0, room)) + kCut + u' ' + *t, true};
    }
  }
  // No tag (or no room for one): the start, the cut, the last characters.
  const std::size_t tail = std::min<std::size_t>(6, bytes / 3);
  if (bytes <= tail + 1) return {name.substr(0, bytes), true};
  return {name.substr(0, bytes - tail - 1) + kCut + name.substr(name.size() - tail), true};
}

}  // namespace flopdex
