/*
 * Finds the mounted FAT volumes and passes them to a drive table that assigns their letters. The
 * text of the mount table becomes entries, and entries that are not whole FAT volumes drop out.
 * Sysfs then names and classifies the kernel's block devices, image files are read directly, and
 * the list is sorted by source. DiscoverDrives puts this scan between restoring and saving the
 * shared letters, and that order matters. Nothing is cached here between calls, so a scan starts
 * from the mount table anew, and a file that cannot be read comes back as an empty or unknown
 * value.
 */
#include "platform/linux/LinuxDrives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "common/posix/UniqueFd.h"
#include "fat/BootSector.h"

namespace flopdex {
namespace fs = std::filesystem;

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty pieces are dropped, so a run of spaces counts as one separator. The views point into the
// memory of `line`, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = line.find(' ', start);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > start) fields.push_back(line.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// Nine digits at most keep the result at or below 999,999,999, so a 32-bit unsigned cannot
// overflow. `value` is untouched on failure.
bool ParseUnsigned(std::string_view text, unsigned& value) {
  if (text.empty() || text.size() > 9) return false;
  unsigned result = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    result = result * 10 + static_cast<unsigned>(c - '0');
  }
  value = result;
  return true;
}

std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The device's name from the DEVNAME= line of its uevent file.
std::string DeviceName(const fs::path& device) {
  std::ifstream in(device / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    // The 8 is the length of "DEVNAME=", so "DEVNAME=sdb1" gives "sdb1".
    if (line.rfind("DEVNAME=", 0) == 0) return line.substr(8);
  }
  return {};
}

bool IsHotplugSubsystem(const std::string& name) {
  return name == "usb" || name == "mmc" || name == "ieee1394" || name == "pcmcia";
}

