#pragma once
// The ADF list of a load: every .adf file of the drive, read raw from its
// volume through a CFilesTable that lives for this one fill.

#include "app/core/SlotListEditor.h"
#include "drives/DriveTable.h"

namespace flopdex {

// The table must outlive the returned filler.
AdfListFiller MakeAdfListFiller(const DriveTable& drives);

}  // namespace flopdex
