/*
 * Works out which settings on a stick keep the drive from using the slot table, and words them as
 * translated notices. ReadRootFile returns its text in the optional form that HxcStickNotices
 * takes, and HxcStickNotices has FfNavMode extract the navigation mode from it. Nothing is kept
 * between calls.
 */
#include "slotfiles/StickSettings.h"

#include "common/Text.h"

namespace flopdex {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> FfNavMode(std::string_view text) {
  std::optional<std::string> mode;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may have no newline. Without this case, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The comment goes before '=' is looked for, so "#nav-mode = native" sets nothing, while
    // "Nav-Mode = Native # x" gives "native".
    line = line.substr(0, line.find('#'));
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (AsciiLower(Trim(line.substr(0, eq))) == "nav-mode") mode = AsciiLower(Trim(line.substr(eq + 1)));
  }
  return mode;
}

std::vector<std::u16string> HxcStickNotices(const HxcFormat& format, const std::optional<std::string>& ffConfig) {
  std::vector<std::u16string> notices;
  if (format.version == HxcVersion::Unsigned) notices.push_back(Tr(kNoSignatureNotice));
  if (format.version == HxcVersion::Unknown) {
    notices.push_back(FormatText(Tr(kUnknownVersionNotice), {AnsiToWide(std::string(1, format.digit))}));
  }
  if (format.indexMode != 0) notices.push_back(Tr(kIndexModeNotice));
  if (ffConfig) {
    const std::optional<std::string> mode = FfNavMode(*ffConfig);
    // An empty or different mode adds no notice.
    if (mode && (*mode == "native" || *mode == "indexed")) {
      notices.push_back(FormatText(Tr(kNavModeNotice), {Utf8ToWide(*mode)}));
    }
  }
  return notices;
}

std::optional<std::string> ReadRootFile(const DriveTable& drives, IFileSystem& files, char16_t letter,
                                        std::u16string_view name, std::size_t limit) {
  if (!drives.RootFileExists(letter, name)) return std::nullopt;
  const auto path = drives.RootFilePath(letter, name);
  if (!path) return std::nullopt;
  std::unique_ptr<IFile> file = files.Open(*path, OpenMode::ReadOnly);
  if (!file) return std::nullopt;
  std::string text(limit, '\0');
  const std::int64_t got = file->Read(text.data(), text.size());
  if (got < 0) return std::nullopt;
  // Drops the unused zero bytes: 300 bytes read under a limit of 65536 give 300 characters. An
  // empty file gives an empty string, not a missing value.
  text.resize(static_cast<std::size_t>(got));
  return text;
}

}  // namespace flopdex
