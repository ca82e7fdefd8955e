// Directory records: the four record tests, short and long names, first cluster.
// Records are built byte by byte here; the tree tests read the same kinds of
// record as mkfs.fat and mtools write them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/Text.h"
#include "volume/Entry.h"

namespace flopdex {
namespace {

DirRecord Short(const char (&name11)[12], std::uint8_t attribute) {
  DirRecord r{};
  std::memcpy(r.data(), name11, 11);
  r[11] = attribute;
  return r;
}

// A long-name piece with its order byte and 13 units taken from `units`
// (shorter texts end with a zero unit, then 0xFFFF filler).
DirRecord Piece(std::uint8_t order, std::u16string units) {
  static constexpr std::size_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  DirRecord r{};
  r[0] = order;
  r[11] = 0x0F;
  if (units.size() < 13) units.push_back(u'\0');
  while (units.size() < 13) units.push_back(u'\xFFFF');
  for (std::size_t k = 0; k < 13; ++k) {
    r[kOffsets[k]] = static_cast<std::uint8_t>(units[k] & 0xFF);
    r[kOffsets[k] + 1] = static_cast<std::uint8_t>(units[k] >> 8);
  }
  return r;
}

struct RecordCase {
  const char* what;
  std::uint8_t byte0;
  std::uint8_t attribute;
  bool deleted, folder, longName, special;
};

TEST(RecordTests, ClassifyByByteZeroAndAttribute) {
  const RecordCase cases[] = {
      {"file", 'G', 0x20, false, false, false, false},
      {"folder", 'G', 0x10, false, true, false, false},
      {"long-name piece 0x0F", 0x41, 0x0F, false, false, true, false},
      {"long-name piece 0x4F", 0x41, 0x4F, false, false, true, false},
      {"0x1F counts as folder", 'G', 0x1F, false, true, false, false},
      {"0x3F counts as folder", 'G', 0x3F, false, true, false, false},
      {"volume label", 'L', 0x08, false, false, false, true},
      {"volume label with archive bit", 'L', 0x28, false, false, false, true},
      {"label and folder bits: a folder", 'L', 0x18, false, true, false, false},
      {"dot entry", '.', 0x10, false, true, false, true},
      {"deleted label is not special", 0xE5, 0x08, true, false, false, false},
      {"deleted dot-like folder", 0xE5, 0x10, true, true, false, false},
      {"deleted long-name piece", 0xE5, 0x0F, true, false, true, false},
      {"dot without folder bit", '.', 0x20, false, false, false, false},
  };
  for (const auto& c : cases) {
    DirRecord r{};
    r[0] = c.byte0;
    r[11] = c.attribute;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsDeletedRecord(r), c.deleted);
    EXPECT_EQ(IsFolderRecord(r), c.folder);
    EXPECT_EQ(IsLongNameRecord(r), c.longName);
    EXPECT_EQ(IsSpecialRecord(r), c.special);
  }
}

TEST(ShortName, BaseAndExtensionEndAtSpaceOrZero) {
  struct Case {
    const char name11[12];
    std::uint8_t attribute;
    std::u16string expected;
  };
  const Case cases[] = {
      {"GAME    ADF", 0x20, u"GAME.ADF"},
      {"GAMES      ", 0x10, u"GAMES"},
      {"README     ", 0x20, u"README."},     // the point stays without extension
      {"MY FILE AD ", 0x20, u"MY.AD"},       // a space inside a part ends it
      {"OLD     ADF", 0x10, u"OLD.ADF"},     // a folder with an extension keeps it
      {"DISKS   V2 ", 0x10, u"DISKS.V2"},
      {"lower   adf", 0x20, u"lower.adf"},   // stored case, no flags applied
      {"A\0B     C\0D", 0x20, u"A.C"},       // a zero byte ends a part too
      {".          ", 0x10, u"."},
      {"..         ", 0x10, u".."},
      {"FULLNAMEEXT", 0x20, u"FULLNAME.EXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name11, 11));
    CFileEntry entry(Short(c.name11, c.attribute), {});
    EXPECT_EQ(entry.GetShortName(), c.expected);
  }
}

TEST(ShortName, CaseFlagsOfByte12LowerTheBaseOrTheExtension) {
  struct Case {
    const char name11[12];
    std::uint8_t attribute;
    std::uint8_t flags;
    std::u16string expected;
  };
  const Case cases[] = {
      {"TINY    ADF", 0x20, 0x18, u"tiny.adf"},
      {"TINY    ADF", 0x20, 0x08, u"tiny.ADF"},
      {"TINY    ADF", 0x20, 0x10, u"TINY.adf"},
      {"TINY    ADF", 0x20, 0x00, u"TINY.ADF"},
      {"OLD     ADF", 0x10, 0x18, u"old.adf"},  // a folder
      {"README     ", 0x20, 0x18, u"readme."},
      {"A-1_\xC4   ADF", 0x20, 0x18, u"a-1_\u00C4.adf"},  // A-Z only are folded
      {"TINY    ADF", 0x20, 0xE7, u"TINY.ADF"},  // other bits of byte 12 change nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name11, 11) + " flags " + std::to_string(c.flags));
    DirRecord r = Short(c.name11, c.attribute);
    r[12] = c.flags;
    EXPECT_EQ(CFileEntry(r, {}).GetShortName(), c.expected);
  }
}

TEST(ShortName, EightBitBytesAreWidenedAndByteZeroKept) {
  DirRecord r = Short("xAME    ADF", 0x20);
  r[0] = 0xE5;  // deleted mark, widened like any other byte
  EXPECT_EQ(CFileEntry(r, {}).GetShortName(), u"\u00E5AME.ADF");
  r[0] = 0x05;  // not turned into 0xE5
  EXPECT_EQ(CFileEntry(r, {}).GetShortName(), u"\u0005AME.ADF");
  r[0] = 0x80;  // Windows-1252
  EXPECT_EQ(CFileEntry(r, {}).GetShortName(), u"\u20ACAME.ADF");
}

TEST(LongName, PiecesInOnDiskOrderGiveTheNameBackwards) {
  // "Quiet Harbour.adf": the first piece on disk (0x42) holds the end.
  std::vector<DirRecord> pieces = {Piece(0x42, u".adf"), Piece(0x01, u"Quiet Harbour")};
  CFileEntry entry(Short("QUIETH~1ADF", 0x20), std::move(pieces));
  EXPECT_EQ(entry.GetLongName(), u"Quiet Harbour.adf");
  EXPECT_EQ(entry.GetName(), u"Quiet Harbour.adf");
  EXPECT_EQ(entry.GetShortName(), u"QUIETH~1.ADF");
  EXPECT_EQ(entry.GetRecordsSize(), 96u);
  EXPECT_EQ(entry.PieceCount(), 2);
}

TEST(LongName, ThirteenUnitsFillAPieceWithoutZero) {
  CFileEntry entry(Short("THIRTE~1ADF", 0x20), {Piece(0x41, u"Thirteen.adf!")});
  EXPECT_EQ(entry.GetLongName(), u"Thirteen.adf!");
}

TEST(LongName, UnitsAreCopiedUnchanged) {
  // A surrogate pair and a unit beyond Latin-1 keep their values.
  const std::u16string name = u"\u00DCber \U0001F3AE.adf";
  CFileEntry entry(Short("BER~1   ADF", 0x20), {Piece(0x41, name)});
  EXPECT_EQ(entry.GetLongName(), name);
}

TEST(LongName, NoPiecesGiveNoLongName) {
  CFileEntry entry(Short("GAME    ADF", 0x20), {});
  EXPECT_FALSE(entry.GetLongName().has_value());
  EXPECT_EQ(entry.GetName(), u"GAME.ADF");
  EXPECT_EQ(entry.GetRecordsSize(), 32u);
}

TEST(LongName, ZeroPiecesFromAShortRunStayZero) {
  // A run cut short by the end of the folder data: unfilled places are zero,
  // so the name is what the filled pieces hold up to the first zero unit.
  std::vector<DirRecord> pieces = {Piece(0x43, u"end.adf"), DirRecord{}, DirRecord{}};
  CFileEntry entry(Short("X       ADF", 0x20), std::move(pieces));
  EXPECT_EQ(entry.GetLongName(), u"");
  EXPECT_EQ(entry.GetName(), u"");
  EXPECT_EQ(entry.GetRecordsSize(), 128u);
}

// A file's entry tests its name's extension from its last units, taken
// without building the name: they must be the name's own, wherever it ends.
TEST(NameTail, TheLastUnitsOfTheNameGetNameGives) {
  const std::u16string names[] = {u"a", u"ab.adf", u"Twelve c.adf", u"Thirteen.adf!", u"Fourteen..adf",
                                  u"Quiet Harbour.adf", u"Quiet Harbour (1987)(Disk 1 of 3).adf"};
  for (const std::u16string& name : names) {
    // Pieces of 13 units, on disk from the last one (marked 0x40) to the first.
    std::vector<DirRecord> pieces;
    const std::size_t count = (name.size() + 12) / 13;
    for (std::size_t i = count; i-- > 0;) {
      pieces.push_back(Piece(static_cast<std::uint8_t>((i + 1) | (i + 1 == count ? 0x40 : 0)), name.substr(i * 13, 13)));
    }
    CFileEntry entry(Short("X       ADF", 0x20), std::move(pieces));
    ASSERT_EQ(entry.GetName(), name);
    std::array<char16_t, 4> tail{};
    const std::size_t n = entry.NameTail(tail);
    EXPECT_EQ(std::u16string(tail.data(), n), name.substr(name.size() - std::min<std::size_t>(name.size(), 4)))
        << WideToUtf8(name);
    EXPECT_EQ(entry.HasAdfName(), HasAdfExtension(name)) << WideToUtf8(name);
  }
  std::array<char16_t, 4> tail{};
  CFileEntry cut(Short("X       ADF", 0x20), {Piece(0x43, u"end.adf"), DirRecord{}, DirRecord{}});
  EXPECT_EQ(cut.NameTail(tail), 0u);  // the name is empty: a zero unit comes first
  EXPECT_FALSE(cut.HasAdfName());  // though its 8.3 name ends in ADF
  CFileEntry shortName(Short("GAME    ADF", 0x20), {});
  ASSERT_EQ(shortName.NameTail(tail), 4u);
  EXPECT_EQ(std::u16string(tail.data(), 4), u".ADF");
  EXPECT_TRUE(shortName.HasAdfName());
}

TEST(FirstCluster, HighHalfFromBytes20And21LowFrom26And27) {
  DirRecord r = Short("GAME    ADF", 0x20);
  r[20] = 0x01;
  r[21] = 0x00;
  r[26] = 0x34;
  r[27] = 0x12;
  EXPECT_EQ(CFileEntry(r, {}).GetFirstCluster(), 0x00011234u);
  r[21] = 0xF0;  // reserved top bits are not masked off
  EXPECT_EQ(CFileEntry(r, {}).GetFirstCluster(), 0xF0011234u);
  // FAT12 and FAT16 keep something else in bytes 20-21.
  CFileEntry small(r, {});
  small.SetLowClusterHalfOnly(true);
  EXPECT_EQ(small.GetFirstCluster(), 0x1234u);
}

TEST(SpecialEntry, KeepsTheRecordWithoutPieces) {
  CSpecialEntry label(Short("MYLABEL    ", 0x08));
  EXPECT_EQ(label.PieceCount(), 0);
  EXPECT_EQ(label.GetName(), u"MYLABEL.");
  EXPECT_FALSE(label.IsDeleted());
}

TEST(Entry, DestroyedThroughTheBaseClass) {
  // The deleted-entries list holds files and folders as CEntry; ASan checks
  // that the whole object and its pieces go.
  std::unique_ptr<CEntry> entry =
      std::make_unique<CFileEntry>(Short("\xE5OLD    ADF", 0x20), std::vector<DirRecord>{Piece(0x41, u"old.adf")});
  EXPECT_TRUE(entry->IsDeleted());
  EXPECT_EQ(entry->GetName(), u"old.adf");
}

}  // namespace
}  // namespace flopdex
