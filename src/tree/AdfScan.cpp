// The ADF scan: one ADF-list row per live .adf file of a loaded tree.

#include <array>

#include "common/Numbers.h"
#include "common/Text.h"
#include "tree/FolderEntry.h"

namespace flopdex {

thread_local std::int32_t g_adfCounter = 0;

bool HasAdfExtension(std::u16string_view name) {
  static constexpr char16_t kExtension[] = u".adf";
  if (name.size() < 4) return false;
  const std::size_t at = name.size() - 4;
  for (std::size_t i = 0; i < 4; ++i) {
    if (AsciiLower(name[at + i]) != kExtension[i]) return false;
  }
  return true;
}

void CFolderEntry::CollectAdfFiles(CListCtrl& list, std::u16string parentPath) const {
  CollectAdfRows([&list](std::vector<ListRow>&& rows) { list.AppendRows(std::move(rows)); }, std::move(parentPath));
}

void CFolderEntry::CollectAdfRows(const std::function<void(std::vector<ListRow>&&)>& take,
                                  std::u16string parentPath) const {
  std::u16string path = std::move(parentPath);
  path += GetName();
  path += u'\\';
  for (const auto& folder : m_subFolders) folder->CollectAdfRows(take, path);
  std::vector<ListRow> rows;
  for (const auto& file : m_files) {
    // The extension first: only the names of .adf files are built.
    std::array<char16_t, 4> tail;
    if (!HasAdfExtension(std::u16string_view(tail.data(), file->NameTail(tail)))) continue;
    ++g_adfCounter;
    ListRow& row = rows.emplace_back();
    row.cells.reserve(kAdfShortNameCell + 1);
    row.cells.push_back(FormatIndex3(g_adfCounter));
    row.cells.push_back(file->GetName());
    row.cells.push_back(path);
    row.cells.push_back(AnsiToWide(RecordNameBytes(file->Record())));
    row.data = file->GetFirstCluster();
  }
  if (!rows.empty()) take(std::move(rows));
}

}  // namespace flopdex
