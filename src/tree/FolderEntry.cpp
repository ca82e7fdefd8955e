#include "tree/FolderEntry.h"

#include <algorithm>
#include <array>
#include <cstring>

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

bool CRootFolder::IsRootRegion() const {
  const CDriveDevice* device = CDriveDevice::GetInstance();
  return device != nullptr && device->RootRegionSize() != 0;
}

CFolderEntry::CFolderEntry() : m_arena(std::make_shared<BulkArena>()) {}

CFolderEntry::CFolderEntry(RecordView record, std::vector<DirRecord> pieces)
    : CEntry(record, std::move(pieces)), m_arena(std::make_shared<BulkArena>()) {}

CFolderEntry::CFolderEntry(KeptPieces kept, RecordView record, std::span<const DirRecord> pieces,
                           std::shared_ptr<BulkArena> arena)
    : CEntry(kept, record, pieces), m_arena(std::move(arena)) {}

std::span<const DirRecord> CFolderEntry::KeepPieces(const std::uint8_t* pieces, std::size_t filled,
                                                    std::size_t count) {
  if (count == 0) return {};
  // Records are plain bytes: copying them in makes them.
  auto* kept = static_cast<DirRecord*>(m_arena->Allocate(count * sizeof(DirRecord), alignof(DirRecord)));
  if (filled != 0) std::memcpy(kept, pieces, filled * sizeof(DirRecord));
  std::memset(kept + filled, 0, (count - filled) * sizeof(DirRecord));
  return {kept, count};
}

namespace {

// Every entry of a tree reads its first cluster as its folder does (the low
// half alone on FAT12 and FAT16).
template <typename T, typename... Args>
EntryPtr<T> MakeEntry(BulkArena& arena, bool lowHalf, Args&&... args) {
  void* memory = arena.Allocate(sizeof(T), alignof(T));
  EntryPtr<T> entry(std::construct_at(static_cast<T*>(memory), std::forward<Args>(args)...));
  entry->SetLowClusterHalfOnly(lowHalf);
  return entry;
}

}  // namespace

void CFolderEntry::AddEntry(Kind kind, RecordView record, std::span<const DirRecord> pieces) {
  switch (kind) {
    case Kind::Special:
      m_specialEntries.push_back(MakeEntry<CSpecialEntry>(*m_arena, LowClusterHalfOnly(), record));
      break;
    case Kind::Folder:
      m_subFolders.push_back(MakeEntry<CFolderEntry>(*m_arena, LowClusterHalfOnly(), kKeptPieces, record, pieces, m_arena));
      break;
    case Kind::File:
      m_files.push_back(MakeEntry<CFileEntry>(*m_arena, LowClusterHalfOnly(), kKeptPieces, record, pieces));
      break;
    case Kind::DeletedFolder:
      m_deletedEntries.push_back(MakeEntry<CFolderEntry>(*m_arena, LowClusterHalfOnly(), kKeptPieces, record, pieces, m_arena));
      break;
    case Kind::DeletedFile:
      m_deletedEntries.push_back(MakeEntry<CFileEntry>(*m_arena, LowClusterHalfOnly(), kKeptPieces, record, pieces));
      break;
  }
}

void CFolderEntry::AddFileEntry(RecordView record, std::vector<DirRecord> pieces) {
  const auto kept = KeepPieces(reinterpret_cast<const std::uint8_t*>(pieces.data()), pieces.size(), pieces.size());
  AddEntry(IsDeletedRecord(record) ? Kind::DeletedFile : Kind::File, record, kept);
}

void CFolderEntry::AddFolderEntry(RecordView record, std::vector<DirRecord> pieces) {
  const auto kept = KeepPieces(reinterpret_cast<const std::uint8_t*>(pieces.data()), pieces.size(), pieces.size());
  AddEntry(IsDeletedRecord(record) ? Kind::DeletedFolder : Kind::Folder, record, kept);
}

void CFolderEntry::LoadContents() { LoadContents(LoadObserver()); }

std::size_t CFolderEntry::LoadContents(const LoadObserver& observer) {
  LoadState state;
  if (observer) state.observer = &observer;
  Load(state, 0);
  return state.unread;
}

