#include "volume/BulkMemory.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "volume/Pages.h"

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
  m_data = MapPages(bytes, m_size);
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
    UnmapPages(m_data, m_size);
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
