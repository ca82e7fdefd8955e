// The Windows platform layer under wine: raw volumes through drive letters
// that wine maps to FAT32 images, slot-file calls of the C run time, UTF-16
// paths, drives, page memory. The images and files are made on the Linux side
// with mkfs.fat and mtools (prepare-wine.sh); their folder is drive Y:, and
// drive X: (512-byte sectors) and W: (4096-byte sectors) read stick images raw.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/Diagnostics.h"
#include "common/FileStatus.h"
#include "common/Paths.h"
#include "platform/SystemDrives.h"
#include "removal/windows/WindowsDeviceManager.h"
#include "slotfiles/FileOps.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"
#include "volume/BulkMemory.h"
#include "volume/DriveDevice.h"
#include "volume/windows/HandleByteSource.h"

namespace flopdex {
namespace {

// The folder of the fixtures, as drive Y: sees it.
const std::filesystem::path kFixtures = PathFromWide(u"Y:\\");

std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Diagnostics kept while the object lives.
struct CaptureDiagnostics {
  CaptureSink sink;
  ScopedDiagnosticSink guard{sink};
  const std::string& Text() const { return sink.Text(); }
};

// Each read asked of a source, passed on to it.
class RecordingSource final : public ForwardingByteSource {
 public:
  RecordingSource(std::unique_ptr<IByteSource> inner, std::vector<std::pair<std::uint64_t, std::size_t>>& reads)
      : ForwardingByteSource(std::move(inner)), m_reads(reads) {}
  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    m_reads.emplace_back(offset, length);
    return ForwardingByteSource::ReadAt(offset, buffer, length, error);
  }

 private:
  std::vector<std::pair<std::uint64_t, std::size_t>>& m_reads;
};

struct Stick {
  const char* volume;  // the raw volume path
  const char* image;   // its image file in the fixture folder
  std::uint32_t sectorSize;
};
const Stick kSticks[] = {{"\\\\.\\X:", "stick512.img", 512}, {"\\\\.\\W:", "stick4096.img", 4096}};

std::vector<std::u16string> ScanRows(const VolumeSource& source) {
  MemoryListCtrl list;
  list.InsertColumn(0, u"Index", 40);
  list.InsertColumn(1, u"Filename", 40);
  list.InsertColumn(2, u"Filepath", 40);
  CFilesTable table(u"X", source);
  table.FillAdfList(list);
  std::vector<std::u16string> rows;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    rows.push_back(list.GetItemText(i, 0) + u"|" + list.GetItemText(i, 1) + u"|" + list.GetItemText(i, 2) + u"|" +
                   Widen(std::to_string(list.GetItemData(i))));
  }
  return rows;
}

TEST(WindowsRawVolume, ReadsTheImageBehindTheDriveLetter) {
  for (const Stick& stick : kSticks) {
    SCOPED_TRACE(stick.volume);
    int error = 0;
    std::unique_ptr<IByteSource> source = OpenByteSource(stick.volume, error);
    ASSERT_TRUE(source) << "error " << error;
    EXPECT_TRUE(IsVolumePath(Utf8ToWide(stick.volume)));
    // Locked (and, where the system allows it, dismounted) for the reads.
    EXPECT_TRUE(source->PrepareForRawReads({}, error)) << "error " << error;
    // Wine answers no geometry for a drive backed by a file: no value and no
    // error, so that the boot sector's field stands in.
    const auto sector = source->LogicalSectorSize(error);
    EXPECT_EQ(error, 0);
    if (sector) {
      EXPECT_EQ(*sector, stick.sectorSize);
    }
    const std::vector<char> image = FileBytes(kFixtures / stick.image);
    ASSERT_GE(image.size(), 8192u);
    // Unaligned requests (the boot sector's 90 bytes, a field) come back right.
    for (const auto& [offset, length] : std::vector<std::pair<std::uint64_t, std::size_t>>{
             {0, 90}, {11, 2}, {0, 4096}, {510, 5}, {4095, 2}, {stick.sectorSize, stick.sectorSize}}) {
      std::vector<char> got(length);
      ASSERT_EQ(source->ReadAt(offset, got.data(), length, error), ReadStatus::Ok) << offset << "+" << length;
      EXPECT_EQ(std::memcmp(got.data(), image.data() + offset, length), 0) << offset << "+" << length;
    }
    char byte = 0;
    EXPECT_EQ(source->ReadAt(image.size() + stick.sectorSize, &byte, 1, error), ReadStatus::ReadFailed);
    EXPECT_NE(error, 0);
  }
}

