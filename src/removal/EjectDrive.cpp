#include "removal/EjectDrive.h"

#include <thread>

#include "common/Diagnostics.h"

namespace flopdex {

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool EjectDrive(char letter, const DriveTable& drives, IDeviceManager& manager, const Sleeper& sleep) {
  const char upper = static_cast<char>(static_cast<unsigned char>(letter) & ~0x20u);
  if (upper < 'A' || upper > 'Z') return false;

  // The volume behind the letter.
  const DriveInfo* volume = drives.Find(static_cast<char16_t>(upper));
  if (volume == nullptr || volume->source.empty()) return false;
  switch (volume->type) {
    case DriveType::Removable:
    case DriveType::Fixed:
    case DriveType::CdRom:
      break;
    default:
      return false;
  }

  // The drive behind the volume.
  const std::optional<RemovalTarget> target = manager.FindDrive(*volume);
  if (!target) return false;

  bool removed = false;
  for (int attempt = 0; attempt < kRemovalTries && !removed; ++attempt) {
    removed = manager.RequestRemoval(*target);
    if (!removed) sleep(kRemovalWait);
  }
  if (removed) DiagPrintf("Success\n\n");
  return removed;
}

}  // namespace flopdex
