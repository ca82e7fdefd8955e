#pragma once
// Zero-filled memory straight from the system, once per system
// (volume/posix: mmap with huge pages where the kernel has them;
// volume/windows: VirtualAlloc). Used by PageBlock only.

#include <cstddef>

namespace flopdex {

// At least `bytes` (more than 0) of zero-filled memory; `size` is set to what
// was taken. Throws std::bad_alloc when the system has none to give.
std::byte* MapPages(std::size_t bytes, std::size_t& size);
// Gives back memory taken by MapPages.
void UnmapPages(std::byte* data, std::size_t size) noexcept;

}  // namespace flopdex
