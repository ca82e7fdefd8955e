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

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TempDir.h"

namespace flopdex::test {

// Whether the mount table of this process lists `mountPoint`.
bool IsMountPoint(const std::filesystem::path& mountPoint);

// Whether this system can mount FUSE file systems at all (/dev/fuse exists).
bool FuseAvailable();

// XDG_RUNTIME_DIR set to a private folder while the object lives (the value
// before is put back): the window and flopdex-cli share their drive letters in
// a file there, and a test's sticks must not reach the user's file.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir();
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;
  const std::filesystem::path& Path() const { return m_dir.Path(); }

 private:
  TempDir m_dir;
  bool m_had = false;
  std::string m_before;
};

// A PrivateRuntimeDir for a whole test program (testing::AddGlobalTestEnvironment).
class RuntimeDirEnvironment : public testing::Environment {
 public:
  void SetUp() override { m_dir = std::make_unique<PrivateRuntimeDir>(); }
  void TearDown() override { m_dir.reset(); }

 private:
  std::unique_ptr<PrivateRuntimeDir> m_dir;
};

class FuseMount {
 public:
  enum class Access { ReadWrite, ReadOnly };
  // `namedSource`: the mount's source is the image (-o fsname=IMAGE), as
  // users' mounts rarely have it; false: plain `fusefat IMAGE DIR`.
  FuseMount(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
            Access access = Access::ReadWrite, bool namedSource = true);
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