TEST(WindowsRawVolume, ScanThroughTheVolumeMatchesTheScanOfTheImageFile) {
  for (const Stick& stick : kSticks) {
    SCOPED_TRACE(stick.volume);
    CaptureDiagnostics diag;
    const std::vector<std::u16string> raw = ScanRows(VolumeSourceForPath(stick.volume));
    const std::vector<std::u16string> file = ScanRows(VolumeSourceForPath(PathToUtf8(kFixtures / stick.image)));
    ASSERT_EQ(raw.size(), 4u) << diag.Text();
    EXPECT_EQ(raw, file);
    // Subfolders' rows first: GAMES\DEEP, then GAMES, then the root.
    EXPECT_TRUE(raw[0].starts_with(u"001|Deep One.adf|ROOT\\GAMES\\DEEP\\|"));
    EXPECT_TRUE(raw[1].starts_with(u"002|\u00dcber Spiel.adf|ROOT\\GAMES\\|"));
  }
}

// Real volume handles refuse reads at offsets or lengths that are not whole
// sectors: every read of the FAT, of clusters and of read-ahead windows is
// aligned (only the boot sector's 90 bytes and the sector-size probe, the first
// 512 bytes or the field alone, are not, and the source reads those through
// whole sectors).
TEST(WindowsRawVolume, ReadAheadWindowsAndClusterReadsAreSectorAligned) {
  for (const Stick& stick : kSticks) {
    SCOPED_TRACE(stick.volume);
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    VolumeSource source = VolumeSourceForPath(stick.volume);
    source.open = [open = source.open, &reads](int& error) -> std::unique_ptr<IByteSource> {
      std::unique_ptr<IByteSource> inner = open(error);
      if (!inner) return nullptr;
      return std::make_unique<RecordingSource>(std::move(inner), reads);
    };
    CaptureDiagnostics diag;
    ASSERT_EQ(ScanRows(source).size(), 4u) << diag.Text();
    std::size_t aligned = 0;
    for (const auto& [offset, length] : reads) {
      if (offset == 0 && length == CDriveDevice::kBootSectorSize) continue;
      if (offset == 11 && length == 2) continue;
      if (offset == 0 && length == 512) continue;
      EXPECT_EQ(offset % stick.sectorSize, 0u) << offset << "+" << length;
      EXPECT_EQ(length % stick.sectorSize, 0u) << offset << "+" << length;
      ++aligned;
    }
    EXPECT_GE(aligned, 3u);  // the FAT, the root folder, GAMES
  }
}

TEST(WindowsSlotFiles, CrtCallsReadWriteAndFlushThroughAUtf16Path) {
  const std::filesystem::path path = kFixtures / PathFromUtf8("Sl\xc3\xb6t.CFG");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(4096, 'a');
  }
  std::unique_ptr<IFile> file = SystemFileSystem().Open(path, OpenMode::ReadWrite);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Seek(1000), 1000);
  // Bytes that a text-mode file would change (\n to \r\n, ^Z as the end).
  const char bytes[] = {'\n', '\x1a', '\r', 'x'};
  EXPECT_EQ(file->Write(bytes, sizeof bytes), 4);
  EXPECT_TRUE(file->Flush());
  EXPECT_TRUE(file->Close());
  const std::vector<char> after = FileBytes(path);
  ASSERT_EQ(after.size(), 4096u);
  EXPECT_EQ(std::memcmp(after.data() + 1000, bytes, sizeof bytes), 0);

  file = SystemFileSystem().Open(path, OpenMode::ReadOnly);
  ASSERT_TRUE(file);
  char back[6] = {};
  EXPECT_EQ(file->Seek(999), 999);
  EXPECT_EQ(file->Read(back, sizeof back), 6);
  EXPECT_EQ(std::memcmp(back, "a\n\x1a\rxa", 6), 0);
  EXPECT_EQ(file->Seek(4094), 4094);
  EXPECT_EQ(file->Read(back, sizeof back), 2);  // the end of the file
  EXPECT_LT(file->Write(bytes, 1), 1);           // read only
  EXPECT_FALSE(SystemFileSystem().Open(kFixtures / "missing.cfg", OpenMode::ReadOnly));
  file.reset();
  std::filesystem::remove(path);
}

