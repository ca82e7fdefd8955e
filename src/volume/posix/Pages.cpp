#include "volume/Pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace flopdex {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeFrom = std::size_t(512) << 10;

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

std::byte* MapPages(std::size_t bytes, std::size_t& size) {
  // Blocks of 512 KiB or more are whole, aligned 2 MiB pages (the kernel is
  // asked for huge pages); smaller ones whole 4 KiB pages.
  const bool huge = bytes >= kHugeFrom;
  size = RoundUp(bytes, huge ? kHugePage : 4096);
  // A huge page needs a 2 MiB boundary: map one page more and trim both ends.
  const std::size_t mapped = huge ? size + kHugePage : size;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<std::byte*>(p);
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    auto* aligned = reinterpret_cast<std::byte*>(RoundUp(address, kHugePage));
    const std::size_t head = static_cast<std::size_t>(aligned - start);
    if (head != 0) ::munmap(start, head);
    const std::size_t tail = mapped - head - size;
    if (tail != 0) ::munmap(aligned + size, tail);
    start = aligned;
#ifdef MADV_HUGEPAGE
    ::madvise(start, size, MADV_HUGEPAGE);  // a hint: ignored where huge pages are off
#endif
  }
  return start;
}

void UnmapPages(std::byte* data, std::size_t size) noexcept { ::munmap(data, size); }

}  // namespace flopdex
