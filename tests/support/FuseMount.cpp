/*
 * Mounts and unmounts by running helper programs, and judges the outcome by the mount table rather
 * than by exit codes alone. The constructor keeps a bad exit code or an exception in m_error and
 * asks the table only if neither occurred. The destructor asks it before the first attempt and
 * after each one, so it stops once the mount is gone.
 */
#include "FuseMount.h"

#include <cstdlib>

#include "FatImage.h"
#include "platform/linux/LinuxDrives.h"

namespace flopdex::test {

namespace fs = std::filesystem;

bool IsMountPoint(const fs::path& mountPoint) {
  for (const MountEntry& entry : ReadMountInfo("/")) {
    if (entry.mountPoint == mountPoint.string()) return true;
  }
  return false;
}

bool FuseAvailable() {
  std::error_code ec;
  return fs::exists("/dev/fuse", ec);
}

FuseMount::FuseMount(const fs::path& image, const fs::path& mountPoint, Access access, bool namedSource)
    : m_mountPoint(fs::absolute(mountPoint)) {
  const fs::path source = fs::absolute(image);
  // Both paths are absolute by now; IsMountPoint compares whole strings, so a relative path would
  // not match a table entry.
  fs::create_directories(m_mountPoint);
  try {
    const ProgramResult result = RunProgram(
        {"fusefat", "-o",
         std::string(access == Access::ReadOnly ? "ro" : "rw+") + (namedSource ? ",fsname=" + source.string() : ""),
         source.string(), m_mountPoint.string()});
    if (result.exitCode != 0) m_error = "fusefat: " + result.err + result.out;
  } catch (const std::exception& e) {
    m_error = e.what();
  }
  if (m_error.empty() && !Mounted()) m_error = "fusefat returned, but nothing is mounted";
}

FuseMount::~FuseMount() {
  if (!Mounted()) return;
  for (const char* helper : {"fusermount3", "fusermount"}) {
    for (const char* option : {"-u", "-uz"}) {
      try {
        RunProgram({helper, option, m_mountPoint.string()});
      } catch (const std::exception&) {
        break;  // this helper is not installed
      }
      if (!Mounted()) return;
    }
  }
}

PrivateRuntimeDir::PrivateRuntimeDir() {
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // Unset and empty are kept apart: an empty value is put back as empty, an unset one is unset
  // again.
  m_had = before != nullptr;
  if (m_had) m_before = before;
  ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
  if (m_had) {
    ::setenv("XDG_RUNTIME_DIR", m_before.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace flopdex::test
