#pragma once
// Numbers in list cells: written as signed 32-bit decimals ("%ld" on the
// platform where slot files were first written, where long is 32 bits) and read
// back leniently: leading white space, an optional sign, digits; parsing stops
// at the first other character; no digits gives 0; values outside the 32-bit
// range are clamped to it.

#include <cstdint>
#include <string>
#include <string_view>

namespace flopdex {

std::u16string FormatInt32(std::int32_t value);

// Unsigned 32-bit values (first clusters, sizes) shown the way "%ld" shows them:
// as the signed 32-bit number with the same bits.
std::u16string FormatAsInt32(std::uint32_t value);

// "%03d": at least three digits, zero-padded.
std::u16string FormatIndex3(std::int32_t value);

std::int32_t ParseLenientInt32(std::u16string_view text);

}  // namespace flopdex