bool CFolderEntry::Report(LoadState& state) const {
  if (state.observer == nullptr) return true;
  ++state.progress.folders;
  for (const auto& file : m_files) {
    if (file->HasAdfName()) ++state.progress.images;
  }
  if (!(*state.observer)(state.progress)) state.stopped = true;
  return !state.stopped;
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
               static_cast<unsigned>(SystemErrorCode(VolumeFault::NoDevice)));
    ++state.unread;
    return;
  }
  SetLowClusterHalfOnly(device->Type() != FatType::Fat32);
  if (IsRootRegion()) {
    if (!LoadRootRegion(state, *device)) {
      ++state.unread;
      return;
    }
    if (Report(state)) LoadSubFolders(state, *device, depth);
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
    ++state.unread;
    return;
  }
  // A chain that breaks part-way still holds the records of the clusters
  // before the break: those are read.
  bool whole = true;
  if (size == 0) {
    DiagPrintf("The folder \"%s\" is probably corrupted, because no data was found on this folder\n",
               Name(*this).c_str());
    whole = false;
    size = device->SoundChainBytes(start, kMaxFolderBytes);
    if (size == 0) {
      ++state.unread;
      return;
    }
  }
  if (size > kMaxFolderBytes) {
    DiagPrintf("The folder \"%s\" holds more than 65536 records; the rest is not read\n", Name(*this).c_str());
    size = kMaxFolderBytes;
  }
  // Nor is data read twice when a folder's chain runs into the data of a
  // folder already loaded (cross-linked chains): every cluster is parsed at
  // most once per load, so that no volume makes a load read or hold more than
  // the folder data it has.
  if (!TakeFolderClusters(state, *device, start, size)) {
    DiagPrintf("The folder \"%s\" shares its data with a folder already loaded; it is not loaded\n",
               Name(*this).c_str());
    return;
  }
  // The records straight from a read-ahead window when the folder lies in one;
  // otherwise one buffer serves every folder of the load in turn. Either way a
  // folder's records are all copied into its entries before its first
  // subfolder loads. The read stops at the folder's end record; a read that
  // fails keeps the records of the clusters before the one that failed.
  if (depth == 0) device->ExpectFolder(start);
  const CDriveDevice::FolderData data = device->ReadFolder(start, size, state.data);
  if (!data.whole) {
    DiagPrintf("Couldn't load the folder's content for \"%s\", Code: 0x%X\n", StoredName(*this).c_str(),
               static_cast<unsigned>(device->LastError()));
    whole = false;
  }
  // What came before a failure is the whole folder when it holds the end
  // record (nothing after that belongs to the folder).
  const bool ended = ParseRecords(data.bytes.data(), data.bytes.size(), state.records);
  if (!whole && !ended) ++state.unread;
  if (Report(state)) LoadSubFolders(state, *device, depth);
}

bool CFolderEntry::LoadRootRegion(LoadState& state, CDriveDevice& device) {
  const std::uint32_t size = std::min(device.RootRegionSize(), kMaxFolderBytes);
  if (state.data.Size() < device.RootRegionSize()) state.data = PageBlock(device.RootRegionSize());
  if (!device.ReadRootRegion(state.data.Data())) {
    DiagPrintf("Couldn't load the folder's content for \"%s\", Code: 0x%X\n", StoredName(*this).c_str(),
               static_cast<unsigned>(device.LastError()));
    return false;
  }
  ParseRecords(reinterpret_cast<const std::uint8_t*>(state.data.Data()), size, state.records);
  return true;
}

void CFolderEntry::LoadSubFolders(LoadState& state, CDriveDevice& device, unsigned depth) {
  // The subfolders' data is known before the first of them is read, so that
  // each read ahead takes in the folders that lie near it.
  for (const auto& folder : m_subFolders) {
    if (!folder->IsDeleted()) device.ExpectFolder(folder->GetStartCluster());
  }
  for (const auto& folder : m_subFolders) {
    if (state.stopped) return;
    if (folder->IsDeleted()) continue;
    DiagPrintf("Loading all folder's \"%s\" Sub items..\n", Name(*folder).c_str());
    folder->Load(state, depth + 1);
  }
}

