#pragma once
// What on the stick makes the firmware ignore an HXCSDFE.CFG slot table, or
// refuse the file: the file's signature and version, its index mode (byte 31),
// and the navigation mode of the open firmware's own FF.CFG in the root folder
// ("nav-mode = native" browses folders, "nav-mode = indexed" picks DSKA0000.ADF
// and so on by name).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Translate.h"
#include "slotfiles/SlotFile.h"

namespace flopdex {

inline constexpr char16_t kFfConfigName[] = u"FF.CFG";

inline constexpr char16_t kNoSignatureNotice[] =
    FLOPDEX_TR("Flopdex", "HXCSDFE.CFG does not start with \"HXCFECFGV\": the drive's firmware will not accept this file.");
inline constexpr char16_t kUnknownVersionNotice[] =
    FLOPDEX_TR("Flopdex",
               "HXCSDFE.CFG is of version %1, which Flopdex does not know: it is shown as version 1 and cannot be "
               "saved.");
inline constexpr char16_t kIndexModeNotice[] =
    FLOPDEX_TR("Flopdex",
               "HXCSDFE.CFG is set to index mode: the drive picks images by file name (DSKA0000...) and ignores this "
               "slot table.");
inline constexpr char16_t kNavModeNotice[] =
    FLOPDEX_TR("Flopdex", "FF.CFG on the stick sets nav-mode = %1: the drive ignores this slot table.");
inline constexpr char16_t kUnusableSlotsNotice[] =
    FLOPDEX_TR("Flopdex", "The firmware refuses slot %1 (its name gives no image type).");
inline constexpr char16_t kUnusableSlotsNoticeMany[] =
    FLOPDEX_TR("Flopdex", "The firmware refuses slots %1 (their names give no image type).");

// The value of the last "nav-mode" line of an FF.CFG text (key and value
// trimmed, '#' starts a comment), lower-cased; no value without one.
std::optional<std::string> FfNavMode(std::string_view text);

// The notices of an HXCSDFE.CFG in `format` on a stick whose root folder holds
// FF.CFG with this text (no value: no FF.CFG), translated.
std::vector<std::u16string> HxcStickNotices(const HxcFormat& format, const std::optional<std::string>& ffConfig);

// The first `limit` bytes of a file of the drive's root folder; no value when
// it has none or it cannot be read.
std::optional<std::string> ReadRootFile(const DriveTable& drives, IFileSystem& files, char16_t letter,
                                        std::u16string_view name, std::size_t limit = 65536);

}  // namespace flopdex
