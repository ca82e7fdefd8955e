// "Restore an earlier table…": the backups of the loaded slot file, and one of
// them put into the slot list as an edit.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/core/SlotListEditor.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex {
namespace {

// A slot file held in memory: the stick's file with a backup's bytes laid over
// it, read as the stick's file is.
class MemoryFile final : public IFile {
 public:
  // The bytes are held by reference, so the vector must outlive this object. MemoryFileSystem
  // passes its own member, hence an opened file may not be used after the file system is gone.
  explicit MemoryFile(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
  // A position past the end is accepted, and the next Read then returns 0, as at the end of a real
  // file. A negative offset is refused and leaves the position as it was.
  std::int64_t Seek(std::int64_t offset) override {
    if (offset < 0) return -1;
    m_at = static_cast<std::size_t>(offset);
    return offset;
  }
  std::int64_t Read(void* buffer, std::size_t length) override {
    if (m_at >= m_bytes.size()) return 0;
    // The count is cut to what is left: with 100 bytes, the position at 90 and a length of 64, it
    // is 10.
    const std::size_t n = std::min(length, m_bytes.size() - m_at);
    std::memcpy(buffer, m_bytes.data() + m_at, n);
    m_at += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Write(const void*, std::size_t) override { return -1; }
  bool Flush() override { return true; }
  bool Close() override { return true; }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::size_t m_at = 0;
};

class MemoryFileSystem final : public IFileSystem {
 public:
  explicit MemoryFileSystem(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  // The path is ignored: whatever name the table classes ask for, they get the same bytes, with a
  // position of its own for each open. Modes other than ReadOnly fail.
  std::unique_ptr<IFile> Open(const std::filesystem::path&, OpenMode mode) override {
    if (mode != OpenMode::ReadOnly) return nullptr;
    return std::make_unique<MemoryFile>(m_bytes);
  }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// The whole slot file as the stick holds it now (at most 16 MiB).
std::optional<std::vector<std::uint8_t>> WholeFile(IFile& file) {
  // The size is tested before each read. With full 64 KiB chunks the loop stops after 256 of them,
  // and a longer file gives its beginning instead of an error.
  constexpr std::size_t kMost = std::size_t(16) << 20;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(std::size_t(1) << 16);
  if (file.Seek(0) != 0) return std::nullopt;
  while (bytes.size() < kMost) {
    const std::int64_t got = file.Read(chunk.data(), chunk.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return bytes;
}

}  // namespace

std::vector<JournalEntry> SlotListEditor::Backups() const {
  if (m_services.journal == nullptr || m_tableState != TableState::Loaded) return {};
  const std::u16string letter = SelectedDriveText().substr(0, 1);
  // Stands in for m_messages, so that what the table object reports while its identity is worked
  // out does not reach the user's message box.
  RecordingMessageBox quiet;
  const SlotFileEnv env{m_services.drives, quiet, Files(), m_services.journal};
  const SlotFileIdentity identity =
      m_nMode == kModeSelector ? CSelectorADFFile(letter, env).Identity() : CHxCsdfeCFGFile(letter, env).Identity();
  return m_services.journal->Entries(identity);
}

std::u16string SlotListEditor::BackupText(const JournalEntry& backup) {
  const std::time_t t = static_cast<std::time_t>(backup.time);
  std::tm parts{};
  // localtime returns null for a time it cannot convert; parts then stays zeroed. The result is
  // copied because it lives in storage that later calls reuse.
  if (const std::tm* local = std::localtime(&t)) parts = *local;
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &parts);
  // Appended piece by piece (GCC 12 misreads some string sums as overlapping copies).
  std::u16string text = Utf8ToWide(date);
  text.append(u" \u2014 ");
  text.append(FormatText(Tr(kBackupSlots), {FormatAsInt32(backup.summary.newSlots)}));
  for (std::size_t i = 0; i < backup.summary.firstNames.size(); ++i) {
    text.append(i == 0 ? u": " : u", ");
    text.append(Utf8ToWide(backup.summary.firstNames[i]));
  }
  if (!backup.done) {
    text.append(u" ");
    text.append(Tr(kBackupCut));
  }
  return text;
}

// Returns true once the rows are replaced. The stick's file is opened for reading, and the table
// classes below work on the copy in memory, so this method writes nothing to the stick.
bool SlotListEditor::RestoreBackup(const JournalEntry& backup) {
  if (m_tableState != TableState::Loaded || (m_nMode != kModeSelector && m_nMode != kModeHxc)) return false;
  const std::u16string letter = SelectedDriveText().substr(0, 1);
  const char16_t* fileName = m_nMode == kModeSelector ? SelectorLayout::kFileName : HxcLayout::kFileName;
  // The stick's file now, with the backup's table laid over it.
  const auto path = m_services.drives.RootFilePath(letter.empty() ? u'\0' : letter[0], fileName);
  std::unique_ptr<IFile> file = path ? Files().Open(*path, OpenMode::ReadOnly) : nullptr;
  std::optional<std::vector<std::uint8_t>> bytes = file ? WholeFile(*file) : std::nullopt;
  if (!bytes) {
    m_messages.ShowOk(Tr(m_nMode == kModeSelector ? SelectorLayout::kOpenFailed : HxcLayout::kOpenFailed));
    return false;
  }
  // Bytes outside the regions stay as the stick has them now. A region past the end grows the
  // buffer with zeros: 1000 bytes and a region of 512 at offset 1024 give 1536, with 1000 to 1023
  // zero.
  for (const TableRegion& r : backup.regions) {
    const std::size_t end = static_cast<std::size_t>(r.offset) + r.newBytes.size();
    if (bytes->size() < end) bytes->resize(end);
    std::copy(r.newBytes.begin(), r.newBytes.end(), bytes->begin() + r.offset);
  }
  MemoryFileSystem memory(std::move(*bytes));
  const SlotFileEnv env{m_services.drives, m_messages, memory, nullptr};
  // A scratch list takes the rows, so that a backup that turns out unreadable leaves the shown
  // table alone.
  MemoryListCtrl rows;
  InsertSlotColumns(rows, m_nMode);
  bool read = false;
  if (m_nMode == kModeSelector) {
    CSelectorADFFile table(letter, env);
    // The kind is compared first, so a backup of the other slot file is refused before FillList
    // runs.
    read = backup.identity.kind == WideToUtf8(SelectorLayout::kFileName) && table.FillList(rows);
  } else {
    CHxCsdfeCFGFile table(letter, env);
    // The order matters: Format() is asked after FillList has succeeded. A backup in another
    // layout than the loaded table's is refused, since its rows are to go into a list set up for
    // m_format.
    read = backup.identity.kind == WideToUtf8(HxcLayout::kFileName) && table.FillList(rows) &&
           table.Format().SameLayout(m_format);
  }
  if (!read) {
    m_messages.ShowOk(FormatText(Tr(kBackupRefused), {fileName}));
    return false;
  }
  ReplaceRows(FLOPDEX_TR("Flopdex", "Restore"), rows);
  return true;
}

}  // namespace flopdex
