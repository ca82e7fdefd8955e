#pragma once
// One loaded directory tree of one drive, read raw from its FAT32 volume, and
// the scan that lists its .adf files in the ADF list.
//
//   CFilesTable table(letter, drives);
//   table.FillAdfList(adfList);   // open the volume, load the tree, add the rows
//   // leaving the scope releases the volume, then drops the tree
//
// ADF-list rows: column 0 the running number ("%03d", from 001), column 1 the
// file's name (long name, else 8.3 name), column 2 the folder's path
// ("ROOT\" then each folder's name and a backslash), item data the file's first
// cluster; cell 3, which no column shows, the 8.3 name as the directory record
// stores it (kAdfShortNameCell). Subfolders' rows come before a folder's own
// files.

#include <memory>
#include <string>

#include "drives/DriveTable.h"
#include "tree/FolderEntry.h"
#include "ui/ListCtrl.h"
#include "volume/DriveDevice.h"

namespace flopdex {

// The volume of `letter` in `drives`, opened through the table's raw opener.
// The table is copied: the source stays valid when the table goes.
VolumeSource VolumeSourceFor(char16_t letter, const DriveTable& drives);

class CFilesTable {
 public:
  // Names the drive for the volume device; opens nothing yet.
  CFilesTable(std::u16string driveLetter, const DriveTable& drives);
  // The same over an explicit volume source (image files, tools, tests).
  CFilesTable(std::u16string driveLetter, VolumeSource source);
  // Releases the volume device, then destroys the tree.
  ~CFilesTable();
  CFilesTable(const CFilesTable&) = delete;
  CFilesTable& operator=(const CFilesTable&) = delete;

  // Loads the whole tree (or as much as `observer` lets it: see LoadObserver).
  // False only when the device is not ready ("The device is not ready.." has
  // then been printed).
  bool LoadDrive(const LoadObserver& observer = {});
  // LoadDrive, then the rows of every .adf file. Nothing is added when the
  // drive does not load.
  void FillAdfList(CListCtrl& list);
  // The rows of the tree already loaded (none when nothing is loaded).
  void ListAdfFiles(CListCtrl& list);
  // The system's error code of the raw volume's opening when the last load
  // could not open it (a caller tells a refusal from other failures with
  // ClassifyOpenError); 0 when it opened or nothing was loaded.
  int RawOpenError() const { return m_rawOpenError; }
  // The folders of the last load that could not be read whole (see
  // CFolderEntry::LoadContents): the rows lack what they held.
  std::size_t UnreadFolders() const { return m_unreadFolders; }

  const CRootFolder* Root() const { return m_root.get(); }

 private:
  // The source named for the device, with its opening's error kept here.
  VolumeSource Watched(VolumeSource source);

  std::unique_ptr<CRootFolder> m_root;
  int m_rawOpenError = 0;
  std::size_t m_unreadFolders = 0;
};

}  // namespace flopdex