bool CFolderEntry::TakeFolderClusters(LoadState& state, const CDriveDevice& device, std::uint32_t start,
                                      std::uint32_t size) {
  std::vector<bool>& taken = state.folderClusters;
  if (taken.empty()) taken.assign(std::size_t(device.ClusterCount()) + 2, false);
  // The size query found the chain sound, so each step stays on the volume.
  const std::uint32_t count = size / device.ClusterSize();
  std::uint32_t cluster = start;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (cluster >= taken.size() || taken[cluster]) return false;
    cluster = device.NextCluster(cluster);
  }
  cluster = start;
  for (std::uint32_t i = 0; i < count; ++i) {
    taken[cluster] = true;
    cluster = device.NextCluster(cluster);
  }
  return true;
}

namespace {

// The checksum of the eleven name bytes of a short record, which every piece of
// its long name carries at offset 13.
std::uint8_t ShortNameChecksum(RecordView record) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + record[i]);
  return sum;
}

// Whether the `count` records from `run` are the long name of `own`: live
// long-name pieces numbered count (with the 0x40 mark) down to 1, each with
// the checksum of `own`, which is itself no piece.
bool IsLongNameRunOf(const std::uint8_t* run, std::size_t count, RecordView own) {
  if (IsLongNameRecord(own)) return false;
  const std::uint8_t checksum = ShortNameChecksum(own);
  for (std::size_t i = 0; i < count; ++i) {
    const RecordView piece(run + i * kRecordSize, kRecordSize);
    const std::size_t order = count - i;
    const std::uint8_t expected = static_cast<std::uint8_t>(order | (i == 0 ? kLongNameFirstPiece : 0));
    if (!IsLongNameRecord(piece) || piece[0] != expected || piece[13] != checksum) return false;
  }
  return true;
}

}  // namespace

bool CFolderEntry::ParseRecords(const std::uint8_t* data, std::size_t length, std::vector<ParsedRecord>& records) {
  // First what each record becomes, so that every list takes its size once.
  records.clear();
  std::size_t pos = 0;
  // A record whose byte 0 is 0 ends the folder.
  while (pos + kRecordSize <= length && data[pos] != 0) {
    RecordView record(data + pos, kRecordSize);
    pos += kRecordSize;
    if (IsSpecialRecord(record)) {
      records.push_back({record.data(), nullptr, 0, 0, Kind::Special});
      continue;
    }
    const std::uint8_t* pieces = nullptr;
    std::size_t count = 0;
    std::size_t filled = 0;
    if (IsLongNameRecord(record) && !IsDeletedRecord(record)) {
      // The piece marked 0x40 comes first on disk and gives the number of
      // pieces; a piece without the mark (or with a count of 0) is dropped.
      count = (record[0] & kLongNameFirstPiece) ? (record[0] & 0xBF) : 0;
      if (count == 0) continue;
      // Places the data does not fill stay zero.
      pieces = record.data();
      filled = std::min(count, 1 + (length - pos) / kRecordSize);
      // The record after the pieces is the entry's own; without one the
      // folder's data ends here.
      const std::size_t own = pos + (filled - 1) * kRecordSize;
      if (own + kRecordSize > length) break;
      // A run whose order bytes do not count down by one, or whose checksum is
      // not that of the record after it, was left behind by a system without
      // long names: its first piece is dropped, and the records after it are
      // read afresh, so that the file keeps its 8.3 name.
      if (!IsLongNameRunOf(data + pos - kRecordSize, count, RecordView(data + own, kRecordSize))) continue;
      pos = own;
      record = RecordView(data + pos, kRecordSize);
      pos += kRecordSize;
    }
    const bool deleted = IsDeletedRecord(record);
    const Kind kind = IsFolderRecord(record) ? (deleted ? Kind::DeletedFolder : Kind::Folder)
                                             : (deleted ? Kind::DeletedFile : Kind::File);
    records.push_back({record.data(), pieces, static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(filled), kind});
  }

  std::size_t counts[5] = {};
  for (const ParsedRecord& r : records) ++counts[static_cast<std::size_t>(r.kind)];
  m_specialEntries.reserve(m_specialEntries.size() + counts[0]);
  m_subFolders.reserve(m_subFolders.size() + counts[1]);
  m_files.reserve(m_files.size() + counts[2]);
  m_deletedEntries.reserve(m_deletedEntries.size() + counts[3] + counts[4]);
  for (const ParsedRecord& r : records) {
    AddEntry(r.kind, RecordView(r.record, kRecordSize), KeepPieces(r.pieces, r.filled, r.count));
  }
  return pos + kRecordSize <= length && data[pos] == 0;
}

}  // namespace flopdex
