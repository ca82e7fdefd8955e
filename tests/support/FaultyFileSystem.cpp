/*
 * Wraps each file opened through the real file system so that one chosen call can fail. The
 * wrappers add to counters in the FaultyFileSystem that opened them, so the n-th read is counted
 * across its files, and that object must outlive them.
 */
#include "FaultyFileSystem.h"

#include <algorithm>

namespace flopdex::test {

class FaultyFile final : public IFile {
 public:
  FaultyFile(std::unique_ptr<IFile> inner, FaultyFileSystem& owner) : m_inner(std::move(inner)), m_owner(owner) {}

  std::int64_t Seek(std::int64_t offset) override {
    // Counting before comparing makes 0 match no call. The failing seek does not reach the inner
    // file.
    if (++m_owner.m_seeks == m_owner.m_plan.failSeek) return -1;
    return m_inner->Seek(offset);
  }

  std::int64_t Read(void* buffer, std::size_t length) override {
    if (++m_owner.m_reads == m_owner.m_plan.failRead) {
      return m_inner->Read(buffer, Shortened(length));
    }
    return m_inner->Read(buffer, length);
  }

  std::int64_t Write(const void* buffer, std::size_t length) override {
    if (++m_owner.m_writes == m_owner.m_plan.failWrite) {
      return m_inner->Write(buffer, Shortened(length));
    }
    return m_inner->Write(buffer, length);
  }

  bool Flush() override {
    ++m_owner.m_flushes;
    // A planned failure skips the real flush, whereas Close still closes the inner file and
    // changes only the result.
    return !m_owner.m_plan.failFlush && m_inner->Flush();
  }

  bool Close() override {
    const bool closed = m_inner->Close();
    return closed && !m_owner.m_plan.failClose;
  }

 private:
  std::size_t Shortened(std::size_t length) const {
    // A shortBy below 1 counts as 1: 512 bytes become 511, and 1 byte becomes 0.
    const auto by = static_cast<std::size_t>(std::max<std::int64_t>(m_owner.m_plan.shortBy, 1));
    return length > by ? length - by : 0;
  }

  std::unique_ptr<IFile> m_inner;
  FaultyFileSystem& m_owner;
};

std::unique_ptr<IFile> FaultyFileSystem::Open(const std::filesystem::path& path, OpenMode mode) {
  if (m_plan.failOpen) return nullptr;
  auto inner = SystemFileSystem().Open(path, mode);
  if (!inner) return nullptr;
  return std::make_unique<FaultyFile>(std::move(inner), *this);
}

}  // namespace flopdex::test
