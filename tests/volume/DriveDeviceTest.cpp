// The raw volume device over real FAT32 images (mkfs.fat + mtools) and over a
// hand-laid sparse volume for exact offsets; faults come from FaultyByteSource.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "FatImage.h"
#include "FaultyByteSource.h"
#include "SystemErrors.h"
#include "TempDir.h"
#include "common/Diagnostics.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "tree/FilesTable.h"
#include "ui/MemoryListCtrl.h"
#include "volume/DriveDevice.h"

namespace flopdex::test {
namespace {

// A volume held in memory: zero everywhere except where bytes were put.
class SparseVolume final : public IByteSource {
 public:
  explicit SparseVolume(std::uint64_t size) : m_size(size) {}
  // Chunks are keyed by offset, so a second Put at the same offset replaces the first. Chunks at
  // different offsets may overlap; ReadAt then decides which byte is seen.
  void Put(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) { m_chunks[offset] = bytes; }
  // Writes the low byte first, as FAT fields are stored: 0xAA55 with width 2 becomes 55 AA. Bytes
  // of the value above the width are dropped, so the caller picks a width that holds it.
  void PutLe(std::uint64_t offset, std::uint32_t value, int width) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    Put(offset, b);
  }
  // A read succeeds in full or fails without touching the buffer; there are no short reads here. A
  // read that ends exactly at the volume's size still succeeds.
  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    // The offset is tested first so that m_size - offset cannot wrap below zero. Testing offset +
    // length against the size could overflow for a huge offset.
    if (offset > m_size || length > m_size - offset) {
      error = kEndOfData;
      return ReadStatus::ReadFailed;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, length);
    // Zeros are laid down first and the chunks copied over them. The map runs in ascending offset
    // order, so where two chunks overlap the one that starts later wins. Each read scans the bytes
    // of every chunk, which is affordable because the tests put in few of them.
    for (const auto& [at, bytes] : m_chunks) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (at + i >= offset && at + i < offset + length) out[at + i - offset] = bytes[i];
      }
    }
    return ReadStatus::Ok;
  }
  std::optional<std::uint64_t> Size() const override { return m_size; }

 private:
  std::uint64_t m_size;
  std::map<std::uint64_t, std::vector<std::uint8_t>> m_chunks;
};

// 512-byte sectors, 32 reserved, 2 FATs of 1000 sectors, 8 sectors per
// cluster, 127,998 clusters (so the FAT numbers exactly 128,000 entries).
// Chains: 5 -> 6 -> end, 9 -> free. Cluster 5 holds 0xA5, cluster 6 0x5A.
constexpr std::uint64_t kWorkedSectors = 32 + 2000 + 127998ull * 8;

// The data area starts after the FATs, so fatCount moves it: sector 2032 with two FATs, 1032 with
// one. sectorBytes scales the places where things are put, but the boot sector's own field at
// offset 11 stays 512. Passing 4096 therefore builds a volume whose boot sector disagrees with its
// device.
std::unique_ptr<SparseVolume> WorkedLayout(unsigned fatCount = 2, std::uint64_t sectorBytes = 512) {
  auto v = std::make_unique<SparseVolume>(kWorkedSectors * sectorBytes);
  v->PutLe(11, 512, 2);
  v->PutLe(13, 8, 1);
  v->PutLe(14, 32, 2);
  v->PutLe(16, fatCount, 1);
  // With two FATs this is 32 + 2000 + 1,023,984 = 1,026,016 sectors. The count follows fatCount,
  // so the cluster count stays 127,998 with one FAT as well.
  v->PutLe(32, static_cast<std::uint32_t>(32 + fatCount * 1000 + 127998ull * 8), 4);
  v->PutLe(36, 1000, 4);
  v->PutLe(44, 2, 4);
  v->PutLe(510, 0xAA55, 2);
  // Entries are four bytes each, counted from the end of the reserved sectors. Just the first FAT
  // is filled; a second one stays zero, so a device that took its chains from there would find
  // free entries.
  const std::uint64_t fat = 32 * sectorBytes;
  v->PutLe(fat + 4 * 2, 0x0FFFFFFF, 4);
  v->PutLe(fat + 4 * 5, 6, 4);
  v->PutLe(fat + 4 * 6, 0x0FFFFFFF, 4);
  v->PutLe(fat + 4 * 9, 0, 4);
  // Cluster numbers start at 2, so cluster 5 lies three clusters into the data area and cluster 6
  // four. With 512-byte sectors and two FATs, cluster 5 is at 1,040,384 + 3 * 4096 = 1,052,672.
  const std::uint64_t data = (32 + fatCount * 1000ull) * sectorBytes;
  const std::uint64_t cluster = 8 * sectorBytes;
  v->Put(data + 3 * cluster, std::vector<std::uint8_t>(cluster, 0xA5));
  v->Put(data + 4 * cluster, std::vector<std::uint8_t>(cluster, 0x5A));
  return v;
}

class DriveDeviceTest : public ::testing::Test {
 protected:
  // The open device outlives the test body. Left open, it would be handed to the next test by
  // GetInstance in place of a device on that test's own source.
  void TearDown() override { CDriveDevice::ReleaseInstance(); }

  // The letter and source must be set before GetInstance, which opens the device from them. If a
  // device is already open on this thread, that one is returned and the new source is not used, so
  // a test that opens twice calls ReleaseInstance in between.
  CDriveDevice* Open(VolumeSource source, const std::u16string& letter = u"E") {
    CDriveDevice::SetDriveLetter(letter, std::move(source));
    return CDriveDevice::GetInstance();
  }

