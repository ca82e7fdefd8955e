/*
 * Ties one directory tree to the volume device, which is reached through static calls. A
 * constructor gives the device a letter and a source; LoadDrive then gets the device and reads the
 * volume into a new root folder, which ListAdfFiles turns into rows. The source's opener is
 * wrapped so that an opening error ends up in the table.
 */
#include "tree/FilesTable.h"

#include "common/Diagnostics.h"

namespace flopdex {

VolumeSource VolumeSourceFor(char16_t letter, const DriveTable& drives) {
  VolumeSource source;
  if (const DriveInfo* info = drives.Find(letter)) source.mountRoot = info->root;
  // Held by shared pointer, so that copies of the opener share one table.
  auto table = std::make_shared<const DriveTable>(drives);
  source.open = [table, letter](int& error) -> std::unique_ptr<IByteSource> {
    return table->OpenRaw(letter, error);
  };
  return source;
}

CFilesTable::CFilesTable(std::u16string driveLetter, const DriveTable& drives) {
  // Taken before the string is moved from below; an empty string gives the letter 0.
  const char16_t letter = driveLetter.empty() ? u'\0' : driveLetter[0];
  CDriveDevice::SetDriveLetter(std::move(driveLetter), Watched(VolumeSourceFor(letter, drives)));
}

CFilesTable::CFilesTable(std::u16string driveLetter, VolumeSource source) {
  CDriveDevice::SetDriveLetter(std::move(driveLetter), Watched(std::move(source)));
}

VolumeSource CFilesTable::Watched(VolumeSource source) {
  // Wrapping an empty opener would make it look set.
  if (!source.open) return source;
  // The device keeps the source until ReleaseInstance, which the destructor
  // calls: the table outlives every call of it.
  source.open = [this, open = std::move(source.open)](int& error) {
    std::unique_ptr<IByteSource> opened = open(error);
    m_rawOpenError = opened ? 0 : error;
    return opened;
  };
  return source;
}

CFilesTable::~CFilesTable() {
  CDriveDevice::ReleaseInstance();
  m_root.reset();
}

bool CFilesTable::LoadDrive(const LoadObserver& observer) {
  m_root.reset();
  // Cleared before GetInstance, since the wrapped opener writes it when it runs.
  m_rawOpenError = 0;
  m_unreadFolders = 0;
  if (CDriveDevice::GetInstance() == nullptr) {
    // A refused volume has said why already.
    if (CDriveDevice::LastRefusal().empty()) DiagPrintf("The device is not ready..");
    return false;
  }
  // Stored before loading, so a load that is stopped or reads only part of the folders still
  // leaves its tree here and returns true.
  m_root = std::make_unique<CRootFolder>();
  m_unreadFolders = m_root->LoadContents(observer);
  return true;
}

void CFilesTable::FillAdfList(CListCtrl& list) {
  if (!LoadDrive()) return;
  ListAdfFiles(list);
}

void CFilesTable::ListAdfFiles(CListCtrl& list) {
  if (!m_root) return;
  // Numbering restarts at 001 on each call, but rows already in the list are not cleared here.
  g_adfCounter = 0;
  // Thousands of rows: the list repaints once, after the last.
  list.SetRedraw(false);
  m_root->CollectAdfFiles(list, std::u16string());
  list.SetRedraw(true);
}

}  // namespace flopdex
