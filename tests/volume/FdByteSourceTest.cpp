// The POSIX byte source over an image file: a descriptor opened read-only.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>

#include "TempDir.h"
#include "volume/posix/FdByteSource.h"

namespace flopdex::test {
namespace {

TEST(FdByteSourceTest, ImageFileHasNoGeometryAndEndsWhereTheFileEnds) {
  TempDir dir;
  WriteFileBytes(dir / "f.bin", {1, 2, 3, 4, 5, 6, 7, 8});
  int error = 0;
  FdByteSource source(UniqueFd(::open((dir / "f.bin").c_str(), O_RDONLY | O_CLOEXEC)));
  EXPECT_FALSE(source.IsBlockDevice());
  // No value with error still 0 means the source has no sector size to report, as opposed to a
  // query that failed.
  EXPECT_FALSE(source.LogicalSectorSize(error).has_value());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(source.Size(), 8u);
  std::uint8_t buffer[4] = {};
  // Bytes 4 to 7 end exactly at the size of 8, which still counts as a full read.
  EXPECT_EQ(source.ReadAt(4, buffer, 4, error), ReadStatus::Ok);
  EXPECT_EQ(buffer[3], 8);
  // Only bytes 6 and 7 exist, so a partly filled request fails as a whole.
  EXPECT_EQ(source.ReadAt(6, buffer, 4, error), ReadStatus::ReadFailed);
  EXPECT_EQ(error, EIO);
  // 2^64 - 1 does not fit a signed file offset, hence a seek error, not a read error.
  EXPECT_EQ(source.ReadAt(~0ull, buffer, 4, error), ReadStatus::SeekFailed);
  EXPECT_EQ(error, EOVERFLOW);
}

}  // namespace
}  // namespace flopdex::test