  // fatCount is captured by value because the lambda can run after this function has returned.
  VolumeSource Worked(std::shared_ptr<ByteSourcePlan> plan, unsigned fatCount = 2) {
    return FaultyVolume(std::move(plan), [fatCount] { return WorkedLayout(fatCount); });
  }

  // Declared before the guard that refers to it, so it is built first and destroyed last. TearDown
  // runs before either goes, so what is reported while the device closes still finds its sink.
  CaptureSink m_diag;
  ScopedDiagnosticSink m_guard{m_diag};
};

TEST_F(DriveDeviceTest, WorkedLayoutOffsets) {
  auto plan = std::make_shared<ByteSourcePlan>();
  CDriveDevice* device = Open(Worked(plan));
  ASSERT_NE(device, nullptr) << m_diag.Text();
  EXPECT_EQ(m_diag.Text(),
            "Sector size is 512 bytes\n"
            "Boot sector size = 90 Bytes\n"
            "Reading FATs Data...DONE!\n");
  // 8 sectors per cluster times 512 bytes.
  EXPECT_EQ(device->ClusterSize(), 4096u);
  EXPECT_EQ(device->GetRootCluster(), 2u);
  // The FAT's first piece in one read; the rest waits until chains need it.
  const std::pair<std::uint64_t, std::size_t> fatRead{16384, CDriveDevice::kFatPieceBytes};
  // 16,384 is 32 reserved sectors of 512 bytes, where the first FAT begins. The reads are searched
  // instead of compared whole, because the boot sector is read before it.
  EXPECT_NE(std::find(plan->reads.begin(), plan->reads.end(), fatRead), plan->reads.end());
  // Sector numbers from ClusterToSector count from the end of the reserved sectors, not from the
  // start of the volume. Cluster 2 follows two FATs of 1000 sectors, so it is 2000 here and sector
  // 2032 of the volume.
  EXPECT_EQ(device->ClusterToSector(2), 2000u);

  std::vector<std::uint8_t> buffer(4096);
  // The offsets add the reserved sectors back: (32 + 2000) * 512 = 1,040,384 for cluster 2, and
  // 4096 bytes more for each cluster after it.
  for (auto [cluster, offset] : {std::pair{2u, 1040384ull}, {3u, 1044480ull}, {5u, 1052672ull}}) {
    // Cleared for each cluster, so that the single entry expected below is this cluster's read.
    plan->reads.clear();
    ASSERT_TRUE(device->ReadCluster(buffer.data(), buffer.size(), cluster));
    ASSERT_EQ(plan->reads.size(), 1u);
    EXPECT_EQ(plan->reads[0].first, offset) << "cluster " << cluster;
  }
}

TEST_F(DriveDeviceTest, OneFatPutsClusterTwoRightAfterIt) {
  CDriveDevice* device = Open(Worked(std::make_shared<ByteSourcePlan>(), 1));
  ASSERT_NE(device, nullptr) << m_diag.Text();
  // One FAT of 1000 sectors and no more, again counted from the end of the reserved sectors.
  EXPECT_EQ(device->ClusterToSector(2), 1000u);
}

TEST_F(DriveDeviceTest, WorkedLayoutChains) {
  CDriveDevice* device = Open(Worked(std::make_shared<ByteSourcePlan>()));
  ASSERT_NE(device, nullptr);
  struct Case {
    std::uint32_t first;
    std::uint32_t size;
  };
  // A null buffer asks for the size alone. 5 -> 6 gives 2 * 4096 = 8192 bytes. A start that is
  // free, below 2 or past the last cluster gives 0 and still returns true. 0x10000005 is not taken
  // for cluster 5: the top four bits are ignored in FAT entries, but not in a first cluster
  // number.
  for (const Case& c : {Case{5, 8192}, Case{9, 0}, Case{0, 0}, Case{0x0FFFFFFF, 0}, Case{1, 0}, Case{0x10000005, 0}}) {
    // An odd starting value shows that the call itself writes the 0.
    std::uint32_t size = 12345;
    EXPECT_TRUE(device->ReadClusterChain(c.first, nullptr, size));
    EXPECT_EQ(size, c.size) << "first cluster " << c.first;
  }
  std::vector<std::uint8_t> buffer(8192);
  // With a buffer, size is the room in it on the way in and the bytes read on the way out.
  std::uint32_t size = 8192;
  ASSERT_TRUE(device->ReadClusterChain(5, buffer.data(), size));
  EXPECT_EQ(size, 8192u);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 4096, [](auto b) { return b == 0xA5; }));
  EXPECT_TRUE(std::all_of(buffer.begin() + 4096, buffer.end(), [](auto b) { return b == 0x5A; }));
}

