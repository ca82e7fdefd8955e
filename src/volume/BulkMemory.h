#pragma once
// Memory for the large, short-lived data of one load of a drive: the FAT and
// the entries of the directory tree.
//
// A load touches megabytes of fresh memory at once. Taken from the system in
// blocks of whole 2 MiB pages (with the kernel asked for huge pages), that
// memory costs a handful of page faults instead of one per 4 KiB page, which
// on some machines is most of a load's time. Without huge pages the blocks are
// ordinary anonymous memory.

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace flopdex {

// One block of zero-filled anonymous memory, returned to the system when the
// block goes. Blocks of 512 KiB or more are rounded up to whole, aligned 2 MiB
// pages. Throws std::bad_alloc when the system has no memory to give.
class PageBlock {
 public:
  PageBlock() = default;
  explicit PageBlock(std::size_t bytes);
  ~PageBlock();
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  std::byte* Data() const { return m_data; }
  // Usable bytes: at least the size asked for.
  std::size_t Size() const { return m_size; }

 private:
  void Release() noexcept;

  std::byte* m_data = nullptr;
  std::size_t m_size = 0;
  std::unique_ptr<std::byte[]> m_heap;  // the block itself under AddressSanitizer (BulkMemory.cpp)
};

// A bump allocator over page blocks: memory is handed out in order and given
// back all at once when the arena goes. Objects placed in it are destroyed by
// their owners (the arena runs no destructors). As a memory resource it lets
// standard containers live in it too.
class BulkArena final : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

  BulkArena() = default;
  BulkArena(const BulkArena&) = delete;
  BulkArena& operator=(const BulkArena&) = delete;

  void* Allocate(std::size_t bytes, std::size_t alignment);
  // Bytes taken from the system so far.
  std::size_t Reserved() const;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override { return Allocate(bytes, alignment); }
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::vector<PageBlock> m_blocks;
  std::byte* m_next = nullptr;
  std::size_t m_left = 0;
};

}  // namespace flopdex
