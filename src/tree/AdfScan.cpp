// The ADF scan: one ADF-list row per live .adf file of a loaded tree.

#include "common/Numbers.h"
#include "common/Text.h"
#include "tree/FolderEntry.h"

namespace flopdex {

std::int32_t g_adfCounter = 0;

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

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
    std::u16string name = file->GetName();
    if (!HasAdfExtension(name)) continue;
    ++g_adfCounter;
    const int row = g_adfCounter - 1;
    list.InsertItem(row, FormatIndex3(g_adfCounter));
    list.SetItemText(row, 1, name);
    list.SetItemText(row, 2, path);
    list.SetItemData(row, file->GetFirstCluster());
    list.SetItemText(row, kAdfShortNameCell, AnsiToWide(RecordNameBytes(file->Record())));
  }
}

}  // namespace flopdex
