/*
 * Turns the text of a target into a loaded slot table and an index of the stick's .adf files.
 * LoadTarget resolves the text and then takes one of two paths: a drive is read through its
 * letter, while an image has its slot file located by cluster chain and mapped in place. Both
 * paths meet in ReadTable, which sees just a SlotFileEnv and need not know which kind it reads.
 * Whatever later steps need is left in LoadedTarget, and failures are reported here before a
 * status is returned. The remaining functions phrase warnings and write the JSON rows.
 */
#include "tools/LoadedTarget.h"

#include <algorithm>
#include <vector>

#include "app/core/SlotRows.h"
#include "common/FileStatus.h"
#include "platform/SystemDrives.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "slotfiles/StickSettings.h"
#include "tree/FilesTable.h"
#include "volume/DriveDevice.h"

namespace flopdex {
namespace {

// The slot file of an image's root folder, found in the loaded tree.
const CFileEntry* FindRootFile(const CRootFolder& root, int mode, int& count) {
  const std::string wanted = WideToUtf8(SlotFileName(mode));
  const CFileEntry* found = nullptr;
  count = 0;
  for (const auto& file : root.Files()) {
    // Long and short name are both tried, in upper case, because FAT names ignore case; an entry
    // that matches by both still counts once.
    if (AsciiUpper(WideToUtf8(file->GetName())) != wanted && AsciiUpper(WideToUtf8(file->GetShortName())) != wanted) {
      continue;
    }
    ++count;
    // The first match is kept while counting goes on, so the caller can refuse a root folder with
    // duplicates.
    if (found == nullptr) found = file.get();
  }
  return found;
}

}  // namespace

// Size and modification time are part of the stamp, so a change to the same file shows as well as
// its replacement. An empty result means that the status could not be queried.
std::optional<ImageStamp> StampOf(const std::filesystem::path& image) {
  int error = 0;
  const auto st = QueryFileStatus(image, error);
  if (!st) return std::nullopt;
  return ImageStamp{st->device, st->inode, st->size, st->modifiedSeconds, st->modifiedNanoseconds};
}

bool ReadTable(int mode, const std::u16string& letter, const SlotFileEnv& env, MemoryListCtrl& rows,
               LoadedTable& table, TableDamage* damage, int* blankSlots) {
  // The columns must exist before FillList puts rows into them.
  InsertSlotColumns(rows, mode);
  // One generic lambda serves both slot file classes, which offer the same calls without being
  // handled through a common base here. When FillList fails, table, damage and blankSlots keep
  // their old values.
  auto read = [&](auto& file) {
    if (!file.FillList(rows)) return false;
    if (damage) *damage = file.Damage();
    if (blankSlots) *blankSlots = file.BlankSlots();
    // The table refers to rows by address, so rows must stay in place as long as the table is
    // used; LoadedTarget holds both for that reason.
    table = LoadedTable{mode, &rows, static_cast<int>(file.LastUsed()), file.UsageCount(), file.SlotCount(), {}, {},
                        StoredSlotBytes(rows, file.StoredSlots(), LastSlotColumn(mode))};
    return true;
  };
  if (mode == kModeHxc) {
    CHxCsdfeCFGFile file(letter, env);
    if (!read(file)) return false;
    table.format = file.Format();
    const char16_t driveLetter = letter.empty() ? u'\0' : letter[0];
    table.notices = HxcStickNotices(table.format, ReadRootFile(env.drives, env.files, driveLetter, kFfConfigName));
    return true;
  }
  CSelectorADFFile file(letter, env);
  return read(file);
}

void SlotsJson(JsonWriter& json, const MemoryListCtrl& rows, int mode, const std::function<void(int, bool)>& disk) {
  json.Key("slots").BeginArray();
  for (int row = 0; row < rows.GetItemCount(); ++row) {
    json.BeginObject().Key("slot").Number(row + 1).Key("diskA");
    disk(row, true);
    json.Key("diskB");
    // Disk B exists only in HXC tables, and there an empty name in column 3 means that the slot
    // has none; both cases give null.
    if (mode == kModeHxc && !rows.GetItemText(row, 3).empty()) {
      disk(row, false);
    } else {
      json.Null();
    }
    json.EndObject();
  }
  json.EndArray();
}

// An empty string means there is nothing to warn of, which is what ExportCommand tests to choose
// its exit status.
std::string DamageWarning(const LoadedTarget& loaded, const std::string& target) {
  const std::string name = WideToUtf8(SlotFileName(loaded.target.mode));
  switch (loaded.damage) {
    case TableDamage::None:
      return {};
    case TableDamage::CutSave:
      return "warning: " + FormatText(WideToUtf8(kCutSaveFound), {name}) + " Finish it with flopdex-cli recover " +
             target + " --finish, or go back with flopdex-cli recover " + target + " --undo.";
    case TableDamage::BlankRecords:
      return "warning: " + FormatText(WideToUtf8(kBlankRecordsFound), {name, std::to_string(loaded.blankSlots)});
  }
  return {};
}

std::string PartlyWrittenLine(const LoadedTarget& loaded, const std::string& target) {
  return loaded.target.display + ": the table was partly written; recover with flopdex-cli recover " + target +
         " --finish (the new table) or flopdex-cli recover " + target + " --undo (the old one)";
}

int LoadTarget(const std::string& text, int mode, bool forWriting, LoadedTarget& loaded, ErrorStream& errors) {
  std::string why;
  // A mistake in the request ends with 2, a target that cannot be reached with 1; the reason in
  // why is printed for both.
  switch (ResolveTarget(text, mode, loaded.target, why)) {
    case TargetStatus::Found:
      break;
    case TargetStatus::Usage:
      errors.Line(why);
      return 2;
    case TargetStatus::Failed:
      errors.Line(why);
      return 1;
  }
  SlotTarget& target = loaded.target;
  // The volume's diagnostics are shown only when the volume does not read.
  CaptureSink diagnostics;
  // Must stand before the volume is loaded to catch its messages. It is declared after diagnostics
  // and so is destroyed before the sink it points to.
  ScopedDiagnosticSink capture(diagnostics);

  if (target.kind == SlotTarget::Kind::Drive) {
    loaded.letter = std::u16string(1, target.letter);
    // Taken before the table and the folders are read, so that a later comparison covers the time
    // of these reads too.
    loaded.identity = target.drives.Identify(target.letter, SlotFileName(target.mode), why);
    if (!loaded.identity) {
      errors.Line(target.display + ": the slot file and the raw volume could not be shown to be one volume: " + why);
      return 1;
    }
    StderrMessages messages(errors, target.display);
    // A failed read has already been reported through messages, so no further line is added.
    if (!ReadTable(target.mode, loaded.letter, loaded.Env(messages), loaded.rows, loaded.table, &loaded.damage,
                   &loaded.blankSlots)) {
      return 1;
    }
    CFilesTable files(loaded.letter, target.drives);
    if (!files.LoadDrive()) {
      errors.Write(diagnostics.Text());
      errors.Line(target.display + ": " + VolumeUnreadable());
      return 1;
    }
    loaded.stick = std::make_unique<StickIndex>(CollectStickFiles(*files.Root()));
    loaded.unreadFolders = files.UnreadFolders();
    errors.Flush();
    return 0;
  }

  // An image: nothing may have it mounted while its clusters are written.
  if (forWriting) {
    // The text returned says how the image is in use, and an empty one means that it is not.
    // Reading skips this test, since it changes nothing.
    const std::string use = ImageInUse(target.image);
    if (!use.empty()) {
      errors.Line(text + ": the image is " + use +
                  "; the mounted file system would not see a change. Apply to the mounted drive instead "
                  "(flopdex-cli drives lists it).");
      return 1;
    }
  }
  // Taken before the image is read, so a change made during the load shows up when the stamp is
  // compared later.
  loaded.stamp = StampOf(target.image);
  // An image has no drive letter of its own. This one must match the letter under which
  // imageDrives gets its entry below, or the slot file would not be found.
  loaded.letter.assign(1, u'A');
  std::vector<FileExtent> extents;
  std::optional<std::string> ffConfig;
  {
    // The entries found below belong to this tree and end with the block, so whatever is needed
    // later is copied out: extents, file size, stick index and ffConfig.
    CFilesTable files(loaded.letter, VolumeSourceForPath(PathToUtf8(target.image)));
    if (!files.LoadDrive()) {
      errors.Write(diagnostics.Text());
      errors.Line(text + ": " + VolumeUnreadable());
      return 1;
    }
    int selectors = 0, hxcs = 0;
    const CFileEntry* selector = FindRootFile(*files.Root(), kModeSelector, selectors);
    const CFileEntry* hxc = FindRootFile(*files.Root(), kModeHxc, hxcs);
    // Without --kind the one slot file present decides. Two are a question for the user, hence
    // status 2, and none is a failure. From here on target.mode names a real kind.
    if (target.mode == kModeNone) {
      if (selector == nullptr && hxc == nullptr) {
        errors.Line(text + " has neither SELECTOR.ADF nor HXCSDFE.CFG in its root folder");
        return 1;
      }
      if (selector != nullptr && hxc != nullptr) {
        errors.Line(text + " holds both SELECTOR.ADF and HXCSDFE.CFG; give --kind selector or --kind hxc");
        return 2;
      }
      target.mode = selector != nullptr ? kModeSelector : kModeHxc;
    }
    const CFileEntry* slotFile = target.mode == kModeSelector ? selector : hxc;
    const std::string name = WideToUtf8(SlotFileName(target.mode));
    target.display = text + ": " + name;
    if (slotFile == nullptr) {
      errors.Line(text + " has no " + name + " in its root folder");
      return 1;
    }
    // With two matching entries it would be open which one a save should change, so neither is
    // used.
    if ((target.mode == kModeSelector ? selectors : hxcs) > 1) {
      errors.Line(text + ": the root folder holds more than one " + name);
      return 1;
    }
    const DirRecord& record = slotFile->Record();
    // Bytes 28 to 31 of a FAT directory record hold the file size, lowest byte first: 00 C0 0D 00
    // gives 0x000DC000, or 901120.
    loaded.fileSize = std::uint32_t(record[28]) | (std::uint32_t(record[29]) << 8) |
                      (std::uint32_t(record[30]) << 16) | (std::uint32_t(record[31]) << 24);
    // Asked for after LoadDrive has succeeded, because the mapping needs the opened volume's
    // cluster size and FAT.
    const CDriveDevice* device = CDriveDevice::GetInstance();
    if (device == nullptr ||
        !MapFileExtents(*device, slotFile->GetFirstCluster(), loaded.fileSize, extents, why)) {
      errors.Line(target.display + ": the file cannot be read in place: " + why);
      return 1;
    }
    loaded.stick = std::make_unique<StickIndex>(CollectStickFiles(*files.Root()));
    loaded.unreadFolders = files.UnreadFolders();
    // The open firmware's own settings, read in place as the slot file is.
    for (const auto& file : files.Root()->Files()) {
      if (AsciiUpper(WideToUtf8(file->GetName())) != "FF.CFG" || file->IsDeleted()) continue;
      const DirRecord& ff = file->Record();
      // The cap bounds the memory taken below; of a longer file the first 65536 bytes are used,
      // which MapFileExtents accepts because a chain may be longer than the size.
      const std::uint32_t size = std::min<std::uint32_t>(
          std::uint32_t(ff[28]) | (std::uint32_t(ff[29]) << 8) | (std::uint32_t(ff[30]) << 16) | (std::uint32_t(ff[31]) << 24),
          65536);
      std::vector<FileExtent> ffExtents;
      std::string ignored;
      // Settings that cannot be read do not fail the load; ffConfig just stays empty.
      if (!MapFileExtents(*device, file->GetFirstCluster(), size, ffExtents, ignored)) break;
      ImageSlotFileSystem ffFiles(target.image, std::move(ffExtents), size);
      if (auto in = ffFiles.Open(target.image, OpenMode::ReadOnly)) {
        std::string text(size, '\0');
        // A short read is dropped whole rather than passed on as a cut-off configuration. An empty
        // FF.CFG passes the test and gives an empty string, which differs from having no value.
        if (in->Read(text.data(), text.size()) == static_cast<std::int64_t>(size)) ffConfig = std::move(text);
      }
      break;
    }
  }
  errors.Flush();
  // Must be set before Env is called: Files() falls back to the system's file system while
  // imageFiles is null.
  loaded.imageFiles = std::make_unique<ImageSlotFileSystem>(target.image, std::move(extents), loaded.fileSize);
  loaded.imageDrives.Add(u'A', DriveInfo{target.image, PathToUtf8(target.image), SourceKind::ImageFile,
                                         DriveType::Removable, {}});
  StderrMessages messages(errors, target.display);
  if (!ReadTable(target.mode, loaded.letter, loaded.Env(messages), loaded.rows, loaded.table, &loaded.damage,
                 &loaded.blankSlots)) {
    return 1;
  }
  // Replaces the notices made by ReadTable. The image's file system opens the slot file whatever
  // path is asked for, so FF.CFG cannot be reached through it and the text read above is used
  // instead.
  if (target.mode == kModeHxc) loaded.table.notices = HxcStickNotices(loaded.table.format, ffConfig);
  return 0;
}

}  // namespace flopdex