// The FAT read in pieces as chains need it, on the worked layout (512,000
// bytes of FAT: 20 pieces of 6,144 entries and a short last one of 5,120).
TEST_F(DriveDeviceTest, FatPiecesAreReadAsChainsNeedThem) {
  constexpr std::uint64_t kFat = 16384;
  // 24,576 bytes of four-byte entries: 6144 to a piece. Entry n lies in piece n / 6144, so 6000 is
  // in piece 0, 6200 in piece 1 and 12300 in piece 2.
  constexpr std::uint32_t kEntries = CDriveDevice::kFatPieceBytes / 4;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> links = {
      // 6000 -> 6200 -> 12300 -> end: from the first piece through the second into the third.
      {6000, 6200}, {6200, 12300}, {12300, 0x0FFFFFFF},
      // 127990 -> 127999 -> end: in the short last piece.
      {127990, 127999}, {127999, 0x0FFFFFFF},
      // 45000 -> end: in piece 7 (entries 43,008 to 49,151).
      {45000, 0x0FFFFFFF}};
  // Lays the links over the worked layout each time a source is made. links is captured by
  // reference and has to outlive the sources, which it does as a local of the whole test.
  auto volume = [&](std::shared_ptr<ByteSourcePlan> plan) {
    return FaultyVolume(std::move(plan), [&links] {
      auto v = WorkedLayout();
      for (auto [cluster, next] : links) v->PutLe(kFat + 4ull * cluster, next, 4);
      return v;
    });
  };
  // The read expected for count pieces from piece first on. bytes replaces the computed length for
  // a read that ends in the short last piece: 512,000 - 20 * 24,576 = 20,480 bytes, or 5120
  // entries.
  auto pieceRead = [](std::uint32_t first, std::uint32_t count, std::size_t bytes = 0) {
    return std::pair<std::uint64_t, std::size_t>{kFat + std::uint64_t(first) * CDriveDevice::kFatPieceBytes,
                                                 bytes != 0 ? bytes : count * CDriveDevice::kFatPieceBytes};
  };
  // Picks the reads that start in the first FAT, from 16,384 up to 528,384, and keeps their order.
  // The boot sector's read falls outside that range.
  auto fatReads = [](const ByteSourcePlan& plan) {
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    for (const auto& read : plan.reads) {
      if (read.first >= kFat && read.first < kFat + 512000) reads.push_back(read);
    }
    return reads;
  };

  // Chains that cross pieces and one in the last piece: each piece read once,
  // as it is needed, with as many unread pieces after it as are read already.
  auto plan = std::make_shared<ByteSourcePlan>();
  CDriveDevice* device = Open(volume(plan));
  ASSERT_NE(device, nullptr) << m_diag.Text();
  struct Chain {
    std::uint32_t first;
    std::uint32_t bytes;
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;  // of the FAT, from the opening on
  };
  // The expected reads add up from row to row, because one device serves all the rows in this
  // order. Piece 20 is read with four pieces held, but nothing follows it, so the read stops at
  // the end of the FAT.
  const Chain chains[] = {
      {5, 8192, {pieceRead(0, 1)}},                                      // in the first piece
      {6000, 3 * 4096, {pieceRead(0, 1), pieceRead(1, 1), pieceRead(2, 2)}},  // 1, then 2 held: 2 and 3 at once
      {6200, 2 * 4096, {pieceRead(0, 1), pieceRead(1, 1), pieceRead(2, 2)}},  // read already
      {127990, 2 * 4096, {pieceRead(0, 1), pieceRead(1, 1), pieceRead(2, 2), pieceRead(20, 1, 512000 - 20 * 24576)}},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.first);
    std::uint32_t size = 0;
    EXPECT_TRUE(device->ReadClusterChain(c.first, nullptr, size));
    EXPECT_EQ(size, c.bytes);
    EXPECT_EQ(fatReads(*plan), c.reads);
  }
  // Entry 12299 lies in piece 2, which is held, so no read comes from this call.
  EXPECT_EQ(device->NextCluster(12300 - 1), 0u);   // a free entry of piece 2
  EXPECT_EQ(device->NextCluster(4 * kEntries), 0u);  // piece 4: read with the five after it
  // Five pieces are held by now, 0 to 3 and 20, so the read that fetches piece 4 takes five in one
  // request, 4 to 8.
  EXPECT_EQ(fatReads(*plan).back(), pieceRead(4, 5));
  // Just the first piece is announced, at the opening. Pieces read later without a fault add
  // nothing to the diagnostics.
  EXPECT_EQ(m_diag.Text(), "Sector size is 512 bytes\nBoot sector size = 90 Bytes\nReading FATs Data...DONE!\n");
  // Without this, the next Open would return the same device and the faulty source would never be
  // opened.
  CDriveDevice::ReleaseInstance();

  // A piece later than the first that cannot be read: reported once as the
  // read it is, every chain through it broken with that read's error, the
  // other pieces unharmed.
  struct Fault {
    const char* what;
    ReadStatus status;
    int error;
    std::string diagnostic;
  };
  // Sector 336 is where piece 7 starts, counted from the start of the FAT: 7 * 24,576 / 512.
  const Fault faults[] = {
      {"read fails", ReadStatus::ReadFailed, kReadFault, "Error reading from the device, Code: 0x" + Hex(kReadFault) + "\n"},
      {"position cannot be reached", ReadStatus::SeekFailed, kSeekFault,
       "Failed accesing sector number 336 - SetPointer FAILED! 0x" + Hex(kSeekFault) + "\n"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    auto faulty = std::make_shared<ByteSourcePlan>();
    // The fault sits 100 bytes into piece 7, so a read that merely runs across that piece fails as
    // well, even when it was made for another one.
    faulty->failAt = kFat + 7ull * CDriveDevice::kFatPieceBytes + 100;
    faulty->failStatus = f.status;
    faulty->failError = f.error;
    device = Open(volume(faulty));
    ASSERT_NE(device, nullptr);
    // Drops the lines of the opening, so the comparisons below see just what the later pieces
    // report.
    m_diag.Clear();
    std::uint32_t size = 0;
    // This walk leaves pieces 0 to 3 held. With four held, the next request is for four pieces,
    // which is why asking for piece 6 reaches into the faulty piece 7.
    EXPECT_TRUE(device->ReadClusterChain(6000, nullptr, size));
    EXPECT_EQ(size, 3 * 4096u);
    // Piece 6 comes by itself when the read that takes pieces 7 to 9 with it
    // fails; nothing is reported for a piece not needed yet.
    EXPECT_EQ(device->NextCluster(6 * kEntries + 1), 0u);
    EXPECT_EQ(fatReads(*faulty).back(), pieceRead(6, 1));
    EXPECT_EQ(m_diag.Text(), "");
    size = 12345;
    // A FAT piece that cannot be read makes the call return false even without a buffer. A chain
    // that is merely broken returns true with size 0 there.
    EXPECT_FALSE(device->ReadClusterChain(45000, nullptr, size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(device->LastError(), f.error);
    std::vector<std::uint8_t> buffer(4096);
    size = 4096;
    EXPECT_FALSE(device->ReadClusterChain(45000, buffer.data(), size));  // asked again: not read again
    EXPECT_EQ(device->LastError(), f.error);
    // An entry whose piece could not be read is given as the bad-cluster mark, so a walk that goes
    // by NextCluster stops there instead of taking it for a link or an end.
    EXPECT_EQ(device->NextCluster(45000), 0x0FFFFFF7u);
    // One line after three requests for the same piece: the failure is remembered, and neither the
    // read nor its report is repeated.
    EXPECT_EQ(m_diag.Text(), f.diagnostic);
    // The pieces around it still serve their chains.
    EXPECT_TRUE(device->ReadClusterChain(127990, nullptr, size));
    EXPECT_EQ(size, 2 * 4096u);
    EXPECT_EQ(m_diag.Text(), f.diagnostic);
    CDriveDevice::ReleaseInstance();
  }
}

TEST_F(DriveDeviceTest, BootSectorCountingOtherSectorsThanTheDeviceIsRefused) {
  // The boot sector says 512; the device reports 4096-byte sectors. Read in
  // either size, every offset after the boot sector would be wrong.
  auto plan = std::make_shared<ByteSourcePlan>();
  // What the device reports as its sector size, set against the 512 in the boot sector.
  plan->sectorSize = 4096;
  CDriveDevice* device = Open(FaultyVolume(plan, [] { return WorkedLayout(2, 4096); }));
  EXPECT_EQ(device, nullptr);
  EXPECT_NE(m_diag.Text().find("The volume cannot be read: the bytes per sector (offset 11) is 512, but the device's "
                               "sectors hold 4096 bytes\n"),
            std::string::npos)
      << m_diag.Text();
  EXPECT_EQ(CDriveDevice::LastRefusal(),
            u"The stick's volume counts in sectors of 512 bytes, but the device's sectors hold 4096 bytes, so its "
            u"images cannot be listed.");
  // Nothing past the boot sector was read.
  for (const auto& [offset, length] : plan->reads) EXPECT_EQ(offset, 0u);
}

// --- FAT values, on a real image ---------------------------------------------

class ChainTest : public DriveDeviceTest {
 protected:
  // Clusters on this image are 512 bytes, so chain.bin takes three, filled with 'a', 'b' and 'c',
  // and a byte read back tells which cluster it came from. ring.bin takes 2000, enough for a long
  // run and a long loop. The size checks stop a test whose image came out differently.
  void SetUp() override {
    m_image = std::make_unique<FatImage>(m_dir / "chain.img");
    std::string content(3 * 512, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i / 512);
    m_image->AddFiles("", {{"chain.bin", content}, {"ring.bin", std::string(2000 * 512, 'r')}});
    m_chain = m_image->Chain("chain.bin");
    ASSERT_EQ(m_chain.size(), 3u);
    m_ring = m_image->Chain("ring.bin");
    ASSERT_EQ(m_ring.size(), 2000u);
  }

  CDriveDevice* OpenImage() { return Open(VolumeSourceForPath(m_image->Path().string())); }

  TempDir m_dir;
  std::unique_ptr<FatImage> m_image;
  std::vector<std::uint32_t> m_chain;
  std::vector<std::uint32_t> m_ring;
};

TEST_F(ChainTest, FatValuesEndOrBreakTheWalk) {
  // The chain as written is a -> b -> c -> end. A patch on b breaks it in the middle, a patch on c
  // changes how it ends.
  const std::uint32_t a = m_chain[0], b = m_chain[1], c = m_chain[2];
  const std::uint32_t clusters = m_image->Geometry().ClusterCount();
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> patches;
    std::uint32_t size;
  };
  // Clusters are numbered from 2, so clusters + 1 is the last and clusters + 2 the first number
  // outside. With the top four bits masked off, 0xF0000000 | b is still a link to b and 0xFFFFFFFF
  // still an end mark.
  const Case cases[] = {
      {"as written", {}, 1536},
      {"end mark 0x0FFFFFF8", {{c, 0x0FFFFFF8}}, 1536},
      {"end mark 0x0FFFFFFE", {{c, 0x0FFFFFFE}}, 1536},
      {"reserved top bits ignored on a link", {{a, 0xF0000000 | b}}, 1536},
      {"reserved top bits ignored on the end", {{c, 0xFFFFFFFF}}, 1536},
      {"bad cluster", {{b, 0x0FFFFFF7}}, 0},
      {"value 1", {{b, 1}}, 0},
      {"past the last cluster", {{b, clusters + 2}}, 0},
      {"free entry", {{b, 0}}, 0},
      {"loop to the start", {{c, a}}, 0},
      {"cluster pointing at itself", {{b, b}}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> saved;
    for (auto [cluster, value] : k.patches) {
      // The old value is kept before it is overwritten, so that the next case starts from the
      // chain as it was written.
      saved.emplace_back(cluster, m_image->FatEntry(cluster));
      m_image->SetFatEntry(cluster, value);
    }
    CDriveDevice* device = OpenImage();
    ASSERT_NE(device, nullptr) << m_diag.Text();
    std::uint32_t size = 7;
    // Without a buffer a broken chain still returns true and shows itself by size 0. With a buffer
    // the same chain returns false, so a caller that asks for the size first has to look at the
    // size and not just at the result.
    EXPECT_TRUE(device->ReadClusterChain(a, nullptr, size));
    EXPECT_EQ(size, k.size);
    std::vector<std::uint8_t> buffer(1536);
    std::uint32_t filled = 1536;
    EXPECT_EQ(device->ReadClusterChain(a, buffer.data(), filled), k.size != 0);
    if (k.size != 0) {
      EXPECT_EQ(filled, 1536u);
      EXPECT_EQ(buffer[0], 'a');
      EXPECT_EQ(buffer[512], 'b');
      EXPECT_EQ(buffer[1535], 'c');
    }
    // Released before the entries are put back, so that the next case opens the image anew and
    // does not walk FAT entries the old device holds.
    CDriveDevice::ReleaseInstance();
    for (auto [cluster, value] : saved) m_image->SetFatEntry(cluster, value);
  }
}

TEST_F(ChainTest, LongLoopEndsAsBroken) {
  // The last cluster points back to the eleventh. The first cluster is not part of the loop, so
  // comparing links with the start of the chain would not find it.
  m_image->SetFatEntry(m_ring.back(), m_ring[10]);
  CDriveDevice* device = OpenImage();
  ASSERT_NE(device, nullptr);
  std::uint32_t size = 7;
  EXPECT_TRUE(device->ReadClusterChain(m_ring[0], nullptr, size));
  EXPECT_EQ(size, 0u);
  // Room for 4000 clusters, twice what the file has, so a full buffer cannot be what ends the walk
  // before the loop is met.
  std::vector<std::uint8_t> buffer(4000 * 512);
  std::uint32_t filled = static_cast<std::uint32_t>(buffer.size());
  EXPECT_FALSE(device->ReadClusterChain(m_ring[0], buffer.data(), filled));
  EXPECT_EQ(device->LastError(), kBrokenChain);
}

TEST_F(ChainTest, ReadNeverGoesPastTheBuffer) {
  CDriveDevice* device = OpenImage();
  ASSERT_NE(device, nullptr);
  // Two whole clusters fit: the third is not read.
  std::vector<std::uint8_t> two(1024);
  std::uint32_t filled = 1024;
  // Filling the buffer counts as success although the chain goes on; filled tells how much was
  // read.
  EXPECT_TRUE(device->ReadClusterChain(m_chain[0], two.data(), filled));
  EXPECT_EQ(filled, 1024u);
  EXPECT_EQ(two[1023], 'b');
  // No part of a cluster is read into a buffer that cannot take all of it.
  std::vector<std::uint8_t> odd(1000, 0xEE);
  filled = 1000;
  EXPECT_TRUE(device->ReadClusterChain(m_chain[0], odd.data(), filled));
  // 1000 bytes hold one whole cluster of 512. The remaining 488 keep their 0xEE.
  EXPECT_EQ(filled, 512u);
  EXPECT_EQ(odd[511], 'a');
  EXPECT_EQ(odd[512], 0xEE);
}

TEST_F(ChainTest, ContiguousRunIsReadInOneRequest) {
  auto plan = std::make_shared<ByteSourcePlan>();
  CDriveDevice* device = Open(FaultyVolume(plan, m_image->Path().string()));
  ASSERT_NE(device, nullptr);
  // Drops the reads of the opening. The single read expected below then also shows that the walk
  // needed no further piece of the FAT.
  plan->reads.clear();
  std::vector<std::uint8_t> buffer(2000 * 512);
  std::uint32_t filled = static_cast<std::uint32_t>(buffer.size());
  ASSERT_TRUE(device->ReadClusterChain(m_ring[0], buffer.data(), filled));
  EXPECT_EQ(filled, buffer.size());
  EXPECT_EQ(plan->reads.size(), 1u);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](auto b) { return b == 'r'; }));
}

