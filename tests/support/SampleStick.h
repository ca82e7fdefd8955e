#pragma once
// A flash drive as users fill it, made with mkfs.fat and mtools: a volume
// label, long names of one to four pieces (non-ASCII ones too), 8.3 names
// stored in lower case, mixed-case .adf names, names that only look like
// .adf, deep folders, folders whose names end in .adf, an empty .adf, a
// multi-cluster one, hidden / system / read-only files, deleted files and a
// deleted folder, two files of the same name in different folders.
//
// BuildSampleStick fills an empty image and returns the ADF-list rows it must
// give, in list order, with the first clusters that mtools reports.

#include <cstdint>
#include <string>
#include <vector>

#include "FatImage.h"

namespace flopdex::test {

struct ExpectedAdfRow {
  std::string index;    // "001"
  std::string name;     // column 1, UTF-8
  std::string path;     // column 2, UTF-8 ("ROOT\Games\")
  std::string dosPath;  // where the file lies in the image, for mtools
  std::uint32_t cluster = 0;
};

// The label the image is formatted with.
inline constexpr char kSampleLabel[] = "FLOPDEX";

// `image` must be a fresh FAT32 image formatted with kSampleLabel.
std::vector<ExpectedAdfRow> BuildSampleStick(FatImage& image);

// The image, formatted and filled, at `path`.
struct SampleStick {
  explicit SampleStick(const std::filesystem::path& path);
  FatImage image;
  std::vector<ExpectedAdfRow> rows;
};

}  // namespace flopdex::test
