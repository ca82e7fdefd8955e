/*
 * Keeps the map from drive letters to volumes and answers questions about the volume behind a
 * letter. Update rebuilds the map from the volumes found now, using the remembered
 * source-to-letter pairs, which SavedLetters and RestoreLetters carry from one run to the next.
 * The file lookups start from the drive's root folder, while raw access starts from its source.
 * Identify brings the two together and refuses when they do not prove to be one volume. Raw
 * opening and the mount lookup are replaceable functions.
 */
#include "drives/DriveTable.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "common/FileStatus.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "common/Translate.h"

namespace flopdex {
namespace {

}  // namespace

DriveTable::DriveTable() : m_opener(&DriveTable::OpenReadOnly) {}

// Returns 0 for anything but a letter. No drive is stored under 0, so Find, Remove and the queries
// built on them treat such input as an unknown drive.
char16_t DriveTable::Normalise(char16_t letter) {
  letter = AsciiUpper(letter);
  return (letter >= u'A' && letter <= u'Z') ? letter : 0;
}

// The letter is not remembered until an Update keeps it. An Update whose `found` lacks this
// drive's source drops the drive again.
bool DriveTable::Add(char16_t letter, DriveInfo info) {
  letter = Normalise(letter);
  if (letter == 0) return false;
  m_drives[letter] = std::move(info);
  return true;
}

// The pointer leads into the map: it ends with Remove of that letter or with the next Update,
// which replaces the whole map.
const DriveInfo* DriveTable::Find(char16_t letter) const {
  const auto it = m_drives.find(Normalise(letter));
  return it == m_drives.end() ? nullptr : &it->second;
}

void DriveTable::Remove(char16_t letter) { m_drives.erase(Normalise(letter)); }

std::vector<char16_t> DriveTable::Letters() const {
  std::vector<char16_t> letters;
  for (const auto& entry : m_drives) letters.push_back(entry.first);
  return letters;
}

// Letters are given in order of claim: volumes that stay, then those that come back, then new
// ones. A later group cannot take a letter from an earlier one, because `next` already holds it.
DriveChanges DriveTable::Update(std::vector<DriveInfo> found) {
  DriveChanges changes;
  std::map<char16_t, DriveInfo> next;
  std::vector<DriveInfo*> waiting;
  std::set<std::string> sources;
  // Volumes that stay keep their letters.
  for (DriveInfo& info : found) {
    // A volume without a source cannot be recognised again and is left out. Of several entries
    // with one source the first counts.
    if (info.source.empty() || !sources.insert(info.source).second) continue;
    char16_t kept = 0;
    for (const auto& [letter, old] : m_drives) {
      // No break: if Add put one source under two letters, the later letter is kept.
      if (old.source == info.source) kept = letter;
    }
    if (kept == 0) {
      // Points into `found`, which must not grow or shrink until the volumes have been moved out
      // of it.
      waiting.push_back(&info);
      continue;
    }
    const DriveInfo& old = m_drives.at(kept);
    // Compared before `info` is moved away. A new label or description is stored as well, but not
    // reported as a change.
    if (old.root != info.root || old.kind != info.kind || old.type != info.type) changes.changed.push_back(kept);
    next[kept] = std::move(info);
  }
  // Volumes that come back get their old letter if it is free.
  std::vector<DriveInfo*> fresh;
  for (DriveInfo* info : waiting) {
    const auto it = m_remembered.find(info->source);
    if (it != m_remembered.end() && next.count(it->second) == 0) {
      next[it->second] = std::move(*info);
      changes.added.push_back(it->second);
    } else {
      fresh.push_back(info);
    }
  }
  // New volumes: letters nobody had come first, then letters of volumes that are gone.
  std::set<char16_t> promised;
  for (const auto& entry : m_remembered) promised.insert(entry.second);
  for (DriveInfo* info : fresh) {
    char16_t letter = 0;
    // The first pass avoids remembered letters, the second accepts them. If D belongs to a stick
    // that is gone and E is free, a new volume gets E; D is given away once no other letter from D
    // to Z is free.
    for (int pass = 0; pass < 2 && letter == 0; ++pass) {
      for (char16_t l = u'D'; l <= u'Z'; ++l) {
        if (next.count(l) == 0 && (pass == 1 || promised.count(l) == 0)) {
          letter = l;
          break;
        }
      }
    }
    if (letter == 0) break;  // no letter left
    next[letter] = std::move(*info);
    changes.added.push_back(letter);
  }
  for (const auto& entry : m_drives) {
    if (next.count(entry.first) == 0) changes.removed.push_back(entry.first);
  }
  // A letter is remembered for one source only: the one that had it last.
  for (const auto& [letter, info] : next) {
    const char16_t taken = letter;  // a structured binding, which clang 14's lambdas cannot capture
    // This also erases the source's own entry, which the next line writes again. If a new volume
    // took E from an absent one, the absent one loses its claim to E.
    std::erase_if(m_remembered, [taken](const auto& entry) { return entry.second == taken; });
    m_remembered[info.source] = taken;
  }
  // Last, since the removed letters are found by comparing with the old map.
  m_drives = std::move(next);
  std::sort(changes.added.begin(), changes.added.end());
  return changes;
}

std::string DriveTable::SavedLetters() const {
  std::string text;
  for (const auto& [source, letter] : m_remembered) {
    // A line break inside a source would split its entry into two lines when read back.
    if (source.find('\n') != std::string::npos) continue;
    text += static_cast<char>(letter);
    text += ' ' + source + '\n';
  }
  return text;
}

// Adds to what is remembered; for a repeated source the last line wins. The drives themselves stay
// as they are until Update uses the letters.
void DriveTable::RestoreLetters(std::string_view saved) {
  while (!saved.empty()) {
    // A last line without a line break ends at the end of the text.
    const std::size_t end = std::min(saved.find('\n'), saved.size());
    const std::string_view line = saved.substr(0, end);
    saved.remove_prefix(std::min(end + 1, saved.size()));
    const char16_t letter = line.size() > 2 && line[1] == ' ' ? Normalise(static_cast<unsigned char>(line[0])) : 0;
    if (letter != 0) m_remembered[std::string(line.substr(2))] = letter;
  }
}

std::uint32_t DriveTable::GetLogicalDrives() const {
  std::uint32_t mask = 0;
  // D is bit 3 and E bit 4, so these two drives give 8 + 16 = 24.
  for (const auto& [letter, info] : m_drives) mask |= 1u << (letter - u'A');
  return mask;
}

DriveType DriveTable::GetDriveType(char16_t letter) const {
  const DriveInfo* info = Find(letter);
  return info ? info->type : DriveType::NoRootDir;
}

std::optional<std::filesystem::path> DriveTable::RootFilePath(char16_t letter, std::u16string_view name) const {
  const DriveInfo* info = Find(letter);
  if (info == nullptr || info->root.empty()) return std::nullopt;
  const std::string utf8 = WideToUtf8(name);
  // Keeps the result a direct entry of the root folder: a name such as "../x" would lead out of
  // it.
  if (utf8.empty() || utf8.find_first_of("/\\") != std::string::npos || utf8 == "." || utf8 == "..") return std::nullopt;
  std::filesystem::path exact = info->root / PathFromWide(name);
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  // The error code forms do not throw. If the folder cannot be read, the loop ends and the exact
  // path is returned.
  for (std::filesystem::directory_iterator it(info->root, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsIgnoringAsciiCase(PathToUtf8(it->path().filename()), utf8)) return it->path();
  }
  return exact;
}

bool DriveTable::RootFileExists(char16_t letter, std::u16string_view name) const {
  const auto path = RootFilePath(letter, name);
  std::error_code ec;
  // Tested again because RootFilePath also returns a path when nothing matched.
  return path && std::filesystem::exists(*path, ec);
}

std::unique_ptr<IByteSource> DriveTable::OpenRaw(char16_t letter, int& error) const {
  const DriveInfo* info = Find(letter);
  if (info == nullptr || info->source.empty()) {
    error = ENOENT;
    return nullptr;
  }
  return m_opener(info->source, error);
}

std::optional<VolumeIdentity> DriveTable::Identify(char16_t letter, std::u16string_view name, std::string& why) const {
  const DriveInfo* info = Find(letter);
  const auto path = RootFilePath(letter, name);
  int error = 0;
  const auto file = path ? QueryFileStatus(*path, error) : std::nullopt;
  if (info == nullptr || !file || !file->regular) {
    why = WideToUtf8(Tr(FLOPDEX_TR("Flopdex", "The slot file cannot be found.")));
    return std::nullopt;
  }
  VolumeIdentity id;
  id.fileDevice = file->device;
  id.fileInode = file->inode;
  const auto volume = QueryFileStatus(PathFromUtf8(info->source), error);
  switch (info->kind) {
    case SourceKind::BlockDevice:
    case SourceKind::LoopDevice:
      // The file's folder is mounted from this very device.
      if (!volume || !volume->blockDevice || volume->deviceNumber != file->device) {
        why = FormatText(WideToUtf8(Tr(FLOPDEX_TR("Flopdex", "The slot file does not lie on the device %1."))),
                         {info->source});
        return std::nullopt;
      }
      // volumeInode stays 0: a block device is identified by its number alone.
      id.volumeDevice = volume->deviceNumber;
      return id;
    case SourceKind::FuseImage: {
      // The mount at the root folder is the image that is read raw.
      const std::string source = m_mountSource ? m_mountSource(info->root) : std::string();
      const auto mounted = source.empty() ? std::nullopt : QueryFileStatus(PathFromUtf8(source), error);
      // Compared by device and inode, not by the text of the paths, so two spellings of one
      // image's path still agree. Without an installed lookup `source` is empty and the drive is
      // refused.
      if (!mounted || !volume || mounted->device != volume->device || mounted->inode != volume->inode) {
        why = FormatText(WideToUtf8(Tr(FLOPDEX_TR("Flopdex", "The folder %1 is not mounted from the image %2."))),
                         {PathToUtf8(info->root), info->source});
        return std::nullopt;
      }
      id.volumeDevice = volume->device;
      id.volumeInode = volume->inode;
      return id;
    }
    case SourceKind::ImageFile:
      // Nothing links an unmounted image to the folder, so it is recorded without a check; if it
      // cannot be queried, its fields stay 0.
      if (volume) {
        id.volumeDevice = volume->device;
        id.volumeInode = volume->inode;
      }
      return id;
    case SourceKind::None:
      return id;
  }
  return id;
}

void DriveTable::SetMountSourceLookup(MountSourceLookup lookup) { m_mountSource = std::move(lookup); }

void DriveTable::SetRawOpener(RawOpener opener) { m_opener = std::move(opener); }

std::unique_ptr<IByteSource> DriveTable::OpenReadOnly(const std::string& source, int& error) {
  return OpenByteSource(source, error);
}

}  // namespace flopdex
