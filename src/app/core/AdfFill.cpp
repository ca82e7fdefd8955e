#include "app/core/AdfFill.h"

#include "tree/FilesTable.h"

namespace flopdex {

AdfListFiller MakeAdfListFiller(const DriveTable& drives) {
  return [&drives](const std::u16string& driveLetter, CListCtrl& adfList) {
    // Leaving the scope releases the volume (so the system may mount it again)
    // and then drops the tree.
    CFilesTable table(driveLetter, drives);
    table.FillAdfList(adfList);
    return AdfFillOutcome{table.RawOpenError(), CDriveDevice::LastRefusal()};
  };
}

}  // namespace flopdex
