/*
 * Turns the TARGET text into a drive or an image to work on. ResolveTarget tries text that names
 * no existing path as a drive letter, an existing folder as a mount folder, and a regular file as
 * a FAT image. Both drive forms end in DriveTarget, which checks the drive and has PickMode settle
 * the kind of slot file. A refusal puts its reason in why and returns Failed or Usage; target is
 * complete only on Found.
 */
#include "tools/Target.h"

#include <array>
#include <cstring>
#include <fstream>
#include <system_error>

#include "app/core/SlotRows.h"
#include "common/Text.h"
#include "common/Paths.h"
#include "platform/SystemDrives.h"

namespace flopdex {
namespace {

namespace fs = std::filesystem;

int ModeOfName(std::string_view name) {
  if (EqualsIgnoringAsciiCase(name, "SELECTOR.ADF")) return kModeSelector;
  if (EqualsIgnoringAsciiCase(name, "HXCSDFE.CFG")) return kModeHxc;
  return kModeNone;
}

// "E", "E:", "E:\" and "E:\NAME": the letter and the name (may be empty).
bool ParseLetter(const std::string& text, char16_t& letter, std::string& name) {
  if (text.empty() || !((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) return false;
  letter = static_cast<char16_t>(AsciiUpper(text[0]));
  if (text.size() == 1) return true;
  if (text[1] != ':') return false;
  if (text.size() == 2) return true;
  if (text[2] != '\\' && text[2] != '/') return false;
  // "E:\" has length 3, where substr(3) is still valid and gives an empty name.
  name = text.substr(3);
  return true;
}

// The mode of the drive's slot file: the one asked for, or the only one there.
TargetStatus PickMode(bool hasSelector, bool hasHxc, int& mode, const std::string& where, std::string& why) {
  if (mode != kModeNone) {
    if ((mode == kModeSelector && hasSelector) || (mode == kModeHxc && hasHxc)) return TargetStatus::Found;
    why = where + " has no " + WideToUtf8(SlotFileName(mode)) + " in its root folder";
    return TargetStatus::Failed;
  }
  if (hasSelector && hasHxc) {
    why = where + " holds both SELECTOR.ADF and HXCSDFE.CFG; give --kind selector or --kind hxc";
    return TargetStatus::Usage;
  }
  if (!hasSelector && !hasHxc) {
    why = where + " has neither SELECTOR.ADF nor HXCSDFE.CFG in its root folder";
    return TargetStatus::Failed;
  }
  mode = hasSelector ? kModeSelector : kModeHxc;
  return TargetStatus::Found;
}

// The kind, letter, mode and display of target are set only after every check has passed; mode is
// a local copy that PickMode may fill in.
TargetStatus DriveTarget(SlotTarget& target, char16_t letter, int mode, std::string& why) {
  const DriveInfo* info = target.drives.Find(letter);
  const std::string name = WideToUtf8(std::u16string(1, letter)) + ":";
  if (info == nullptr) {
    why = "there is no drive " + name + " (flopdex-cli drives lists them)";
    return TargetStatus::Failed;
  }
  if (info->type != DriveType::Removable) {
    why = name + " (" + PathToUtf8(info->root) + ") is not a removable drive";
    return TargetStatus::Failed;
  }
  const TargetStatus status = PickMode(target.drives.RootFileExists(letter, SelectorLayout::kFileName),
                                       target.drives.RootFileExists(letter, HxcLayout::kFileName), mode, name, why);
  if (status != TargetStatus::Found) return status;
  target.kind = SlotTarget::Kind::Drive;
  target.letter = letter;
  target.mode = mode;
  target.display = name + "\\" + WideToUtf8(SlotFileName(mode));
  return TargetStatus::Found;
}

}  // namespace

TargetStatus ResolveTarget(const std::string& text, int mode, SlotTarget& target, std::string& why) {
  std::error_code ec;
  const fs::path path = PathFromUtf8(text);
  const fs::file_status status = fs::status(path, ec);
  char16_t letter = 0;
  std::string name;
  // An existing path wins: a file or folder named E in the current folder is taken as a path, not
  // as drive E.
  if (!fs::exists(status) && ParseLetter(text, letter, name)) {
    DiscoverSystemDrives(target.drives);
    if (!name.empty()) {
      const int named = ModeOfName(name);
      if (named == kModeNone || (mode != kModeNone && mode != named)) {
        why = text + ": the slot file is SELECTOR.ADF or HXCSDFE.CFG";
        return TargetStatus::Usage;
      }
      // A name in the text settles the kind as --kind does, and PickMode then demands that very
      // file.
      mode = named;
    }
    return DriveTarget(target, letter, mode, why);
  }
  if (fs::is_directory(status)) {
    DiscoverSystemDrives(target.drives);
    std::uint32_t mask = target.drives.GetLogicalDrives();
    // Bit 0 of the mask is drive A. A mask of 20 visits C (bit 2) and E (bit 4), and the loop ends
    // once no bits are left.
    for (int i = 0; mask != 0; ++i, mask >>= 1) {
      if ((mask & 1u) == 0) continue;
      const DriveInfo* info = target.drives.Find(static_cast<char16_t>(u'A' + i));
      // equivalent compares the folders themselves and not their spelling, so another path to the
      // mount folder matches too. On an error it returns false and the search goes on.
      if (info != nullptr && !info->root.empty() && fs::equivalent(info->root, path, ec)) {
        return DriveTarget(target, static_cast<char16_t>(u'A' + i), mode, why);
      }
    }
    why = text + " is not the mount folder of a FAT volume";
    return TargetStatus::Failed;
  }
  if (fs::is_regular_file(status)) {
    const fs::path image = fs::absolute(path, ec);
    if (!IsFatImageFile(PathToUtf8(image))) {
      why = text + " is neither a drive, a mount folder nor a FAT volume image";
      return TargetStatus::Failed;
    }
    target.kind = SlotTarget::Kind::Image;
    target.image = image;
    // Copied as asked for: without --kind this stays kModeNone, since the image is not searched
    // for a slot file here.
    target.mode = mode;
    target.display = text;
    return TargetStatus::Found;
  }
  // The branches that reuse ec have returned, so it still holds the outcome of fs::status.
  why = text + ": " + (ec ? ec.message() : std::string(std::strerror(ENOENT)));
  return TargetStatus::Failed;
}

}  // namespace flopdex
