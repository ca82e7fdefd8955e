#pragma once
// A slot file inside a FAT32 volume image that is not mounted: its bytes are
// those of its own clusters, found through the FAT. Reads and writes go to
// those clusters in the image and never past the file's size, so a write
// changes no other byte of the image.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "slotfiles/FileOps.h"
#include "volume/DriveDevice.h"

namespace flopdex {

// A run of the file's bytes that lies in one piece in the image.
struct FileExtent {
  std::uint64_t fileOffset = 0;
  std::uint64_t imageOffset = 0;
  std::uint64_t length = 0;
};

// Where the `size` bytes of the chain from `firstCluster` lie in the volume
// of the open device. False, with the reason in `why`, when the chain is
// broken, loops, leaves the volume or is shorter than the size.
bool MapFileExtents(const CDriveDevice& device, std::uint32_t firstCluster, std::uint32_t size,
                    std::vector<FileExtent>& extents, std::string& why);

// Every Open opens the image (never created, never truncated) and hands out
// the file mapped onto it; the path asked for is not used.
class ImageSlotFileSystem final : public IFileSystem {
 public:
  ImageSlotFileSystem(std::filesystem::path image, std::vector<FileExtent> extents, std::uint64_t size)
      : m_image(std::move(image)), m_extents(std::move(extents)), m_size(size) {}
  std::unique_ptr<IFile> Open(const std::filesystem::path& path, OpenMode mode) override;

 private:
  std::filesystem::path m_image;
  std::vector<FileExtent> m_extents;
  std::uint64_t m_size;
};

}  // namespace flopdex