TEST_F(ChainTest, FailedClusterReadReportsTheErrorCode) {
  auto plan = std::make_shared<ByteSourcePlan>();
  // 17 bytes into the second cluster, so the fault lies inside the data and not on a cluster
  // boundary.
  plan->failAt = m_image->Geometry().ClusterOffset(m_chain[1]) + 17;
  CDriveDevice* device = Open(FaultyVolume(plan, m_image->Path().string()));
  ASSERT_NE(device, nullptr);
  m_diag.Clear();
  std::vector<std::uint8_t> buffer(1536);
  std::uint32_t filled = 1536;
  EXPECT_FALSE(device->ReadClusterChain(m_chain[0], buffer.data(), filled));
  EXPECT_EQ(device->LastError(), kReadFault);
  EXPECT_EQ(m_diag.Text(), "Error reading from the device, Code: 0x" + Hex(kReadFault) + "\n");

  m_diag.Clear();
  // The plan is shared with the open source, so the change takes effect on its next read without
  // opening again.
  plan->failStatus = ReadStatus::SeekFailed;
  plan->failError = kSeekFault;
  EXPECT_FALSE(device->ReadCluster(buffer.data(), 512, m_chain[1]));
  // The message carries the sector number as ClusterToSector counts it, from the end of the
  // reserved sectors.
  const std::uint32_t sector = device->ClusterToSector(m_chain[1]);
  EXPECT_EQ(m_diag.Text(),
            "Failed accesing sector number " + std::to_string(sector) + " - SetPointer FAILED! 0x" + Hex(kSeekFault) + "\n");

  // Cluster numbers outside the volume are never read.
  plan->reads.clear();
  EXPECT_FALSE(device->ReadCluster(buffer.data(), 512, 0));
  // The last cluster is ClusterCount() + 1, so this is the first number past the end.
  EXPECT_FALSE(device->ReadCluster(buffer.data(), 512, device->ClusterCount() + 2));
  EXPECT_TRUE(plan->reads.empty());
}

