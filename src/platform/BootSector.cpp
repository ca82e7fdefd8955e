/*
 * Tells from one 512-byte sector whether it can begin a FAT volume, using the signature and four
 * fields of the BIOS parameter block.
 */
#include "platform/BootSector.h"

namespace flopdex {
namespace {

// Low byte first on every host: the bytes 00 02 give 0x0200, which is 512.
unsigned Le16(const unsigned char* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }
bool IsPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

bool LooksLikeFatBootSector(const std::array<unsigned char, 512>& sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  const unsigned bytesPerSector = Le16(&sector[11]);
  const unsigned sectorsPerCluster = sector[13];
  const unsigned reservedSectors = Le16(&sector[14]);
  const unsigned fatCount = sector[16];
  return bytesPerSector >= 512 && bytesPerSector <= 4096 && IsPowerOfTwo(bytesPerSector) &&
         IsPowerOfTwo(sectorsPerCluster) && reservedSectors >= 1 && fatCount >= 1;
}

}  // namespace flopdex
