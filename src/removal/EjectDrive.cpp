/*
 * Maps a drive letter to its volume and drive, then asks the device manager to remove it,
 * repeating only while the answer is Refused. Lookup failures also come back as Refused, but
 * without a removal request or a wait.
 */
#include "removal/EjectDrive.h"

#include <thread>

#include "common/Diagnostics.h"

namespace flopdex {

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool EjectDrive(char letter, const DriveTable& drives, IDeviceManager& manager, const Sleeper& sleep) {
  return EjectDriveFor(letter, drives, manager, sleep) == RemovalResult::Removed;
}

RemovalResult EjectDriveFor(char letter, const DriveTable& drives, IDeviceManager& manager, const Sleeper& sleep) {
  constexpr RemovalResult kFailed = RemovalResult::Refused;
  // 'e' (0x65) becomes 'E' (0x45), while '{' (0x7B) becomes '[' (0x5B) and fails the range check.
  const char upper = static_cast<char>(static_cast<unsigned char>(letter) & ~0x20u);
  if (upper < 'A' || upper > 'Z') return kFailed;

  // The volume behind the letter.
  const DriveInfo* volume = drives.Find(static_cast<char16_t>(upper));
  if (volume == nullptr || volume->source.empty()) return kFailed;
  switch (volume->type) {
    case DriveType::Removable:
    case DriveType::Fixed:
    case DriveType::CdRom:
      break;
    default:
      return kFailed;
  }

  // The drive behind the volume.
  const std::optional<RemovalTarget> target = manager.FindDrive(*volume);
  if (!target) return kFailed;

  RemovalResult result = RemovalResult::Refused;
  // Refused, then Removed costs one wait of 500 ms; three refusals cost 1500 ms, as the last one
  // is followed by a wait too.
  for (int attempt = 0; attempt < kRemovalTries && result == RemovalResult::Refused; ++attempt) {
    result = manager.RequestRemoval(*target);
    if (result == RemovalResult::Refused) sleep(kRemovalWait);
  }
  if (result == RemovalResult::Removed) DiagPrintf("Success\n\n");
  return result;
}

}  // namespace flopdex