// --- volumes that are refused --------------------------------------------------

struct Refusal {
  const char* what;
  // Applied to a newly made image, so each case carries its own damage and no other.
  std::function<void(FatImage&)> damage;
  const char* message;     // after "The volume cannot be read: "
  const char16_t* reason;  // the sentence for the user; its %1 is the message, or `name` when there is one
  const char16_t* name = nullptr;
};

class RefusalTest : public DriveDeviceTest {};

TEST_F(RefusalTest, BootSectorsThatAreNoSoundFatVolume) {
  TempDir dir;
  // The messages' numbers follow from the image: 32 reserved sectors and two FATs of 1009 end at
  // sector 2050, and 129,022 one-sector clusters make 131,072 in all. With the FAT size cut to 10,
  // the FATs end at 52, leaving 131,020 clusters whose entries need (131,020 + 2) * 4 = 524,088
  // bytes.
  const Refusal cases[] = {
      {"exFAT (legacy parameters zero)",
       [](FatImage& i) {
         i.WriteBytes(3, {'E', 'X', 'F', 'A', 'T', ' ', ' ', ' '});
         i.WriteBytes(11, std::vector<std::uint8_t>(53, 0));
       },
       "the volume is exFAT", kForeignVolume, u"exFAT"},
      {"NTFS", [](FatImage& i) { i.WriteBytes(3, {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '}); }, "the volume is NTFS",
       kForeignVolume, u"NTFS"},
      {"no boot signature", [](FatImage& i) { i.WriteLe16(510, 0); },
       "the boot signature (offset 510) is 0, not 0xAA55 (55 AA)", kNoFatVolume},
      {"sector size 1000", [](FatImage& i) { i.WriteLe16(11, 1000); },
       "the bytes per sector (offset 11) is 1000, not a power of two from 512 to 4096", kNoFatVolume},
      {"sector size 8192", [](FatImage& i) { i.WriteLe16(11, 8192); },
       "the bytes per sector (offset 11) is 8192, not a power of two from 512 to 4096", kNoFatVolume},
      {"sectors per cluster 3", [](FatImage& i) { i.WriteByte(13, 3); },
       "the sectors per cluster (offset 13) is 3, not a power of two from 1 to 128", kDamagedVolume},
      {"sectors per cluster 0", [](FatImage& i) { i.WriteByte(13, 0); },
       "the sectors per cluster (offset 13) is 0, not a power of two from 1 to 128", kDamagedVolume},
      {"no reserved sectors", [](FatImage& i) { i.WriteLe16(14, 0); },
       "the reserved sector count (offset 14) is 0, not at least 1", kDamagedVolume},
      {"three FATs", [](FatImage& i) { i.WriteByte(16, 3); }, "the number of FATs (offset 16) is 3, not 1 or 2",
       kDamagedVolume},
      {"no FAT", [](FatImage& i) { i.WriteByte(16, 0); }, "the number of FATs (offset 16) is 0, not 1 or 2",
       kDamagedVolume},
      {"root entries on FAT32", [](FatImage& i) { i.WriteLe16(17, 512); },
       "the root entry count (offset 17) is 512, not 0 as on FAT32 (the 16-bit FAT size at offset 22 is 0)",
       kDamagedVolume},
      {"no sector count", [](FatImage& i) { i.WriteLe32(32, 0); },
       "the 16-bit sector count (offset 19) and the 32-bit sector count (offset 32) are both 0",
       kDamagedVolume},
      {"FAT size zero", [](FatImage& i) { i.WriteLe32(36, 0); },
       "the 16-bit FAT size (offset 22) and the 32-bit FAT size (offset 36) are both 0", kDamagedVolume},
      {"FATs past the end of the volume", [](FatImage& i) { i.WriteLe32(32, 500); },
       "the FATs end at sector 2050, past the volume's 500 sectors (offset 32)", kDamagedVolume},
      {"too few clusters for the FAT32 form", [](FatImage& i) { i.WriteLe32(32, 2050 + 1000); },
       "the 16-bit FAT size (offset 22) is 0, but 1000 clusters make a FAT12 volume, which keeps its FAT size there",
       kDamagedVolume},
      {"a 16-bit FAT size without root entries", [](FatImage& i) { i.WriteLe16(22, 1009); },
       "the root entry count (offset 17) is 0, but FAT12 and FAT16 (a 16-bit FAT size at offset 22) need a root "
       "region",
       kDamagedVolume},
      {"a 16-bit FAT size on FAT32",
       [](FatImage& i) {
         // Both fields are needed to reach this check: with the 16-bit FAT size alone, the volume
         // is refused for its missing root entries, as in the case above. 512 root entries of 32
         // bytes take 32 sectors, which leaves 129,022 - 32 = 128,990 clusters.
         i.WriteLe16(22, 1009);
         i.WriteLe16(17, 512);
       },
       "the 16-bit FAT size (offset 22) is 1009, but 128990 clusters make a FAT32 volume, which keeps it at offset 36",
       kDamagedVolume},
      {"FAT too small for the clusters", [](FatImage& i) { i.WriteLe32(36, 10); },
       "the 32-bit FAT size (offset 36) is 10 sectors, fewer than the 524088 bytes that the entries of 131020 "
       "clusters take on FAT32",
       kDamagedVolume},
      {"root cluster 1", [](FatImage& i) { i.WriteLe32(44, 1); },
       "the root folder's cluster (offset 44) is 1, outside clusters 2 to 129023", kDamagedVolume},
      {"root cluster past the end", [](FatImage& i) { i.WriteLe32(44, 129024); },
       "the root folder's cluster (offset 44) is 129024, outside clusters 2 to 129023", kDamagedVolume},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.what);
    FatImage img(dir / "refused.img");
    ASSERT_EQ(img.Geometry().sectorsPerFat, 1009u);  // the numbers in the messages rely on it
    ASSERT_EQ(img.Geometry().ClusterCount(), 129022u);
    r.damage(img);
    DriveTable drives;
    drives.Add(u'E', DriveInfo{{}, img.Path().string(), SourceKind::ImageFile, DriveType::Removable, {}});
    m_diag.Clear();
    MemoryListCtrl list;
    {
      CFilesTable table(u"E", drives);
      // The refusal is provoked through the table, the way a list is filled, so the case also
      // covers that the list stays empty.
      table.FillAdfList(list);
      const std::u16string message = Utf8ToWide(r.message);
      // For a foreign volume the user's sentence names just the file system, such as exFAT, while
      // the diagnostic line keeps the whole message, "the volume is exFAT".
      const std::u16string reason =
          FormatText(std::u16string_view(r.reason), {r.name != nullptr ? std::u16string(r.name) : message});
      EXPECT_EQ(CDriveDevice::LastRefusal(), reason);
      EXPECT_EQ(CDriveDevice::LastOpenFailure(), WideToUtf8(reason));
    }
    EXPECT_NE(m_diag.Text().find(std::string("The volume cannot be read: ") + r.message + "\n"), std::string::npos)
        << m_diag.Text();
    // The refusal has said why: no "The device is not ready.." after it.
    EXPECT_EQ(m_diag.Text().find("not ready"), std::string::npos) << m_diag.Text();
    EXPECT_EQ(list.GetItemCount(), 0);
  }
}

TEST_F(RefusalTest, GarbageIsRefusedWithoutReadingOutside) {
  TempDir dir;
  // A fixed seed gives the same bytes on every run, so the round number in a failure is enough to
  // repeat it.
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    FatImage img(dir / "garbage.img");
    std::vector<std::uint8_t> bytes(512);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    bytes[11] = 0x00;  // keep a sound sector size half of the time, so the later checks run too
    // Odd rounds get 0x0200 = 512 as the sector size; even rounds keep the random high byte.
    bytes[12] = (round % 2) ? 0x02 : bytes[12];
    img.WriteBytes(0, bytes);
    m_diag.Clear();
    // No release is needed between rounds: a refused volume leaves no device open, so the next
    // Open uses its own source.
    EXPECT_EQ(Open(VolumeSourceForPath(img.Path().string())), nullptr) << "round " << round;
    EXPECT_NE(m_diag.Text().find("The volume cannot be read: "), std::string::npos) << m_diag.Text();
    EXPECT_FALSE(CDriveDevice::LastRefusal().empty());
  }
}

// --- opening, flushing, failures --------------------------------------------------

class OpeningTest : public DriveDeviceTest {
 protected:
  void SetUp() override { m_image = std::make_unique<FatImage>(m_dir / "open.img"); }
  // Without a mountRoot there is no flush and no line about one, so the diagnostics start with the
  // opening itself.
  VolumeSource Faulty(std::shared_ptr<ByteSourcePlan> plan, std::filesystem::path mountRoot = {}) {
    return FaultyVolume(std::move(plan), m_image->Path().string(), std::move(mountRoot));
  }
  TempDir m_dir;
  std::unique_ptr<FatImage> m_image;
};

TEST_F(OpeningTest, OneDeviceUntilReleased) {
  auto plan = std::make_shared<ByteSourcePlan>();
  CDriveDevice* first = Open(Faulty(plan));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CDriveDevice::GetInstance(), first);
  EXPECT_EQ(plan->opens, 1);
  // A new letter does not touch the open device.
  CDriveDevice::SetDriveLetter(u"F", VolumeSource{});
  // The name set meanwhile is not looked at while a device is open.
  EXPECT_EQ(CDriveDevice::GetInstance(), first);
  EXPECT_EQ(plan->liveSources, 1);
  CDriveDevice::ReleaseInstance();
  EXPECT_EQ(plan->liveSources, 0);
  // The letter went with the device.
  m_diag.Clear();
  // The empty brackets in the message show that the letter was cleared, so opening again needs a
  // new SetDriveLetter.
  EXPECT_EQ(CDriveDevice::GetInstance(), nullptr);
  EXPECT_EQ(m_diag.Text(), "Error opening connection to drive [:]\n");
}

