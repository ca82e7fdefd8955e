#include "volume/BulkMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// Under AddressSanitizer every block and every arena object is an ordinary
// heap allocation of exactly the size asked for, so that a read or write past
// one is reported; mapped pages have no guard around them.
#if defined(__SANITIZE_ADDRESS__)
#define FLOPDEX_EXACT_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLOPDEX_EXACT_BLOCKS 1
#endif
#endif

namespace flopdex {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeFrom = std::size_t(512) << 10;

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

PageBlock::PageBlock(std::size_t bytes) {
  if (bytes == 0) return;
#ifdef FLOPDEX_EXACT_BLOCKS
  m_heap = std::make_unique<std::byte[]>(bytes);
  m_data = m_heap.get();
  m_size = bytes;
  return;
#endif
  const bool huge = bytes >= kHugeFrom;
  const std::size_t size = RoundUp(bytes, huge ? kHugePage : 4096);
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
  m_data = start;
  m_size = size;
}

PageBlock::~PageBlock() { Release(); }

PageBlock::PageBlock(PageBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_heap(std::move(other.m_heap)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    Release();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_heap = std::move(other.m_heap);
  }
  return *this;
}

void PageBlock::Release() noexcept {
  if (m_heap) {
    m_heap.reset();
  } else if (m_data != nullptr) {
    ::munmap(m_data, m_size);
  }
  m_data = nullptr;
  m_size = 0;
}

void* BulkArena::Allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
#ifdef FLOPDEX_EXACT_BLOCKS
  if (alignment <= alignof(std::max_align_t)) {
    m_blocks.emplace_back(bytes);
    return m_blocks.back().Data();
  }
#endif
  auto fits = [&]() -> void* {
    const auto address = reinterpret_cast<std::uintptr_t>(m_next);
    const std::size_t pad = static_cast<std::size_t>(RoundUp(address, alignment) - address);
    if (m_next == nullptr || pad > m_left || bytes > m_left - pad) return nullptr;
    std::byte* at = m_next + pad;
    m_next = at + bytes;
    m_left -= pad + bytes;
    return at;
  };
  if (void* at = fits()) return at;
  // A request of a quarter block or more gets a block of its own, so the rest
  // of the current block is not thrown away.
  if (bytes + alignment >= kBlockBytes / 4) {
    m_blocks.emplace_back(bytes + alignment);
    const PageBlock& block = m_blocks.back();
    const auto address = reinterpret_cast<std::uintptr_t>(block.Data());
    return block.Data() + (RoundUp(address, alignment) - address);
  }
  m_blocks.emplace_back(kBlockBytes);
  m_next = m_blocks.back().Data();
  m_left = m_blocks.back().Size();
  return fits();
}

std::size_t BulkArena::Reserved() const {
  std::size_t total = 0;
  for (const PageBlock& block : m_blocks) total += block.Size();
  return total;
}

}  // namespace flopdex
