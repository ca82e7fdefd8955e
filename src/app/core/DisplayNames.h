#pragma once
// The name the emulator shows for a slot: SELECTOR.ADF keeps 40 bytes of it,
// an HXCSDFE.CFG of version 1 17 (the description), one of version 2 52, all
// as 8-bit text. A file name that does not fit gets a default that keeps what
// tells the disks of a set apart, and characters the 8-bit text cannot hold
// become their closest plain letter, else "_" (never a silent "?").

#include <cstddef>
#include <string>
#include <string_view>

namespace flopdex {

// The fields of the name the emulator shows.
inline constexpr std::size_t kSelectorNameBytes = 40;
inline constexpr std::size_t kHxcV1DescriptionBytes = 17;
inline constexpr std::size_t kHxcV2NameBytes = 52;

// The text with every character the slot file's 8-bit text (Windows-1252)
// cannot hold replaced: a Latin letter by its letter without accents, any
// other by "_" (a surrogate pair as one).
std::u16string ToSlotText(std::u16string_view text);

struct DisplayName {
  std::u16string text;     // fits the field
  bool shortened = false;  // differs from the file name (cut, or characters replaced)
};

// The default display name of a file in a field of `bytes` bytes: the name
// itself when it fits; else without ".adf"; else shortened in the middle so
// that a trailing "(Disk 2 of 11)" stays whole, compacted to "(2/11)" when
// the field is too short for it and a few letters of the name; a name
// without such a tag keeps its start and its last characters.
DisplayName DefaultDisplayName(std::u16string_view fileName, std::size_t bytes);

}  // namespace flopdex
