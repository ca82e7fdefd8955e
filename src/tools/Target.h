#pragma once
// What flopdex-cli's export and apply work on: a drive that the window would
// offer (named by its letter or its mount folder) or a FAT32 stick image that
// is not mounted, with the slot file to use.

#include <filesystem>
#include <string>

#include "drives/DriveTable.h"
#include "platform/SystemDrives.h"

namespace flopdex {

struct SlotTarget {
  enum class Kind { Drive, Image };
  Kind kind = Kind::Drive;
  DriveTable drives;            // the drives found on this system (Drive)
  char16_t letter = u'\0';      // Drive
  std::filesystem::path image;  // Image
  int mode = 0;                 // kModeSelector or kModeHxc
  std::string display;          // "E:\HXCSDFE.CFG", "stick.img: HXCSDFE.CFG"
};

// Outcome of ResolveTarget: found, a failure (exit 1) or bad usage (exit 2).
enum class TargetStatus { Found, Failed, Usage };

// TARGET is a letter as `drives` shows it ("E", "E:", "E:\", or the entry
// "E:\SELECTOR.ADF"), the mount folder of such a drive, or an image file.
// `mode` is the kind asked for with --kind (0: none); without it the drive or
// image must hold exactly one of the two slot files.
TargetStatus ResolveTarget(const std::string& text, int mode, SlotTarget& target, std::string& why);

}  // namespace flopdex
