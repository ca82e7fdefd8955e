#pragma once
// The ADF list of a load: every .adf file of the drive, read raw from its
// volume through a CFilesTable that lives for this one fill.

#include <cstddef>
#include <functional>

#include "app/core/SlotListEditor.h"
#include "drives/DriveTable.h"

namespace flopdex {

// The table must outlive the returned filler.
AdfListFiller MakeAdfListFiller(const DriveTable& drives);

// Runs `task` on the window's thread, after what is waiting there already.
// May be called from any thread.
using PostToWindow = std::function<void(std::function<void()> task)>;

// Loads that run on a thread of their own, beside the window. The raw volume
// is opened on the calling (the window's) thread, where an authorisation the
// system asks for waits; the thread then owns that byte source, its own
// device (one per thread) and its own tree, and keeps its diagnostics to
// itself. How far it has come is kept for the window to read (AdfLoad::
// Progress); the rows reach the window through `post` in batches of
// `rowsPerBatch` (0: all in one batch once the tree is read), the last batch
// with the end, with the load's diagnostics, which the window's thread writes
// to the process's sink. A stopped load posts nothing more that runs, and its
// diagnostics are dropped with it. The table must outlive the loads.
AdfListLoader MakeThreadedAdfLoader(const DriveTable& drives, PostToWindow post, std::size_t rowsPerBatch = 0);

}  // namespace flopdex
