// The ADF scan: one ADF-list row per live .adf file of a loaded tree.

#include "common/Numbers.h"
#include "common/Text.h"
#include "tree/FolderEntry.h"

namespace flopdex {

// Number of the last .adf file visited on this thread. It runs on across folders and must be 0
// when a scan into an empty list starts, since CollectAdfFiles derives the item index from it.
thread_local std::int32_t g_adfCounter = 0;

// Goes depth first: the files of the subfolders come before the folder's own, and folderDone runs
// once per folder after both. An empty parentPath and the name ROOT give "ROOT\", and a subfolder
// GAMES then gets "ROOT\GAMES\".
template <typename Row, typename FolderDone>
void CFolderEntry::VisitAdfFiles(std::u16string parentPath, Row& row, FolderDone& folderDone) const {
  std::u16string path = std::move(parentPath);
  path += GetName();
  path += u'\\';
  for (const auto& folder : m_subFolders) folder->VisitAdfFiles(path, row, folderDone);
  for (const auto& file : m_files) {
    // Only the names of .adf files are built.
    if (!file->HasAdfName()) continue;
    ++g_adfCounter;
    row(*file, path);
  }
  folderDone();
}

void CFolderEntry::CollectAdfFiles(CListCtrl& list, std::u16string parentPath) const {
  auto row = [&list](const CFileEntry& file, const std::u16string& path) {
    // The counter was raised before this call, so file 1 goes to item 0.
    const int item = g_adfCounter - 1;
    list.InsertItem(item, FormatIndex3(g_adfCounter));
    list.SetItemText(item, 1, file.GetName());
    list.SetItemText(item, 2, path);
    list.SetItemData(item, file.GetFirstCluster());
    list.SetItemText(item, kAdfShortNameCell, AnsiToWide(RecordNameBytes(file.Record())));
    list.SetItemText(item, kAdfSizeCell, FormatAsInt32(RecordFileSize(file.Record())));
  };
  auto nothing = [] {};
  VisitAdfFiles(std::move(parentPath), row, nothing);
}

// Visits the files in the same order as CollectAdfFiles. The cells carry no column number here, so
// the order of the calls is the order of the cells.
void CFolderEntry::CollectAdfRows(RowBlock& rows, const std::function<void()>& folderDone,
                                  std::u16string parentPath) const {
  auto row = [&rows](const CFileEntry& file, const std::u16string& path) {
    // The names straight into the block's text: no string of their own.
    rows.AddRow(file.GetFirstCluster());
    rows.AddCell(FormatIndex3(g_adfCounter));
    rows.AddCellWith([&file](std::u16string& into) { file.AppendName(into); });
    rows.AddCell(path);
    rows.AddCellWith([&file](std::u16string& into) { AppendAnsiAsWide(RecordNameBytes(file.Record()), into); });
    rows.AddCell(FormatAsInt32(RecordFileSize(file.Record())));
  };
  VisitAdfFiles(std::move(parentPath), row, folderDone);
}

// Keeps the order of VisitAdfFiles but builds no paths and leaves g_adfCounter alone.
void CFolderEntry::ForEachAdfFile(const std::function<void(const CFileEntry&)>& image) const {
  for (const auto& folder : m_subFolders) folder->ForEachAdfFile(image);
  for (const auto& file : m_files) {
    if (file->HasAdfName()) image(*file);
  }
}

}  // namespace flopdex