TEST_F(OpeningTest, AThreadScopeHasADeviceOfItsOwnAndClosesItAtItsEnd) {
  auto outer = std::make_shared<ByteSourcePlan>();
  CDriveDevice* first = Open(Faulty(outer));
  ASSERT_NE(first, nullptr);
  auto inner = std::make_shared<ByteSourcePlan>();
  // A load's thread: its scope opens a device of its own and closes it at
  // the scope's end, on that thread; the other thread's device is untouched.
  std::thread([&] {
    // Made before Open, so that the device opened below belongs to this scope and is closed with
    // it.
    const CDriveDevice::ThreadScope scope;
    CDriveDevice* own = Open(Faulty(inner));
    EXPECT_NE(own, nullptr);
    EXPECT_NE(own, first);
    EXPECT_EQ(inner->liveSources, 1);
    {
      const CDriveDevice::ThreadScope nested;
      EXPECT_EQ(CDriveDevice::GetInstance(), nullptr);  // no drive named in the nested scope
    }
    // The end of the nested scope gives back the device of the scope around it, still open.
    EXPECT_EQ(CDriveDevice::GetInstance(), own);
  }).join();
  // The checks on the inner plan wait for the join, after which the thread no longer changes it.
  // One opening in total shows that the nested scope neither opened the source nor made the outer
  // scope open it again.
  EXPECT_EQ(inner->opens, 1);
  EXPECT_EQ(inner->liveSources, 0);
  EXPECT_EQ(CDriveDevice::GetInstance(), first);
  EXPECT_EQ(outer->liveSources, 1);
}

