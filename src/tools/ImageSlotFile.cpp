/*
 * Presents a file inside an unmounted FAT32 image as an ordinary IFile by translating file
 * positions into image offsets. MapFileExtents walks the cluster chain once and turns it into
 * extents in file order, without gaps, that cover the size exactly. ImageSlotFileSystem keeps
 * these extents, and its Open wraps a newly opened image in an ImageSlotFile that refers to them.
 * Reads and writes share one loop, Transfer, which splits a request at the extent borders.
 */
#include "tools/ImageSlotFile.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>


namespace flopdex {
namespace {

class ImageSlotFile final : public IFile {
 public:
  ImageSlotFile(std::unique_ptr<IFile> image, const std::vector<FileExtent>& extents, std::uint64_t size)
      : m_image(std::move(image)), m_extents(extents), m_size(size) {}

  std::int64_t Seek(std::int64_t offset) override {
    if (offset < 0) {
      errno = EINVAL;
      return -1;
    }
    // Only the position is noted. The image itself is sought for each piece in Transfer, since the
    // next bytes of the file may lie elsewhere in the image. A position past the end is accepted:
    // a read there gives 0, a write fails.
    m_position = static_cast<std::uint64_t>(offset);
    return offset;
  }

  std::int64_t Read(void* buffer, std::size_t length) override {
    return Transfer(length, [&](std::uint64_t at, std::size_t done, std::size_t n) {
      if (m_image->Seek(static_cast<std::int64_t>(at)) != static_cast<std::int64_t>(at)) return std::int64_t{-1};
      return m_image->Read(static_cast<char*>(buffer) + done, n);
    });
  }

  // A write that would reach past the file's size writes nothing: the image
  // has no room for it outside the file's clusters.
  std::int64_t Write(const void* buffer, std::size_t length) override {
    // The first test keeps the subtraction from wrapping around. With a size of 1000 and the
    // position at 990, 10 bytes pass and 11 are refused as a whole.
    if (m_position > m_size || length > m_size - m_position) {
      errno = EFBIG;
      return -1;
    }
    return Transfer(length, [&](std::uint64_t at, std::size_t done, std::size_t n) {
      if (m_image->Seek(static_cast<std::int64_t>(at)) != static_cast<std::int64_t>(at)) return std::int64_t{-1};
      return m_image->Write(static_cast<const char*>(buffer) + done, n);
    });
  }

  bool Flush() override { return m_image->Flush(); }
  bool Close() override { return m_image->Close(); }

 private:
  // Moves bytes from the position on, extent by extent, up to the file's size.
  template <typename Step>
  std::int64_t Transfer(std::size_t length, Step step) {
    std::size_t done = 0;
    while (done < length && m_position < m_size) {
      const auto extent = std::find_if(m_extents.begin(), m_extents.end(), [&](const FileExtent& e) {
        return m_position >= e.fileOffset && m_position < e.fileOffset + e.length;
      });
      if (extent == m_extents.end()) break;
      const std::uint64_t inExtent = m_position - extent->fileOffset;
      // A piece ends at the request or at the extent, whichever comes first. With extents of 1024
      // and 512 bytes, 100 bytes from position 1000 are moved as 24 and then 76.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, extent->length - inExtent));
      const std::int64_t moved = step(extent->imageOffset + inExtent, done, n);
      // An error after some progress is returned as a short count that matches the position, so
      // callers must compare the result with the length they asked for.
      if (moved < 0) return done > 0 ? static_cast<std::int64_t>(done) : -1;
      // Without this stop a step that moves nothing would repeat forever.
      if (moved == 0) break;
      done += static_cast<std::size_t>(moved);
      m_position += static_cast<std::uint64_t>(moved);
    }
    return static_cast<std::int64_t>(done);
  }

  std::unique_ptr<IFile> m_image;  // the whole image file
  // Borrowed from the ImageSlotFileSystem that opened the file, which must therefore outlive it.
  const std::vector<FileExtent>& m_extents;
  std::uint64_t m_size;
  std::uint64_t m_position = 0;
};

}  // namespace

bool MapFileExtents(const CDriveDevice& device, std::uint32_t firstCluster, std::uint32_t size,
                    std::vector<FileExtent>& extents, std::string& why) {
  // On failure the extents found so far stay in the list, so it may be used only after a true
  // result.
  extents.clear();
  const std::uint64_t clusterSize = device.ClusterSize();
  // Rounds up in 64 bits, so a size near 4 GiB does not overflow: 5000 bytes in clusters of 4096
  // need 2, the second holding 904. A size of 0 needs none and succeeds with an empty list.
  const std::uint64_t needed = (std::uint64_t(size) + clusterSize - 1) / clusterSize;
  std::uint32_t cluster = firstCluster;
  std::unordered_set<std::uint32_t> seen;
  for (std::uint64_t k = 0; k < needed; ++k) {
    // Data clusters are numbered from 2, so a volume of 100 clusters ends at 101. A free entry (0)
    // met in the chain is caught here on the next pass.
    if (cluster < 2 || cluster > device.ClusterCount() + 1) {
      why = "its cluster chain leaves the volume at cluster " + std::to_string(cluster);
      return false;
    }
    // Two places of the file in one cluster would make a write change another
    // part of the file.
    if (!seen.insert(cluster).second) {
      why = "its cluster chain comes back to cluster " + std::to_string(cluster);
      return false;
    }
    const std::uint64_t imageOffset = device.ClusterOffset(cluster);
    const std::uint64_t fileOffset = k * clusterSize;
    const std::uint64_t length = std::min<std::uint64_t>(clusterSize, size - fileOffset);
    // Clusters that touch in the image become one extent: a chain 9, 10, 20 gives two, the first
    // two clusters long.
    if (!extents.empty() && extents.back().imageOffset + extents.back().length == imageOffset) {
      extents.back().length += length;
    } else {
      extents.push_back(FileExtent{fileOffset, imageOffset, length});
    }
    const std::uint32_t next = device.NextCluster(cluster);
    // Values from 0x0FFFFFF8 on mark the end of a FAT32 chain. The last needed cluster is exempt,
    // as nothing is read after it.
    if (k + 1 < needed && next >= 0x0FFFFFF8) {
      why = "its cluster chain ends before its size (" + std::to_string(size) + " bytes)";
      return false;
    }
    cluster = next;
  }
  // A chain longer than the size (or looping) is read no further than the
  // size, and the size bounds every write.
  return true;
}

std::unique_ptr<IFile> ImageSlotFileSystem::Open(const std::filesystem::path&, OpenMode mode) {
  std::unique_ptr<IFile> image = SystemFileSystem().Open(m_image, mode);
  if (!image) return nullptr;
  return std::make_unique<ImageSlotFile>(std::move(image), m_extents, m_size);
}

}  // namespace flopdex
