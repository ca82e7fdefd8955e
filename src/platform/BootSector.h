#pragma once
// Whether the first sector of a file looks like a FAT boot sector: the 55 AA
// signature and sane bytes per sector, sectors per cluster, reserved sectors
// and FAT count. Enough to tell a stick image from any other file before it
// is offered as a drive; the volume code checks the layout in full.

#include <array>

namespace flopdex {

bool LooksLikeFatBootSector(const std::array<unsigned char, 512>& sector);

}  // namespace flopdex