// Whether a device on the chain from `disk` up to the top of the sysfs device
// tree belongs to a hot-pluggable bus.
bool OnHotplugBus(const fs::path& disk, const fs::path& sysRoot) {
  // `disk` must be a resolved path: the walk goes up by parent_path, and only the real device
  // folder has its bus controllers as parents.
  std::error_code ec;
  for (fs::path dir = disk; !dir.empty(); dir = dir.parent_path()) {
    // The second test ends the walk at "/", which is its own parent; without it a path outside
    // sysRoot would loop forever.
    if (dir == sysRoot || dir == dir.parent_path()) break;
    const fs::path subsystem = dir / "subsystem";
    if (fs::is_symlink(subsystem, ec)) {
      const fs::path target = fs::read_symlink(subsystem, ec);
      if (!ec && IsHotplugSubsystem(target.filename().string())) return true;
    }
  }
  return false;
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits reach 511 (\777); a value above 255 fits no byte, so its backslash and
      // digits are copied as they stand.
      if (value <= 0xFF) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> f = SplitFields(text.substr(start, end - start));
    start = end + 1;

    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    if (f.size() < 9) continue;
    // The search starts past the six fixed fields, so a "-" among those is not taken for the
    // separator. At least the type and the source must follow it.
    const auto dash = std::find(f.begin() + 6, f.end(), std::string_view("-"));
    if (dash == f.end() || f.end() - dash < 3) continue;
    const std::string_view devno = f[2];
    const std::size_t colon = devno.find(':');
    MountEntry e;
    if (colon == std::string_view::npos || !ParseUnsigned(devno.substr(0, colon), e.major) ||
        !ParseUnsigned(devno.substr(colon + 1), e.minor)) {
      continue;
    }
    // Unescaping comes after the split: a mount point such as /media/my\040stick would otherwise
    // fall apart at its decoded space.
    e.root = UnescapeMountField(f[3]);
    e.mountPoint = UnescapeMountField(f[4]);
    e.mountOptions = UnescapeMountField(f[5]);
    e.fsType = UnescapeMountField(dash[1]);
    e.source = UnescapeMountField(dash[2]);
    e.superOptions = (f.end() - dash >= 4) ? UnescapeMountField(dash[3]) : std::string();
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<MountEntry> ReadMountInfo(const fs::path& systemRoot) {
  std::ifstream in(systemRoot / "proc/self/mountinfo", std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseMountInfo(text);
}

// Only options with a value match: "user_id" in "rw,user_id=1000" gives "1000", while a bare "rw"
// is never found. The first match wins, and `value` is left alone when there is none.
bool FindMountOption(std::string_view options, std::string_view name, std::string& value) {
  std::size_t start = 0;
  while (start <= options.size()) {
    std::size_t end = options.find(',', start);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view option = options.substr(start, end - start);
    if (option.size() > name.size() && option.substr(0, name.size()) == name && option[name.size()] == '=') {
      value = std::string(option.substr(name.size() + 1));
      return true;
    }
    start = end + 1;
  }
  return false;
}

BlockDeviceClass ClassifyBlockDevice(const fs::path& systemRoot, unsigned major, unsigned minor) {
  BlockDeviceClass result;
  std::error_code ec;
  // Resolved like the device path below, so that OnHotplugBus can recognise the top of the tree by
  // plain comparison even when systemRoot contains a symlink.
  const fs::path sysRoot = fs::weakly_canonical(systemRoot / "sys", ec);
  const fs::path link = systemRoot / "sys/dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
  // The major:minor entry is a link into the device tree. When it does not resolve, the result
  // keeps type Unknown, kind None and an empty node, which FindFatVolumes fills from the mount
  // table.
  const fs::path device = fs::canonical(link, ec);
  if (ec) return result;

  std::string name = DeviceName(device);
  if (name.empty()) name = device.filename().string();
  result.node = "/dev/" + name;

  // A partition's own folder lies inside the folder of its whole disk.
  const fs::path disk = fs::exists(device / "partition", ec) ? device.parent_path() : device;
  // Tested before the `removable` file, so a loop device counts as Removable whatever that file
  // says.
  if (fs::exists(disk / "loop", ec)) {
    result.kind = SourceKind::LoopDevice;
    result.type = DriveType::Removable;
    return result;
  }
  result.kind = SourceKind::BlockDevice;
  // USB hard disks commonly report 0 here, hence the second test by bus. A missing file reads as
  // an empty line and counts as not removable.
  const bool removable = ReadFirstLine(disk / "removable") == "1";
  result.type = (removable || OnHotplugBus(disk, sysRoot)) ? DriveType::Removable : DriveType::Fixed;
  return result;
}

bool IsFatImageFile(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  // Non-blocking, so that opening a pipe or a device cannot hang; the type is
  // checked on the opened file itself.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::array<unsigned char, 512> sector{};
  // A file shorter than 512 bytes gives a short read and is refused.
  if (::pread(fd.Get(), sector.data(), sector.size(), 0) != static_cast<ssize_t>(sector.size())) return false;
  return LooksLikeFatBootSector(sector);
}

bool IsFatVolume(const MountEntry& entry, uid_t uid) {
  if (entry.fsType == "vfat" || entry.fsType == "msdos") return true;
  // The dot matters: "fuse.fusefat" passes, but "fuseblk", a kernel-named type for block devices,
  // does not.
  if (entry.fsType != "fuse" && entry.fsType.rfind("fuse.", 0) != 0) return false;
  // Anyone may name any file as the source of a FUSE mount: only the running
  // user's own mounts of a FAT image file count.
  std::string owner;
  if (!FindMountOption(entry.superOptions, "user_id", owner) && !FindMountOption(entry.mountOptions, "user_id", owner)) {
    return false;
  }
  unsigned ownerId = 0;
  if (!ParseUnsigned(owner, ownerId) || ownerId != uid) return false;
  return IsFatImageFile(entry.source);
}

// A strict order for std::sort: equal texts give false both ways. Digit runs are compared as text,
// never converted, so their length cannot overflow a number.
bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      // Compare by value: skip leading zeros, then by length, then digit by digit.
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      const std::string_view da = a.substr(is, ie - is), db = b.substr(js, je - js);
      // Without leading zeros the longer run is the larger number: "2" against "10" is decided
      // here by 1 < 2.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      // Equal values with different zeros still get a fixed order, "a1" before "a01", so two
      // different sources never tie.
      if (ie - i != je - j) return ie - i < je - j;  // fewer leading zeros first
      i = ie;
      j = je;
      continue;
    }
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

std::string UdevLabel(const fs::path& systemRoot, const std::string& node) {
  std::error_code ec;
  const fs::path folder = systemRoot / "dev/disk/by-label";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    // A relative target such as ../../sdb1 is resolved from the link's folder; an absolute one
    // replaces the folder in the join.
    const fs::path target = fs::weakly_canonical(folder / fs::read_symlink(it->path(), ec), ec);
    // Only the last path component is compared, because under a test root the target's folder
    // differs from the node's /dev.
    if (ec || target.filename() != fs::path(node).filename()) continue;
    // udev writes bytes it does not keep as \xNN.
    const std::string name = it->path().filename().string();
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
          std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
        // For \x20 the two digits "20" give 32, a space; the isxdigit tests above keep std::stoi
        // from throwing.
        label.push_back(static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16)));
        i += 3;
      } else {
        label.push_back(name[i]);
      }
    }
    return label;
  }
  return {};
}

