/*
 * Fills an image in a fixed order and pairs it with a handwritten list of the rows expected from
 * it. Folders come first, then files, attributes and deletions; only then are the first clusters
 * looked up, so the list holds what the finished image reports. Names, paths and order are
 * literals, so a change to the files added usually needs a matching change in `rows`.
 */
#include "SampleStick.h"

#include <cstdio>

namespace flopdex::test {
namespace {

FatImage::Options LabelledOptions() {
  FatImage::Options options;
  options.label = kSampleLabel;
  return options;
}

}  // namespace

std::vector<ExpectedAdfRow> BuildSampleStick(FatImage& img) {
  // Folders first, so that each folder's subfolder records come before its files.
  img.MakeDirs({"Games", "Games/RPG", "Games/RPG/Deep", "Games/RPG/Deep/Deeper", "Games/RPG/Deep/Deeper/Deepest",
                "Demos", "old.adf", "Disks.Adf", "Trash", "Trash/Gone"});
  img.AddFiles("Games/RPG/Deep/Deeper/Deepest", {{"bottom.adf", "b"}});
  // The literal is split after \x9C because a hex escape takes every hex digit that follows, and
  // the b and e of "ber" are hex digits. "Thirteen.adf!" has no row below, as its extension is not
  // .adf.
  img.AddFiles("Games/RPG", {{"\xC3\x9C" "ber Spiel.adf", "u"},  // Über
                             {"Long Name With Many Characters Over Four Pieces.adf", "l"},
                             {"Thirteen.adf!", "t"},
                             {"ABCDEFGHI.adf", "13 characters, one full piece"},
                             {"\xE6\x97\xA5\xE6\x9C\xAC.adf", "j"}});  // 日本
  // The last four names only resemble .adf files and must give no rows.
  img.AddFiles("Games", {{"Quiet Harbour.adf", "q"},
                         {"GAME.ADF", "g"},
                         {"lower.adf", "lower case 8.3 name"},
                         {"notes.txt", "n"},
                         {"game.adf.bak", "k"},
                         {"gameadf", "a"},
                         {"game.ad", "d"}});
  img.AddFiles("Demos", {{"Game.Adf", "mixed"}, {"empty.adf", ""}, {"Big Demo.adf", std::string(5000, 'B')}});
  // These two folders are themselves named like disk images: the rows below list the files in
  // them, but not the folders.
  img.AddFiles("old.adf", {{"inside.adf", "i"}});
  img.AddFiles("Disks.Adf", {{"X.ADF", "x"}});
  img.AddFiles("Trash", {{"deleted.adf", "gone"}, {"Old Long Name.adf", "o"}, {"keep.txt", "k"}});
  img.AddFiles("Trash/Gone", {{"g.adf", "g"}});
  img.AddFiles("", {{"Hidden.adf", "h"},
                    {"ReadOnly.ADF", "r"},
                    {"X.ADF", "x"},
                    {"deleted2.adf", "d"},
                    {"lower.adf", "same name, other folder"},
                    {".adf", "only the extension"}});
  // Hidden, system and read-only files still have rows below; the attributes must not drop them
  // from the list.
  img.SetAttributes("Hidden.adf", {"+h", "+s"});
  img.SetAttributes("ReadOnly.ADF", {"+r"});
  // Deleting comes after every file is added, so no later file can take over the freed directory
  // records and clusters. Trash itself stays, but keep.txt gives no row.
  img.Delete({"Trash/deleted.adf", "Trash/Old Long Name.adf", "deleted2.adf"});
  img.DeleteTree("Trash/Gone");

  // Depth first, each folder's subfolders (in record order) before its own
  // files; the root's own files last. Folder names in paths are their long
  // names, else the 8.3 name; mtools stores 8.3 names typed in lower case
  // (bottom.adf, old.adf) as short records with the lower-case flags, and
  // they read back in lower case, as Linux and Windows show them.
  std::vector<ExpectedAdfRow> rows = {
      {"", "bottom.adf", "ROOT\\Games\\RPG\\Deep\\Deeper\\Deepest\\", "Games/RPG/Deep/Deeper/Deepest/bottom.adf"},
      {"", "\xC3\x9C" "ber Spiel.adf", "ROOT\\Games\\RPG\\", "Games/RPG/\xC3\x9C" "ber Spiel.adf"},
      {"", "Long Name With Many Characters Over Four Pieces.adf", "ROOT\\Games\\RPG\\",
       "Games/RPG/Long Name With Many Characters Over Four Pieces.adf"},
      {"", "ABCDEFGHI.adf", "ROOT\\Games\\RPG\\", "Games/RPG/ABCDEFGHI.adf"},
      {"", "\xE6\x97\xA5\xE6\x9C\xAC.adf", "ROOT\\Games\\RPG\\", "Games/RPG/\xE6\x97\xA5\xE6\x9C\xAC.adf"},
      {"", "Quiet Harbour.adf", "ROOT\\Games\\", "Games/Quiet Harbour.adf"},
      {"", "GAME.ADF", "ROOT\\Games\\", "Games/GAME.ADF"},
      {"", "lower.adf", "ROOT\\Games\\", "Games/lower.adf"},
      {"", "Game.Adf", "ROOT\\Demos\\", "Demos/Game.Adf"},
      {"", "empty.adf", "ROOT\\Demos\\", "Demos/empty.adf"},
      {"", "Big Demo.adf", "ROOT\\Demos\\", "Demos/Big Demo.adf"},
      {"", "inside.adf", "ROOT\\old.adf\\", "old.adf/inside.adf"},
      {"", "X.ADF", "ROOT\\Disks.Adf\\", "Disks.Adf/X.ADF"},
      {"", "Hidden.adf", "ROOT\\", "Hidden.adf"},
      {"", "ReadOnly.ADF", "ROOT\\", "ReadOnly.ADF"},
      {"", "X.ADF", "ROOT\\", "X.ADF"},
      {"", "lower.adf", "ROOT\\", "lower.adf"},
      {"", ".adf", "ROOT\\", ".adf"},
  };
  // The number and cluster follow from the row's place and dosPath, so a row can be inserted
  // without renumbering: i = 0 gives "001" and i = 17 gives "018". Three digits are a minimum
  // width, not a limit.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    char index[24];
    std::snprintf(index, sizeof index, "%03zu", i + 1);
    rows[i].index = index;
    rows[i].cluster = img.FirstCluster(rows[i].dosPath);
  }
  return rows;
}

// The image must be formatted with the label before it is filled, so it is made in the initializer
// list and `rows` is assigned in the body.
SampleStick::SampleStick(const std::filesystem::path& path) : image(path, LabelledOptions()) {
  rows = BuildSampleStick(image);
}

}  // namespace flopdex::test
