#pragma once
// The first cluster of a file in a FAT volume's root folder, read raw: what
// tells two copies of one stick apart when their serial number and label are
// the same (cloned sticks), for the journal of saves.

#include <cstdint>
#include <span>
#include <string_view>

#include "volume/ByteSource.h"

namespace flopdex {

// The first cluster that the root folder's record of `fileName` (an 8.3
// name such as "SELECTOR.ADF", matched in any ASCII letter case) names, on
// the volume whose boot sector is `bootSector`; 0 when the boot sector is no
// sound FAT one, a read fails or the root folder has no such live file.
// FAT12 and FAT16 records keep only the low half of the cluster number.
std::uint32_t RootFileFirstCluster(IByteSource& volume, std::span<const std::uint8_t> bootSector,
                                   std::string_view fileName);

}  // namespace flopdex
