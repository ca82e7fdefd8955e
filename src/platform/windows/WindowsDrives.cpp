#include "platform/SystemDrives.h"

#include <windows.h>

#include <array>
#include <fstream>

#include "common/Paths.h"
#include "common/Text.h"
#include "fat/BootSector.h"

namespace flopdex {
namespace {

DriveType TypeOf(UINT type) {
  switch (type) {
    case DRIVE_NO_ROOT_DIR: return DriveType::NoRootDir;
    case DRIVE_REMOVABLE: return DriveType::Removable;
    case DRIVE_FIXED: return DriveType::Fixed;
    case DRIVE_REMOTE: return DriveType::Remote;
    case DRIVE_CDROM: return DriveType::CdRom;
    case DRIVE_RAMDISK: return DriveType::RamDisk;
    default: return DriveType::Unknown;
  }
}

}  // namespace

void DiscoverSystemDrives(DriveTable& table) {
  // The letters are the system's own: every existing drive, with its drive
  // type; the raw volume of E: is \\.\E:.
  const DWORD mask = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    const char16_t letter = static_cast<char16_t>(u'A' + i);
    const std::u16string root = std::u16string(1, letter) + u":\\";
    DriveInfo info;
    info.root = PathFromWide(root);
    info.source = "\\\\.\\" + WideToUtf8(std::u16string(1, letter)) + ":";
    info.kind = SourceKind::BlockDevice;
    info.type = TypeOf(::GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.c_str())));
    info.description = WideToUtf8(root);
    table.Add(letter, std::move(info));
  }
}

std::filesystem::path MountFolderOf(const std::string& source) {
  // \\.\E: is mounted at E:\ as long as the system has it.
  const std::u16string wide = Utf8ToWide(source);
  if (wide.size() != 6 || wide.compare(0, 4, u"\\\\.\\") != 0 || wide[5] != u':') return {};
  const std::u16string root = wide.substr(4, 2) + u"\\";
  if (::GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.c_str())) <= DRIVE_NO_ROOT_DIR) return {};
  return PathFromWide(root);
}

bool IsFatImageFile(const std::string& path) {
  const std::filesystem::path file = PathFromUtf8(path);
  std::error_code ec;
  if (!file.is_absolute() || !std::filesystem::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 512> sector{};
  if (!in.read(reinterpret_cast<char*>(sector.data()), sector.size())) return false;
  return LooksLikeFatBootSector(sector);
}

std::string ImageInUse(const std::filesystem::path& image) {
  // An image attached as a virtual disk is held open by the system without
  // sharing writes: a probe open for writing tells.
  const HANDLE file = ::CreateFileW(image.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? "opened by another program" : std::string();
  }
  ::CloseHandle(file);
  return {};
}

// The sharing check of ImageInUse keeps other writers out; there is no
// advisory lock to take.
std::unique_ptr<ImageLock> LockImageForWriting(const std::filesystem::path&, std::string&) {
  return std::make_unique<ImageLock>();
}

}  // namespace flopdex
