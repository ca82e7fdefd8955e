/*
 * Wraps real files so that a planned call fails or moves fewer bytes. Open hands out wrappers that
 * count their calls in the shared file system object, so the n-th call is numbered across all its
 * files and the object must outlive them.
 */
#include "FaultyFileSystem.h"

#include <algorithm>

namespace flopdex::test {

class FaultyFile final : public IFile {
 public:
  FaultyFile(std::unique_ptr<IFile> inner, FaultyFileSystem& owner) : m_inner(std::move(inner)), m_owner(owner) {}

  std::int64_t Seek(std::int64_t offset) override {
    // Counting comes before the comparison, so a plan of 0 matches no call; a planned failure
    // leaves the real position and m_at alone.
    if (++m_owner.m_seeks == m_owner.m_plan.failSeek) return -1;
    const std::int64_t at = m_inner->Seek(offset);
    if (at >= 0) m_at = at;
    return at;
  }

  std::int64_t Read(void* buffer, std::size_t length) override {
    const bool fail = ++m_owner.m_reads == m_owner.m_plan.failRead;
    const std::int64_t got = m_inner->Read(buffer, fail ? Shortened(length) : length);
    if (got > 0) m_at += got;
    return got;
  }

  std::int64_t Write(const void* buffer, std::size_t length) override {
    const bool fail = ++m_owner.m_writes == m_owner.m_plan.failWrite;
    const std::int64_t put = m_inner->Write(buffer, fail ? Shortened(length) : length);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // A negative result is recorded as an empty run.
    m_owner.m_written.push_back(WrittenRun{m_at, std::vector<std::uint8_t>(bytes, bytes + std::max<std::int64_t>(put, 0))});
    if (put > 0) m_at += put;
    return put;
  }

  bool Flush() override {
    ++m_owner.m_flushes;
    return !m_owner.m_plan.failFlush && m_inner->Flush();
  }

  bool Close() override {
    // The real file is closed first, even when the plan then reports failure.
    const bool closed = m_inner->Close();
    return closed && !m_owner.m_plan.failClose;
  }

 private:
  std::size_t Shortened(std::size_t length) const {
    // With shortBy 3, a length of 10 becomes 7 and 2 becomes 0; values below 1 count as 1.
    const auto by = static_cast<std::size_t>(std::max<std::int64_t>(m_owner.m_plan.shortBy, 1));
    return length > by ? length - by : 0;
  }

  std::unique_ptr<IFile> m_inner;
  FaultyFileSystem& m_owner;
  std::int64_t m_at = 0;
};

std::unique_ptr<IFile> FaultyFileSystem::Open(const std::filesystem::path& path, OpenMode mode) {
  if (m_plan.failOpen) return nullptr;
  auto inner = m_inner.Open(path, mode);
  if (!inner) return nullptr;
  return std::make_unique<FaultyFile>(std::move(inner), *this);
}

}  // namespace flopdex::test
