// The window's logic for drives that come and go while it runs, and for raw
// access that the user or the system refused.

#include "app/core/DriveEntries.h"
#include "app/core/SlotListText.h"
#include "app/core/SlotListEditor.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "tree/FolderEntry.h"
#include "volume/ByteSource.h"

namespace flopdex {

std::u16string UnreadFoldersNotice(std::size_t folders) {
  if (folders == 0) return {};
  if (folders == 1) return Tr(kUnreadFolder);
  return FormatText(Tr(kUnreadFolders), {FormatInt32(static_cast<std::int32_t>(folders))});
}

void SlotListEditor::OnDrivesChanged() { FollowDrives(true); }

std::u16string SlotListEditor::EmptyListHint() const {
  return m_controls.drive.GetCount() == 0 ? Tr(kNoDriveHint) : std::u16string();
}

void SlotListEditor::EntriesChanged() {
  if (m_onEntriesChanged) m_onEntriesChanged();
}

// Brings the box in line with the drives found now. The result is true only when the loaded entry
// left the box; tell decides whether the user hears of that.
bool SlotListEditor::FollowDrives(bool tell) {
  if (m_services.discoverDrives) m_services.discoverDrives(m_services.drives);
  CComboBox& box = m_controls.drive;
  std::vector<DriveEntry> current;
  for (int i = 0; i < box.GetCount(); ++i) {
    // The tool tip can stay empty here, as entries are compared by text and mode.
    current.push_back(DriveEntry{box.GetLBText(i), static_cast<int>(box.GetItemData(i)), {}});
  }
  const std::vector<DriveEntry> wanted = OfferedDriveEntries(m_services.drives);
  const DriveEntryPlan plan = PlanDriveEntries(current, wanted, m_nLoadedDrive);
  if (plan.removals.empty() && plan.insertions.empty()) return false;

  // The text and both flags are taken before the box changes and before ForgetLoadedDrive resets
  // the state they come from.
  const std::u16string goneText = plan.loadedGone ? current[static_cast<std::size_t>(m_nLoadedDrive)].text : u"";
  const bool editsLost = plan.loadedGone && m_bModified;
  const bool saveCut = editsLost && m_bSaveCut;
  // Going from the highest index down keeps the remaining ones valid: for 3 and 1, deleting entry
  // 3 does not move entry 1. The insertions run upwards, so each index is already the final place.
  for (const int i : plan.removals) box.DeleteString(i);
  for (const int i : plan.insertions) {
    const DriveEntry& entry = wanted[static_cast<std::size_t>(i)];
    box.InsertString(i, entry.text);
    box.SetItemData(i, static_cast<std::uint32_t>(entry.mode));
    if (!entry.toolTip.empty()) box.SetItemToolTip(i, entry.toolTip);
  }
  m_nLoadedDrive = plan.loadedAfter;
  if (plan.loadedGone) {
    // After a save that was cut off, the rows stay in the table and are not marked clean, because
    // they may be the one whole copy of it. In the other cases the table is emptied.
    ForgetLoadedDrive(saveCut);
    EntriesChanged();
    if (saveCut) {
      if (tell) m_messages.ShowOk(Tr(kSaveCutKept));
    } else if (tell) {
      m_messages.ShowOk(FormatText(Tr(editsLost ? kDriveGoneUnsaved : kDriveGone), {goneText}));
    }
  }
  // Nothing on screen: the first new entry loads.
  if (m_nLoadedDrive < 0 && !plan.insertions.empty()) {
    box.SetCurSel(plan.insertions.front());
    LoadSelectedDrive();
  } else if (m_nLoadedDrive >= 0) {
    // Entries above the loaded one may have come or gone, so the selection is set to its new
    // index; no load is started for it.
    box.SetCurSel(m_nLoadedDrive);
  }
  EntriesChanged();
  return plan.loadedGone;
}

void SlotListEditor::ForgetLoadedDrive(bool keepRows) {
  // A running load must stop first, as it delivers rows into the image list that is emptied below.
  StopAdfLoad();
  m_imagesKnown = false;
  if (!keepRows) m_table.DeleteAllItems();
  m_controls.adfList.DeleteAllItems();
  EmptyBottomControls();
  m_controls.drive.SetCurSel(-1);
  m_nMode = kModeNone;
  m_nLoadedDrive = -1;
  m_tableState = TableState::None;
  m_loadedVolume.reset();
  m_bAdfRefused = false;
  m_adfRefusal.clear();
  m_unreadFolders = 0;
  m_format = HxcFormat{};
  m_stickNotice.clear();
  UpdateSlotMarks();
  if (!keepRows) MarkClean();
}

// Fills the image list in one of two ways: m_loadAdfList, where set, starts a load that reports
// through events; otherwise m_fillAdfList fills the list before it returns. Both end in
// AdfListFilled.
void SlotListEditor::FillAdfList(const std::u16string& letter) {
  StopAdfLoad();
  m_imagesKnown = false;  // until the fill is done
  m_bAdfRefused = false;
  m_adfRefusal.clear();
  m_unreadFolders = 0;
  if (m_loadAdfList) {
    // Finished loads are destroyed here, outside their own callbacks.
    std::erase_if(m_endingLoads, [](const std::unique_ptr<AdfLoad>& load) { return load->Ended(); });
    AdfLoadEvents events;
    events.rows = [this](RowBlock&& rows) {
      m_controls.adfList.TakeRowBlock(rows);
      // What is left of the block (the list's own, emptied, where the list
      // kept the rows' block) is memory for the next load: the largest is kept.
      if (rows.TextCapacity() >= m_adfRowMemory.TextCapacity()) m_adfRowMemory = std::move(rows);
    };
    events.memory = std::move(m_adfRowMemory);
    events.done = [this](AdfFillOutcome outcome) {
      // The load is parked, not destroyed, since this callback is running on its behalf. If it
      // ends before m_loadAdfList has returned, m_adfLoad is still null and there is nothing to
      // move.
      if (m_adfLoad) m_endingLoads.push_back(std::move(m_adfLoad));
      AdfListFilled(std::move(outcome));
      if (m_onAdfLoadRunning) m_onAdfLoadRunning(false);
    };
    // Must be set before the load starts: AdfListFilled clears it, and the empty text is how the
    // code below sees that the load is already over.
    m_adfProgress = FormatText(Tr(kAdfLoadProgress), {u"0", u"0"});
    std::unique_ptr<AdfLoad> load = m_loadAdfList(letter, std::move(events));
    // A load that ended before it was handed over (nothing to read) is over already.
    if (m_adfProgress.empty()) {
      m_endingLoads.push_back(std::move(load));
    } else {
      m_adfLoad = std::move(load);
      if (m_onAdfLoadRunning) m_onAdfLoadRunning(true);
    }
    EntriesChanged();
    return;
  }
  if (!m_fillAdfList) return;
  AdfListFilled(m_fillAdfList(letter, m_controls.adfList));
}

// Drops a running load together with the rows it has delivered so far. The object stays in
// m_endingLoads until a later fill finds that it has ended. AdfListFilled is not called from here.
void SlotListEditor::StopAdfLoad() {
  if (!m_adfLoad) return;
  m_adfLoad->Stop();
  m_endingLoads.push_back(std::move(m_adfLoad));
  m_adfProgress.clear();
  m_controls.adfList.DeleteAllItems();
  if (m_onAdfLoadRunning) m_onAdfLoadRunning(false);
  EntriesChanged();
}

void SlotListEditor::ShowAdfLoadProgress() {
  if (!m_adfLoad) return;
  const AdfLoadProgress progress = m_adfLoad->Progress();
  std::u16string text = FormatText(Tr(kAdfLoadProgress), {FormatInt32(static_cast<std::int32_t>(progress.folders)),
                                                          FormatInt32(static_cast<std::int32_t>(progress.images))});
  // With unchanged counts the listeners are left alone, so this can be called often.
  if (text == m_adfProgress) return;
  m_adfProgress = std::move(text);
  EntriesChanged();
}

void SlotListEditor::AdfListFilled(AdfFillOutcome outcome) {
  m_adfProgress.clear();
  m_adfRefusal = outcome.refusal;
  m_unreadFolders = outcome.unreadFolders;
  // After a failed open or a refusal the set below is empty, which says nothing about the stick.
  // This flag keeps that apart from a stick without images.
  m_imagesKnown = outcome.rawOpenError == 0 && outcome.refusal.empty();
  // By cluster, size and name only: a stick holds tens of thousands of images.
  m_images = ImageSet();
  if (m_imagesKnown && outcome.images) {
    m_images = std::move(*outcome.images);
  } else if (m_imagesKnown) {
    // Without a ready-made set it is built from the list: the item data is the first cluster, and
    // the cells give size and name. Finish has to follow the last Add.
    const CListCtrl& adfs = m_controls.adfList;
    for (int a = 0; a < adfs.GetItemCount(); ++a) {
      m_images.Add(adfs.GetItemData(a), static_cast<std::uint32_t>(ParseLenientInt32(adfs.GetItemText(a, kAdfSizeCell))),
                   adfs.GetItemText(a, kAdfNameColumn));
    }
    m_images.Finish();
  }
  UpdateAdfMarks();
  UpdateSlotMarks();
  EntriesChanged();
  // The message comes last, when the list, the marks and the entries already show the outcome.
  const OpenFailure failure = ClassifyOpenError(outcome.rawOpenError);
  if (failure != OpenFailure::Other) {
    m_bAdfRefused = true;
    m_messages.ShowOk(Tr(failure == OpenFailure::Cancelled ? kRawCancelled : kRawRefused));
  }
}

std::u16string SlotListEditor::DisplayWithMountedPath(const AdfFilePath& path) const {
  const DriveInfo* info = path.driveRoot.empty() ? nullptr : m_services.drives.Find(path.driveRoot[0]);
  if (info == nullptr || info->root.empty()) return path.Display();
  std::u16string mounted = PathToWide(info->root);
  if (mounted.empty() || mounted.back() != u'/') mounted += u'/';
  for (const char16_t c : path.folder) mounted += c == u'\\' ? u'/' : c;
  return path.Display() + u" (" + mounted + path.fileName + u")";
}

}  // namespace flopdex
