#pragma once
// The fuzzed entry points. Each takes arbitrary bytes, drives the program's own
// code with them exactly as a load does, and checks what must hold whatever the
// bytes were; a broken rule aborts with its reason. The same functions serve
// the libFuzzer targets (clang, fuzz/) and the regression replay in the test
// suite (tests/reliability), so an input found by the fuzzer is checked the
// same way in both builds.
//
// Input formats (docs/RELIABILITY.md shows them with examples):
//
//  Volume: a FAT12, FAT16 or FAT32 volume cut small.
//    bytes 0-511   the boot sector (byte 0 of the volume)
//    bytes 512-513 n, little-endian: the number of FAT bytes that follow
//    n bytes       the start of the first FAT (at reserved sectors x sector size)
//    the rest      what follows the FATs: on FAT12/16 (a 16-bit FAT size at
//                  offset 22) the root region, then cluster 2 on; on FAT32
//                  cluster 2 on
//  Every other byte of the volume reads as zero. The volume ends after the
//  last of these pieces (at most kMaxVolumeBytes); reads past it fail with EIO.
//
//  Folder: the data of the root folder of a sound FAT32 volume with 512-byte
//  clusters: cluster 2 on, the root's chain long enough for all the bytes.
//  Every other cluster is a one-cluster chain, so a subfolder record that
//  points anywhere is loaded.
//
//  Slot list: byte 0 even = SELECTOR.ADF, odd = HXCSDFE.CFG; the rest is the
//  text of a list as flopdex-cli apply reads it, applied to a fixed table on a
//  fixed stick of a few files with awkward names.
//
//  Slot file: byte 0 even = HXCSDFE.CFG, the bytes are the file; odd =
//  SELECTOR.ADF, the bytes are the file from its table's base (byte 168960) on,
//  after zeros. Either way the header lies at byte 22 and the records at byte
//  1152 of the input. Bytes 0-21 are never read by the program.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "volume/ByteSource.h"

namespace flopdex::fuzz {

// The largest volume the volume format makes: it bounds what the device can
// read (the FAT among it) for one input.
inline constexpr std::uint64_t kMaxVolumeBytes = 8ull << 20;

// A read-only volume made of byte pieces at given offsets, zeros elsewhere.
class SparseVolume final : public IByteSource {
 public:
  struct Piece {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  // Later pieces cover earlier ones where they overlap.
  SparseVolume(std::vector<Piece> pieces, std::uint64_t size);

  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override;
  std::optional<std::uint64_t> Size() const override { return m_size; }

  std::uint64_t BytesRead() const { return m_bytesRead; }
  std::uint64_t Reads() const { return m_reads; }

 private:
  std::vector<Piece> m_pieces;
  std::uint64_t m_size;
  std::uint64_t m_bytesRead = 0;
  std::uint64_t m_reads = 0;
};

// The volume an input of the volume format describes.
std::unique_ptr<SparseVolume> VolumeFromInput(const std::uint8_t* data, std::size_t size);
// The volume around the root-folder data of the folder format.
std::unique_ptr<SparseVolume> VolumeAroundFolder(const std::uint8_t* data, std::size_t size);

// Loads the volume through CFilesTable::FillAdfList and checks the ADF rows.
void FuzzVolume(const std::uint8_t* data, std::size_t size);
void FuzzFolder(const std::uint8_t* data, std::size_t size);
// Loads the slot file through FillList, saves the rows back into a copy and
// checks that the save changes nothing but the header and the records and
// that the rows survive the round trip.
void FuzzSlotFile(const std::uint8_t* data, std::size_t size);
// Parses a slot list and builds its rows; checks that refusals name a line of
// the list and are safe to print, that a list that builds stays within the
// table's limits, and that the export of the built rows applies back to the
// very same rows and last-used entry.
void FuzzSlotList(const std::uint8_t* data, std::size_t size);

}  // namespace flopdex::fuzz
