#include "volume/Pages.h"

#include <windows.h>

#include <new>

namespace flopdex {

std::byte* MapPages(std::size_t bytes, std::size_t& size) {
  // Committed memory comes zero-filled, in whole 64 KiB allocation units.
  constexpr std::size_t kUnit = std::size_t(64) << 10;
  size = (bytes + kUnit - 1) / kUnit * kUnit;
  void* p = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<std::byte*>(p);
}

void UnmapPages(std::byte* data, std::size_t) noexcept { ::VirtualFree(data, 0, MEM_RELEASE); }

}  // namespace flopdex