TEST_F(OpeningTest, FailedOpeningIsTriedAgain) {
  auto plan = std::make_shared<ByteSourcePlan>();
  plan->failOpens = 1;
  EXPECT_EQ(Open(Faulty(plan)), nullptr);
  EXPECT_EQ(m_diag.Text(), "Error opening connection to drive [E:]\n");
  EXPECT_EQ(CDriveDevice::LastOpenFailure(), "Error Creating accessing the volume");
  // The letter and source survive a failed opening, so GetInstance can try again without a new
  // SetDriveLetter.
  EXPECT_NE(CDriveDevice::GetInstance(), nullptr);
  // The count takes in just the opening that succeeded, not the one that failed.
  EXPECT_EQ(plan->opens, 1);
  // A successful opening clears the text of the failure before it.
  EXPECT_EQ(CDriveDevice::LastOpenFailure(), "");
}

TEST_F(OpeningTest, MountedVolumeIsFlushedFirst) {
  TempDir mounted;
  EXPECT_NE(Open(Faulty(std::make_shared<ByteSourcePlan>(), mounted.Path())), nullptr);
  EXPECT_TRUE(m_diag.Text().starts_with("Flushing the mounted file system...Done!\n")) << m_diag.Text();
}

TEST_F(OpeningTest, FailedFlushClosesTheSource) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows flushes no mount folder: it locks and dismounts a volume handle (tests/windows)";
#endif
  TempDir mounted;
  auto plan = std::make_shared<ByteSourcePlan>();
  // The folder "gone" is not created, so the flush fails with error 2, no such file or directory,
  // and no device comes of it.
  EXPECT_EQ(Open(Faulty(plan, mounted / "gone")), nullptr);
  EXPECT_EQ(m_diag.Text(), "Flushing the mounted file system...Error flushing the mounted file system (Error=0x2)\n");
  EXPECT_EQ(CDriveDevice::LastOpenFailure(), "Error locking/dismounting the device");
  EXPECT_EQ(plan->liveSources, 0);  // closed again
}

