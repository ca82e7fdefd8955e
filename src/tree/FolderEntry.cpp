#include "tree/FolderEntry.h"

#include <cerrno>

#include "common/Diagnostics.h"
#include "common/Text.h"
#include "volume/DriveDevice.h"

namespace flopdex {
namespace {

// The folder's name as its own record stores it (empty for the root).
std::string StoredName(const CEntry& entry) { return WideToUtf8(AnsiToWide(RecordNameBytes(entry.Record()))); }

std::string Name(const CEntry& entry) { return WideToUtf8(entry.GetName()); }

}  // namespace

std::uint32_t CRootFolder::GetStartCluster() const {
  const CDriveDevice* device = CDriveDevice::GetInstance();
  return device ? device->GetRootCluster() : 0;
}

void CFolderEntry::AddFileEntry(RecordView record, std::vector<DirRecord> pieces) {
  auto entry = std::make_unique<CFileEntry>(record, std::move(pieces));
  if (entry->IsDeleted()) {
    m_deletedEntries.push_back(std::move(entry));
  } else {
    m_files.push_back(std::move(entry));
  }
}

void CFolderEntry::AddFolderEntry(RecordView record, std::vector<DirRecord> pieces) {
  auto entry = std::make_unique<CFolderEntry>(record, std::move(pieces));
  if (entry->IsDeleted()) {
    m_deletedEntries.push_back(std::move(entry));
  } else {
    m_subFolders.push_back(std::move(entry));
  }
}

void CFolderEntry::LoadContents() {
  LoadState state;
  Load(state, 0);
}

void CFolderEntry::Load(LoadState& state, unsigned depth) {
  if (depth > kMaxDepth) {
    DiagPrintf("The folder \"%s\" lies more than %u levels below the root; it is not loaded\n", Name(*this).c_str(),
               kMaxDepth);
    return;
  }
  CDriveDevice* device = CDriveDevice::GetInstance();
  if (device == nullptr) {
    DiagPrintf("Couldn't load the folder information for \"%s\", Code: 0x%X\n", StoredName(*this).c_str(),
               static_cast<unsigned>(ENODEV));
    return;
  }
  const std::uint32_t start = GetStartCluster();
  // A damaged volume can hold a folder whose data is that of a folder already
  // loaded (one of its ancestors, for instance): it is not loaded twice.
  if (start >= 2 && !state.loaded.insert(start).second) {
    DiagPrintf("The folder \"%s\" leads back to a folder already loaded; it is not loaded again\n",
               Name(*this).c_str());
    return;
  }
  std::uint32_t size = 0;
  if (!device->ReadClusterChain(start, nullptr, size)) {
    DiagPrintf("Couldn't load the folder information for \"%s\", Code: 0x%X\n", StoredName(*this).c_str(),
               static_cast<unsigned>(device->LastError()));
    return;
  }
  if (size == 0) {
    DiagPrintf("The folder \"%s\" is probably corrupted, because no data was found on this folder\n",
               Name(*this).c_str());
    return;
  }
  if (size > kMaxFolderBytes) {
    DiagPrintf("The folder \"%s\" holds more than 65536 records; the rest is not read\n", Name(*this).c_str());
    size = kMaxFolderBytes;
  }
  {
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t filled = size;
    if (!device->ReadClusterChain(start, buffer.data(), filled)) {
      DiagPrintf("Couldn't load the folder's content for \"%s\", Code: 0x%X\n", StoredName(*this).c_str(),
                 static_cast<unsigned>(device->LastError()));
      return;
    }
    ParseRecords(buffer.data(), filled);
  }

  for (const auto& folder : m_subFolders) {
    if (folder->IsDeleted()) continue;
    DiagPrintf("Loading all folder's \"%s\" Sub items..\n", Name(*folder).c_str());
    folder->Load(state, depth + 1);
  }
}

void CFolderEntry::ParseRecords(const std::uint8_t* data, std::size_t length) {
  std::size_t pos = 0;
  // A record whose byte 0 is 0 ends the folder.
  while (pos + kRecordSize <= length && data[pos] != 0) {
    RecordView record(data + pos, kRecordSize);
    pos += kRecordSize;
    if (IsSpecialRecord(record)) {
      m_specialEntries.push_back(std::make_unique<CSpecialEntry>(record));
      continue;
    }
    std::vector<DirRecord> pieces;
    if (IsLongNameRecord(record) && !IsDeletedRecord(record)) {
      // The piece marked 0x40 comes first on disk and gives the number of
      // pieces; a piece without the mark (or with a count of 0) is dropped.
      const std::size_t count = (record[0] & kLongNameFirstPiece) ? (record[0] & 0xBF) : 0;
      if (count > 0) {
        pieces.resize(count);  // places the data does not fill stay zero
        std::copy(record.begin(), record.end(), pieces[0].begin());
        for (std::size_t filled = 1; filled < count && pos + kRecordSize <= length; ++filled) {
          std::copy_n(data + pos, kRecordSize, pieces[filled].begin());
          pos += kRecordSize;
        }
      }
      // The record after the pieces is the entry's own; without one the
      // folder's data ends here.
      if (pos + kRecordSize > length) break;
      record = RecordView(data + pos, kRecordSize);
      pos += kRecordSize;
    }
    if (IsFolderRecord(record)) {
      AddFolderEntry(record, std::move(pieces));
    } else {
      AddFileEntry(record, std::move(pieces));
    }
  }
}

}  // namespace flopdex
