#pragma once
// A FAT image mounted in user space with fusefat, as a stick is mounted for the
// program's end-to-end tests:
//
//   FuseMount mount(image, dir / "stick");   // fusefat -o rw+,fsname=IMAGE IMAGE MOUNTPOINT
//   FuseMount ro(image, dir / "stick", FuseMount::Access::ReadOnly);   // -o ro,...
//   ASSERT_TRUE(mount.Mounted()) << mount.Error();
//
// The mount is undone (fusermount -u, lazily when busy) when the object goes,
// unless the code under test unmounted it already.

#include <filesystem>
#include <string>

namespace flopdex::test {

// Whether the mount table of this process lists `mountPoint`.
bool IsMountPoint(const std::filesystem::path& mountPoint);

// Whether this system can mount FUSE file systems at all (/dev/fuse exists).
bool FuseAvailable();

class FuseMount {
 public:
  enum class Access { ReadWrite, ReadOnly };
  FuseMount(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
            Access access = Access::ReadWrite);
  ~FuseMount();
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool Mounted() const { return IsMountPoint(m_mountPoint); }
  const std::filesystem::path& MountPoint() const { return m_mountPoint; }
  // The helper's output when mounting failed.
  const std::string& Error() const { return m_error; }

 private:
  std::filesystem::path m_mountPoint;
  std::string m_error;
};

}  // namespace flopdex::test