TEST(WindowsFiles, SizeAndIdentityOfAFileNamedInUtf8) {
  // "Über Spiel.adf" in UTF-8: read in the ANSI code page it would be another name.
  const std::filesystem::path path = kFixtures / PathFromUtf8("\xc3\x9c" "ber Spiel.adf");
  int error = 0;
  const auto status = QueryFileStatus(path, error);
  ASSERT_TRUE(status) << "error " << error;
  EXPECT_TRUE(status->regular);
  EXPECT_EQ(status->size, 901120u);
  const auto again = QueryFileStatus(path, error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->inode, status->inode);
  EXPECT_EQ(again->device, status->device);
  EXPECT_EQ(PathToUtf8(path.filename()), "\xc3\x9c" "ber Spiel.adf");
  EXPECT_FALSE(QueryFileStatus(kFixtures / "missing.adf", error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(SystemErrorText(error).empty());
  EXPECT_TRUE(OpensForWriting(path, error));
}

TEST(WindowsDrives, LettersAreTheSystemsWithTheirRawVolumes) {
  DriveTable drives;
  DiscoverSystemDrives(drives);
  const std::uint32_t mask = drives.GetLogicalDrives();
  for (const char16_t letter : {u'C', u'W', u'X', u'Y'}) {
    SCOPED_TRACE(static_cast<char>(letter));
    EXPECT_NE(mask & (1u << (letter - u'A')), 0u);
    const DriveInfo* info = drives.Find(letter);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->source, std::string("\\\\.\\") + static_cast<char>(letter) + ":");
  }
  EXPECT_EQ(drives.Find(u'Y')->type, DriveType::Fixed);  // a folder of the host
  EXPECT_TRUE(drives.RootFileExists(u'Y', u"STICK512.IMG"));  // any letter case
  EXPECT_FALSE(drives.RootFileExists(u'Y', u"SELECTOR.ADF"));
  EXPECT_EQ(MountFolderOf("\\\\.\\Y:"), PathFromWide(u"Y:\\"));
  EXPECT_TRUE(IsFatImageFile(PathToUtf8(kFixtures / "stick512.img")));
  EXPECT_FALSE(IsFatImageFile(PathToUtf8(kFixtures / "\xc3\x9c" "ber Spiel.adf")));
}

TEST(WindowsDrives, ASlotFileInADrivesRootLiesOnItsRawVolume) {
  // The identity a load takes and a save checks: \\.\X: is the volume the
  // file in X:\ lies on, and not the volume of another letter.
  const std::filesystem::path file = PathFromWide(u"X:\\HXCSDFE.CFG");
  { std::ofstream(file, std::ios::binary) << "table"; }
  DriveTable drives;
  DiscoverSystemDrives(drives);
  int error = 0;
  const auto volume = QueryFileStatus(PathFromUtf8("\\\\.\\X:"), error);
  ASSERT_TRUE(volume) << "error " << error;
  EXPECT_TRUE(volume->blockDevice);
  EXPECT_FALSE(volume->regular);
  const auto status = QueryFileStatus(file, error);
  ASSERT_TRUE(status);
  EXPECT_EQ(volume->deviceNumber, status->device);
  std::string why;
  EXPECT_TRUE(drives.Identify(u'X', u"HXCSDFE.CFG", why)) << why;
  const auto other = QueryFileStatus(PathFromUtf8("\\\\.\\Y:"), error);
  ASSERT_TRUE(other);
  EXPECT_NE(other->deviceNumber, status->device);
  EXPECT_FALSE(QueryFileStatus(PathFromUtf8("\\\\.\\Q:"), error)) << "a letter without a drive";
  std::filesystem::remove(file);
}

TEST(WindowsRemoval, TheDeviceManagerFindsNoDiskBehindAnImageDrive) {
  // Wine has no storage stack behind its drives: the volume's disk number is
  // not answered, and no removal is requested.
  DriveTable drives;
  DiscoverSystemDrives(drives);
  WindowsDeviceManager manager;
  CaptureDiagnostics diag;
  EXPECT_FALSE(manager.FindDrive(*drives.Find(u'X')));
  EXPECT_EQ(manager.RequestRemoval(RemovalTarget{SourceKind::BlockDevice, "not a node"}), RemovalResult::Refused);
}

TEST(WindowsPages, BlocksAreZeroFilledAndWritable) {
  for (const std::size_t bytes : {std::size_t(1), std::size_t(70000), std::size_t(3) << 20}) {
    PageBlock block(bytes);
    ASSERT_NE(block.Data(), nullptr);
    EXPECT_GE(block.Size(), bytes);
    for (std::size_t i = 0; i < block.Size(); i += 4096) EXPECT_EQ(block.Data()[i], std::byte{0});
    std::memset(block.Data(), 0x5a, block.Size());
  }
  BulkArena arena;
  for (int i = 0; i < 1000; ++i) std::memset(arena.Allocate(5000, 8), 1, 5000);
  EXPECT_GE(arena.Reserved(), 5000u * 1000);
}

}  // namespace
}  // namespace flopdex