namespace {

std::string ImageLabel(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  std::array<unsigned char, 512> sector{};
  if (!fd || ::pread(fd.Get(), sector.data(), sector.size(), 0) != static_cast<ssize_t>(sector.size())) return {};
  return BootSectorLabel(sector);
}

}  // namespace

std::vector<DriveInfo> FindFatVolumes(const fs::path& systemRoot) {
  const uid_t uid = ::getuid();
  std::vector<DriveInfo> volumes;
  std::set<std::string> seen;
  for (const MountEntry& entry : ReadMountInfo(systemRoot)) {
    // The cheap root test comes first, so a mounted sub-folder is skipped without opening an image
    // file.
    if (entry.root != "/" || !IsFatVolume(entry, uid)) continue;
    DriveInfo info;
    info.root = entry.mountPoint;
    if (entry.fsType == "vfat" || entry.fsType == "msdos") {
      const BlockDeviceClass block = ClassifyBlockDevice(systemRoot, entry.major, entry.minor);
      info.source = block.node.empty() ? entry.source : block.node;
      info.kind = block.kind == SourceKind::None ? SourceKind::BlockDevice : block.kind;
      info.type = block.type;
    } else {
      info.source = entry.source;
      info.kind = SourceKind::FuseImage;
      info.type = DriveType::Removable;
    }
    // The key is the resolved source, so one device mounted under two source names still counts
    // once. The first mount in the table gives the root folder.
    if (!seen.insert(info.source).second) continue;
    info.description = entry.mountPoint + " (" + info.source + ")";
    info.label = info.kind == SourceKind::FuseImage ? ImageLabel(info.source) : UdevLabel(systemRoot, info.source);
    volumes.push_back(std::move(info));
  }
  std::sort(volumes.begin(), volumes.end(),
            [](const DriveInfo& a, const DriveInfo& b) { return NaturalLess(a.source, b.source); });
  return volumes;
}

// Unset or relative variables are passed over, as a relative path would depend on the working
// directory. An empty result makes DiscoverDrives work without sharing.
fs::path SharedLettersFile() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime) / "flopdex-drive-letters";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".cache/flopdex/drive-letters";
  return {};
}

namespace {

std::string ReadLetters(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // At most 64 KiB is read; the text is then cut to what arrived, which is nothing when the file
  // is missing.
  std::string text(64 * 1024, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Written beside the file and renamed over it, so that a reader never sees half of it.
void WriteLetters(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // The process id keeps two programs writing at once from sharing a part file, and the same
  // folder keeps the rename within one file system.
  const fs::path part = file.string() + "." + std::to_string(::getpid());
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings out a failed open or a full disk before the rename, so the old letters file
    // stays in place.
    if (!out.flush()) {
      out.close();
      fs::remove(part, ec);
      return;
    }
  }
  fs::rename(part, file, ec);
  if (ec) fs::remove(part, ec);
}

}  // namespace

DriveChanges DiscoverDrives(DriveTable& table, const fs::path& systemRoot, const fs::path& lettersFile) {
  // The mount table is read again whenever a slot file's volume is checked:
  // another image may be mounted at the same folder by then.
  table.SetMountSourceLookup([systemRoot](const fs::path& root) {
    // Stays empty when nothing is mounted at `root`. The lambda holds its own copy of systemRoot,
    // since it is called after this function has returned.
    std::string source;
    for (const MountEntry& entry : ReadMountInfo(systemRoot)) {
      if (fs::path(entry.mountPoint) == root) source = entry.source;  // the last mount there is the one seen
    }
    return source;
  });
  if (lettersFile.empty()) return table.Update(FindFatVolumes(systemRoot));
  // Restoring must precede the update, or volumes would get new letters before the shared ones are
  // known; saving follows it, so the file holds the outcome.
  table.RestoreLetters(ReadLetters(lettersFile));
  DriveChanges changes = table.Update(FindFatVolumes(systemRoot));
  WriteLetters(lettersFile, table.SavedLetters());
  return changes;
}

}  // namespace flopdex
