/*
 * Lists the slot files found on removable drives and works out how to turn one such list into
 * another. OfferedDriveEntries scans the drive table and has DriveEntryText word each find.
 * PlanDriveEntries only returns indexes: removals refer to the current list, insertions to the
 * wanted one, so removals have to be applied first.
 */
#include "app/core/DriveEntries.h"

#include <algorithm>

#include "common/Paths.h"
#include "common/Text.h"

namespace flopdex {

std::u16string DriveEntryText(char16_t letter, std::u16string_view fileName, const DriveInfo* info) {
  std::u16string text = std::u16string(1, letter) + u":\\" + std::u16string(fileName);
  // Without a description or root the entry stays bare, as in E:\SELECTOR.ADF.
  if (info == nullptr || info->description.empty() || info->root.empty()) return text;
  const std::u16string folder = PathToWide(info->root);
  if (info->label.empty()) return text + u" \u2014 " + folder;
  return text + u" \u2014 " + Utf8ToWide(info->label) + u" (" + folder + u")";
}

std::vector<DriveEntry> OfferedDriveEntries(const DriveTable& drives) {
  struct SlotFileKind {
    const char16_t* name;
    int mode;
  };
  static constexpr SlotFileKind kKinds[] = {{u"SELECTOR.ADF", 1}, {u"HXCSDFE.CFG", 2}};
  std::vector<DriveEntry> entries;
  std::uint32_t mask = drives.GetLogicalDrives();
  // Bit 0 is A: mask 0x10 reaches i = 4, letter E, then the shift leaves zero and ends the loop.
  for (int i = 0; mask != 0; ++i, mask >>= 1) {
    if ((mask & 1u) == 0) continue;
    const char16_t letter = static_cast<char16_t>(u'A' + i);
    if (drives.GetDriveType(letter) != DriveType::Removable) continue;
    const DriveInfo* info = drives.Find(letter);
    const std::u16string tip = info != nullptr ? Utf8ToWide(info->description) : std::u16string();
    for (const SlotFileKind& kind : kKinds) {
      if (!drives.RootFileExists(letter, kind.name)) continue;
      entries.push_back(DriveEntry{DriveEntryText(letter, kind.name, info), kind.mode, tip});
    }
  }
  return entries;
}

DriveEntryPlan PlanDriveEntries(const std::vector<DriveEntry>& current, const std::vector<DriveEntry>& wanted,
                                int loaded) {
  DriveEntryPlan plan;
  auto in = [](const std::vector<DriveEntry>& list, const DriveEntry& entry) {
    return std::any_of(list.begin(), list.end(), [&](const DriveEntry& e) { return e.SameAs(entry); });
  };
  // Runs backwards so that applying removals in order leaves the lower indexes valid.
  for (int i = static_cast<int>(current.size()) - 1; i >= 0; --i) {
    if (in(wanted, current[static_cast<std::size_t>(i)])) continue;
    plan.removals.push_back(i);
    if (i == loaded) plan.loadedGone = true;
  }
  for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
    const DriveEntry& entry = wanted[static_cast<std::size_t>(i)];
    if (!in(current, entry)) plan.insertions.push_back(i);
    // An out-of-range index such as -1 matches nothing. With current {E, F}, wanted {D, F} and
    // loaded 1, loadedAfter is 1.
    if (!plan.loadedGone && loaded >= 0 && loaded < static_cast<int>(current.size()) &&
        entry.SameAs(current[static_cast<std::size_t>(loaded)])) {
      plan.loadedAfter = i;
    }
  }
  return plan;
}

}  // namespace flopdex
