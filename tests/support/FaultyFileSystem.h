#pragma once
// A file system that passes every call to the real one, except the call chosen
// to fail: the open, the n-th positioning, read or write (which then transfers
// only `shortBy` bytes less), the flush or the close.

#include <cstdint>
#include <memory>
#include <vector>

#include "slotfiles/FileOps.h"

namespace flopdex::test {

struct FaultPlan {
  bool failOpen = false;
  int failSeek = 0;   // 1-based number of the positioning call that fails; 0 = none
  int failRead = 0;   // 1-based number of the read that comes up short
  int failWrite = 0;  // 1-based number of the write that comes up short
  bool failFlush = false;
  bool failClose = false;
  std::int64_t shortBy = 1;  // bytes missing from a short read or write
};

// Bytes that reached the file in one write call, and where.
struct WrittenRun {
  std::int64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

class FaultyFileSystem final : public IFileSystem {
 public:
  explicit FaultyFileSystem(FaultPlan plan, IFileSystem& inner = SystemFileSystem()) : m_plan(plan), m_inner(inner) {}
  std::unique_ptr<IFile> Open(const std::filesystem::path& path, OpenMode mode) override;

  // Calls seen so far, for all files opened through this object.
  int Seeks() const { return m_seeks; }
  int Reads() const { return m_reads; }
  int Writes() const { return m_writes; }
  int Flushes() const { return m_flushes; }
  // Every write call's bytes as they reached the file, in order.
  const std::vector<WrittenRun>& Written() const { return m_written; }

 private:
  friend class FaultyFile;
  FaultPlan m_plan;
  IFileSystem& m_inner;
  int m_seeks = 0;
  int m_reads = 0;
  int m_writes = 0;
  int m_flushes = 0;
  std::vector<WrittenRun> m_written;
};

}  // namespace flopdex::test