TEST_F(OpeningTest, FailuresWhileReadingTheVolumeInformation) {
  const std::uint64_t fat = m_image->Geometry().FatOffset();
  struct Case {
    const char* what;
    std::function<void(ByteSourcePlan&)> plan;
    std::string tail;  // the diagnostics after the flush
  };
  // In the order of the opening: sector size, boot sector, first piece of the FAT. A FAT that
  // cannot be reached is reported as sector 0 because the number counts from the start of the FAT.
  // "DONE!" ends that step even when its read failed, so it is no sign of success.
  const Case cases[] = {
      {"sector size query fails", [](ByteSourcePlan& p) { p.sectorSizeError = kReadFault; },
       "Error querying the sector size (Error=0x" + Hex(kReadFault) + ")\n"},
      {"boot sector cannot be reached",
       [](ByteSourcePlan& p) {
         p.failAt = 0;
         p.failStatus = ReadStatus::SeekFailed;
         p.failError = kSeekFault;
       },
       "Sector size is 512 bytes\nBoot sector size = 90 Bytes\nSetPointer FAILED! 0x" + Hex(kSeekFault) + "\n"},
      {"boot sector read fails", [](ByteSourcePlan& p) { p.failAt = 0; },
       "Sector size is 512 bytes\nBoot sector size = 90 Bytes\nError reading from the file 0x" + Hex(kReadFault) + "\n"},
      {"FAT cannot be reached",
       [fat](ByteSourcePlan& p) {
         p.failAt = fat;
         p.failStatus = ReadStatus::SeekFailed;
         p.failError = kSeekFault;
       },
       "Sector size is 512 bytes\nBoot sector size = 90 Bytes\n"
       "Reading FATs Data...Failed accesing sector number 0 - SetPointer FAILED! 0x" + Hex(kSeekFault) + "\nDONE!\n"},
      {"FAT read comes up short", [fat](ByteSourcePlan& p) { p.shortAt = fat + 1000; },
       "Sector size is 512 bytes\nBoot sector size = 90 Bytes\n"
       "Reading FATs Data...Error reading from the device, Code: 0x" + Hex(kEndOfData) + "\nDONE!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = std::make_shared<ByteSourcePlan>();
    c.plan(*plan);
    m_diag.Clear();
    EXPECT_EQ(Open(Faulty(plan)), nullptr);
    EXPECT_EQ(m_diag.Text(), c.tail);
    // The same text for each of these faults; which step failed can be told from the diagnostics
    // alone.
    EXPECT_EQ(CDriveDevice::LastOpenFailure(), "Error reading the volume information");
    EXPECT_EQ(plan->liveSources, 0);
  }
}

TEST_F(OpeningTest, TruncatedImageFailsBeforeReadingTheFat) {
  // 20 KiB keeps the boot sector and the first 4096 bytes of the FAT, which starts at 16,384, so
  // the opening gets as far as the FAT and finds it cut off.
  std::filesystem::resize_file(m_image->Path(), 20 * 1024);
  auto plan = std::make_shared<ByteSourcePlan>();
  EXPECT_EQ(Open(Faulty(plan)), nullptr);
  EXPECT_TRUE(m_diag.Text().ends_with("Reading FATs Data...Error reading from the device, Code: 0x" + Hex(kEndOfData) +
                                      "\nDONE!\n"))
      << m_diag.Text();
  // No request is longer than one sector, so the 24,576-byte first piece was not asked for: the
  // missing data is noticed before the read.
  for (const auto& [offset, length] : plan->reads) EXPECT_LE(length, 512u);
}

}  // namespace
}  // namespace flopdex::test
