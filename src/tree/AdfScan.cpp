// The ADF scan: one ADF-list row per live .adf file of a loaded tree.

#include <array>

#include "common/Numbers.h"
#include "common/Text.h"
#include "tree/FolderEntry.h"

namespace flopdex {

std::int32_t g_adfCounter = 0;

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
  std::u16string path = std::move(parentPath);
  path += GetName();
  path += u'\\';
  for (const auto& folder : m_subFolders) folder->CollectAdfFiles(list, path);
  for (const auto& file : m_files) {
    // The extension first: only the names of .adf files are built.
    std::array<char16_t, 4> tail;
    if (!HasAdfExtension(std::u16string_view(tail.data(), file->NameTail(tail)))) continue;
    std::u16string name = file->GetName();
    ++g_adfCounter;
    const int row = g_adfCounter - 1;
    list.InsertItem(row, FormatIndex3(g_adfCounter));
    list.SetItemText(row, 1, name);
    list.SetItemText(row, 2, path);
    list.SetItemData(row, file->GetFirstCluster());
    list.SetItemText(row, kAdfShortNameCell, AnsiToWide(RecordNameBytes(file->Record())));
    list.SetItemText(row, kAdfSizeCell, FormatAsInt32(RecordFileSize(file->Record())));
  }
}

}  // namespace flopdex
