#pragma once
// The main window's behaviour without the toolkit: the scan for flash drives,
// loading a drive into the two lists, editing the slot list by drag and drop,
// saving, the clipboard text, the row information and the safe removal. It works
// on the controls through CListCtrl, CComboBox and CEdit and talks to the user
// through IMessageBox, so that all of it runs with in-memory controls. The Qt
// dialog (app/FlopdexDlg) owns the real controls, turns mouse and timer events
// into calls of this class and ends the dialog when OnSave says so.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/DialogServices.h"
#include "app/core/SlotChecks.h"
#include "app/core/EditHistory.h"
#include "app/core/SlotRows.h"
#include "app/core/SlotTableModel.h"
#include "common/Translate.h"
#include "ui/Controls.h"
#include "ui/ListCtrl.h"
#include "ui/MessageBox.h"

namespace flopdex {

// Texts of the window.
inline constexpr char16_t kDiskBQuestion[] =
    FLOPDEX_TR("Flopdex",
               "Do you want to add this as new Item Disk A or add as Disk B?\nYes = New Item (Disk A), No = Disk B");
inline constexpr char16_t kEmptyFileRefused[] =
    FLOPDEX_TR("Flopdex", "%s is empty: an empty file has no first cluster, so it can be no slot.\nSkipping file!");
inline constexpr char16_t kPastCapacity[] =
    FLOPDEX_TR("Flopdex",
               "The slot list now holds %1 slots, more than the %2 this slot file can hold. Save refuses it until "
               "some are removed.");
inline constexpr char16_t kRelinkNone[] =
    FLOPDEX_TR("Flopdex", "No image on the stick is named %1, so slot %2 was not re-linked.");
inline constexpr char16_t kRelinkSeveral[] =
    FLOPDEX_TR("Flopdex",
               "%1 images on the stick are named %2; they are selected in the ADF list. Keep the one slot %3 meant "
               "selected and choose Re-link again.");
inline constexpr char16_t kFileSizeError[] =
    FLOPDEX_TR("Flopdex", "Error retrieving filesize for file: %s\nSkipping file!");
inline constexpr char16_t kSelectorFull[] =
    FLOPDEX_TR("Flopdex",
               "Sorry! The Selector.ADF can hold only 999 ADF-Files. Please remove some of your ADF files from the "
               "left list.");
inline constexpr char16_t kHxcFull[] =
    FLOPDEX_TR("Flopdex",
               "Sorry! The HxCsdfe.CFG can hold only 254 ADF-Files. Please remove some of your ADF files from the "
               "left list.");
inline constexpr char16_t kHxcV2Full[] =
    FLOPDEX_TR("Flopdex",
               "Sorry! This HxCsdfe.CFG can hold only %1 ADF-Files. Please remove some of your ADF files from the "
               "left list.");
inline constexpr char16_t kSaveSelectorQuestion[] =
    FLOPDEX_TR("Flopdex", "Are you sure you want to save the changes to the file SELECTOR.ADF on your flash drive?");
inline constexpr char16_t kSaveHxcQuestion[] =
    FLOPDEX_TR("Flopdex", "Are you sure you want to save the changes to the file HxCsdfe.CFG on your flash drive?");
inline constexpr char16_t kSaved[] = FLOPDEX_TR("Flopdex", "Changes saved to flash drive.");
inline constexpr char16_t kRemoved[] = FLOPDEX_TR("Flopdex", "You can remove now your flash drive!");
inline constexpr char16_t kRemoveFailed[] = FLOPDEX_TR("Flopdex", "Failed to remove flash drive!");
inline constexpr char16_t kNothingLoaded[] =
    FLOPDEX_TR("Flopdex", "Nothing was saved: the slot file of this drive could not be read.");
inline constexpr char16_t kUnsavedQuestion[] =
    FLOPDEX_TR("Flopdex",
               "The slot list has changes that are not saved.\nSave them to the flash drive before going on?");
inline constexpr char16_t kFinishCutSave[] = FLOPDEX_TR(
    "Flopdex",
    "Finish the cut save now? Yes writes the new table that was being saved; No writes the old table back.");
inline constexpr char16_t kNotOneVolume[] =
    FLOPDEX_TR("Flopdex",
               "The slot file and the raw volume of this drive could not be shown to be the same volume, so it was "
               "not loaded.");
// Drives that come and go, and refused raw access.
inline constexpr char16_t kDriveGone[] =
    FLOPDEX_TR("Flopdex", "The flash drive %s was removed, so its lists were emptied.");
inline constexpr char16_t kDriveGoneUnsaved[] =
    FLOPDEX_TR("Flopdex",
               "The flash drive %s was removed before its changes were saved. The changes could not be saved, and "
               "its lists were emptied.");
inline constexpr char16_t kBackupSlots[] = FLOPDEX_TR("Flopdex", "%1 slots");
inline constexpr char16_t kBackupCut[] = FLOPDEX_TR("Flopdex", "(this save was cut off)");
inline constexpr char16_t kRestoreTitle[] = FLOPDEX_TR("Flopdex", "Restore an earlier table");
inline constexpr char16_t kRestoreLabel[] =
    FLOPDEX_TR("Flopdex", "Tables saved to this stick from this computer, newest first:");
inline constexpr char16_t kNoBackups[] =
    FLOPDEX_TR("Flopdex", "No earlier table of this stick is kept on this computer.");
inline constexpr char16_t kSaveCutKept[] =
    FLOPDEX_TR("Flopdex",
               "The save was cut: the stick may hold part of the new table; your edits are kept; plug the stick in "
               "again to finish the save");
inline constexpr char16_t kNoDriveHint[] =
    FLOPDEX_TR("Flopdex",
               "Plug in the emulator's USB stick. Its slot file (SELECTOR.ADF or HXCSDFE.CFG) must be in the top "
               "folder.");
inline constexpr char16_t kRawRefused[] =
    FLOPDEX_TR("Flopdex",
               "Reading the stick's raw volume was refused, so the ADF list is empty.\nTo try again, choose this "
               "entry in \"Flash Drive:\" again.");
inline constexpr char16_t kRawCancelled[] =
    FLOPDEX_TR("Flopdex",
               "You cancelled the authorisation to read the stick's raw volume, so the ADF list is empty.\nTo try "
               "again, choose this entry in \"Flash Drive:\" again.");
inline constexpr char16_t kRemoveCancelled[] =
    FLOPDEX_TR("Flopdex",
               "Failed to remove flash drive!\n\nYou cancelled the authorisation, so the removal was not tried "
               "again.");
inline constexpr char16_t kRemoveNotAuthorized[] =
    FLOPDEX_TR("Flopdex",
               "Failed to remove flash drive!\n\nThe system did not authorise the removal, so it was not tried "
               "again.");
// The marks of the ADF list.
inline constexpr char16_t kInSlotTip[] = FLOPDEX_TR("Flopdex", "In the slot list: slot %s");
inline constexpr char16_t kInSlotsTip[] = FLOPDEX_TR("Flopdex", "In the slot list: slots %s");
inline constexpr char16_t kLinkTip[] = FLOPDEX_TR("Flopdex", "%1\n8.3 name: %2, first cluster %3, %4 bytes");
// The tooltip of a shown name that is neither the file name nor its shortening (kShortenedTip).
inline constexpr char16_t kEditedNameTip[] =
    FLOPDEX_TR("Flopdex", "The drive shows this disk as \"%1\", not by its file name %2");
inline constexpr char16_t kSlotFileTip[] =
    FLOPDEX_TR("Flopdex", "The slot file itself (the selector disk), not an image to add");
inline constexpr char16_t kUnusableSlotTip[] =
    FLOPDEX_TR("Flopdex", "The firmware refuses this slot: its name gives no image type (Fix Slot Names rewrites it)");
// The data exchange's own messages.
inline constexpr char16_t kParseIntError[] = FLOPDEX_TR("Flopdex", "Please enter an integer.");
inline constexpr char16_t kRangeFormat[] = FLOPDEX_TR("Flopdex", "Enter an integer between %1 and %2.");

// The ADF list's columns: the scan index, the file name and the folder path.
inline constexpr int kAdfIndexColumn = 0;
inline constexpr int kAdfNameColumn = 1;
inline constexpr int kAdfPathColumn = 2;

// How a fill of the ADF list went.
struct AdfFillOutcome {
  // The system's error code when the drive's raw volume could not be opened
  // (a refusal or a cancelled authorisation is told to the user); 0 otherwise.
  int rawOpenError = 0;
  // The sentence that says why the drive's volume was refused (exFAT, NTFS,
  // no FAT volume, ...), in the user's language; empty otherwise.
  std::u16string refusal;
  // Folders of the drive that could not be read whole: the list lacks what
  // they held.
  std::size_t unreadFolders = 0;
  // The images of the rows (ImageSet::Finish done), where the load found them
  // itself; otherwise the window reads them from the filled list.
  std::optional<ImageSet> images{};
};

// Fills the ADF list with every .adf file of the drive with this letter.
using AdfListFiller = std::function<AdfFillOutcome(const std::u16string& driveLetter, CListCtrl& adfList)>;

// What a load of the ADF list that runs beside the window tells the window,
// always on the window's thread and in order: the rows in batches (in list
// order), then done once. `memory` is a block the load may fill (its memory
// kept: the block of the load before, which the rows event keeps).
struct AdfLoadEvents {
  std::function<void(RowBlock&&)> rows;
  RowBlock memory;
  std::function<void(AdfFillOutcome)> done;
};

// How far a load has come: folders read, images found in them.
struct AdfLoadProgress {
  std::size_t folders = 0;
  std::size_t images = 0;
};

// A running load of the ADF list (made by an AdfListLoader).
class AdfLoad {
 public:
  // Stops the load and waits until it has stopped.
  virtual ~AdfLoad() = default;
  // No event comes after this call; the load stops as soon as it can. Does
  // not wait for it.
  virtual void Stop() = 0;
  // Whether the load has come to its end (its destruction waits for nothing).
  virtual bool Ended() const = 0;
  // How far it has come now (read from any thread's writes, without waiting).
  virtual AdfLoadProgress Progress() const = 0;
};

// Starts a load of the ADF list of the drive with this letter.
using AdfListLoader = std::function<std::unique_ptr<AdfLoad>(const std::u16string& driveLetter, AdfLoadEvents events)>;

inline constexpr char16_t kAdfLoadProgress[] =
    FLOPDEX_TR("Flopdex", "Reading the stick: %1 folders, %2 images found");
// The line above the slot list when folders of the stick could not be read.
inline constexpr char16_t kUnreadFolder[] =
    FLOPDEX_TR("Flopdex", "1 folder of this stick could not be read: the image list is incomplete");
inline constexpr char16_t kUnreadFolders[] =
    FLOPDEX_TR("Flopdex", "%1 folders of this stick could not be read: the image list is incomplete");
// That line for `folders` folders (in the user's language); empty for none.
std::u16string UnreadFoldersNotice(std::size_t folders);

// The controls of the main window that the logic touches.
struct DialogControls {
  CListCtrl& slotList;    // 1000, the slot list (left)
  CListCtrl& adfList;     // 1001, the ADF list (right)
  CEdit& adfCount;        // 1002 "ADFs Count:"
  CEdit& cfgChanges;      // 1003 "Cfg changes:"
  CComboBox& lastUsed;    // 1004 "Last used ADF idx:", sorted
  CComboBox& drive;       // 1005 "Flash Drive:", unsorted, item data = mode
};

// Where an .adf file of an ADF-list row lies, in the pieces the row gives.
struct AdfFilePath {
  std::u16string driveRoot;  // "E:\" (the first three characters of the drive entry)
  std::u16string folder;     // the row's folder path without "ROOT\", e.g. "GAMES\"
  std::u16string fileName;
  // The path as the user reads it: E:\GAMES\Game.adf.
  std::u16string Display() const { return driveRoot + folder + fileName; }
};

// A window under the pointer during a drag: its identity, and the list it is
// when it is one of the two lists.
struct DragWindow {
  const void* id = nullptr;
  CListCtrl* list = nullptr;
};

enum class DragCursor { Arrow, NoDrop };

// What the slot list holds: nothing loaded yet, the table of the selected
// drive, or the error row of a load that failed (then there is no table).
enum class TableState { None, Loaded, Failed };

class SlotListEditor {
 public:
  SlotListEditor(DialogControls controls, DialogServices& services, IMessageBox& messages,
                 IWaitCursor& waitCursor, AdfListFiller fillAdfList);

  // Start-up: the slot list gets the SELECTOR.ADF columns, the ADF list its
  // three columns, both select whole rows.
  void InitLists();

  // From now on the ADF list is filled by loads that run beside the window
  // (instead of the filler, which fills it before the call returns).
  void SetAdfListLoader(AdfListLoader loader) { m_loadAdfList = std::move(loader); }
  // Whether a load of the ADF list is running.
  bool AdfLoadRunning() const { return m_adfLoad != nullptr; }
  // Stops a running load of the ADF list: its rows leave the list, and the
  // list is as the load found it (empty). Waits for nothing.
  void StopAdfLoad();
  // Called with true when a load of the ADF list starts, with false when it
  // ended or was stopped: while it runs the window calls ShowAdfLoadProgress
  // now and then (a window that asks costs no repaint on a quick load).
  void SetAdfLoadRunningHandler(std::function<void(bool)> handler) { m_onAdfLoadRunning = std::move(handler); }
  // The running load's progress into the line inside the empty ADF list.
  void ShowAdfLoadProgress();

  // The first tick of the start-up timer: discovery, scan, load of entry 0.
  void OnScanTimer();
  void ScanFlashDrives();
  // Loads the selected "Flash Drive:" entry.
  void LoadSelectedDrive();
  // The user picked a "Flash Drive:" entry: another entry loads (after asking
  // about unsaved edits; Cancel selects the loaded entry again), the loaded
  // entry loads again only when its load failed.
  void OnDriveChosen();
  // The user chose another "Last used ADF idx:" entry.
  void OnLastUsedChanged();
  // After every drop: renumbers the rows and updates the bottom controls.
  void RefreshSlotList();
  // Data exchange with the bottom controls, in the order of the dialog's
  // exchange. Reading stops at the first value that fails its check (after
  // showing why) and returns false.
  bool UpdateData(bool saveAndValidate);

  // Drag and drop.
  void BeginDrag(CListCtrl& list, int row);
  DragCursor DragMove(DragWindow window, ListPoint clientPoint);
  // The button went up over `list` (nullptr: over anything else).
  void EndDrag(CListCtrl* list);
  void DropItems(CListCtrl* dragList, CListCtrl* dropList);
  void InsertFromAdfList(CListCtrl& adfList, CListCtrl& slotList);
  // The files of the ADF list's selected rows at m_nDropIndex (-1: at the end)
  // as new slots, or as the Disk B of slot m_nDropIndex.
  void InsertAdfRows(CListCtrl& adfList, CListCtrl& slotList, bool diskB);
  void MoveWithinSlotList(CListCtrl& slotList, CListCtrl& dropList);
  void RemoveToAdfList(CListCtrl& slotList, CListCtrl& adfList);
  // Size of the file in the mounted file system, -1 when it cannot be had.
  std::int32_t GetAdfFileSize(const AdfFilePath& path) const;

  // Edits by key or menu; each is one step of the history, as a drop is.
  // The selected ADF rows become slots after the last selected slot (or at
  // the end), and are then the selected slots. With `asDiskB`, in HXCSDFE.CFG
  // mode, one selected file with a selected slot becomes that slot's Disk B
  // instead: the answer the Disk B question of a drop asks for.
  void AddSelectedAdfs(bool asDiskB);
  bool CanAddAsDiskB() const;
  // The selected slots leave the list, as when they are dragged onto the ADF list.
  void RemoveSelectedSlots();
  // Each selected slot moves one row up (-1) or down (1), past the next slot
  // that is not selected; slots at the edge stay, and they stay selected.
  void MoveSelectedSlots(int step);

  // The history of the table's edits: drops, keys, menus and the last-used
  // entry. Undo and redo put the rows and the entry back and renumber; a load
  // clears the history, a save keeps it (the modified mark compares with the
  // saved table, so it goes when the edits are undone back to it).
  void Undo();
  void Redo();
  const EditHistory& History() const { return m_history; }
  // Called whenever the history changes.
  void SetHistoryHandler(std::function<void()> handler) { m_onHistory = std::move(handler); }

  // "%s: %x" of the first selected row, shown in an OK box.
  void OnDoubleClick(const CListCtrl& list);

  // "Save": true when the dialog is to end (nothing loaded).
  bool OnSave();
  // Before the edits would be dropped (closing, another drive, removal): true
  // when the work may go on. Unsaved edits ask Save / Discard / Cancel; Save
  // goes on only when the save succeeded.
  bool MayDropEdits();
  TableState State() const { return m_tableState; }
  // Whether the slot list or the last-used entry differs from what was loaded
  // or last saved.
  bool IsModified() const { return m_bModified; }
  // Called whenever IsModified() changes.
  void SetModifiedHandler(std::function<void(bool)> handler) { m_onModified = std::move(handler); }
  // The line above the slot list: why the drive will not use the table as it
  // stands (the file's version, the stick's settings, slots whose type the
  // firmware refuses), empty when nothing is wrong.
  std::u16string TableNotice() const { return m_notice; }
  // Whether the line of the notice, shown now (`shown`), keeps its place and
  // height though the notice is empty: while a load reads the stick's images
  // (a table loaded again mostly has its notice again when they are known,
  // and the slot list below does not jump up and back). The windows ask again
  // when the load ends.
  bool HoldsNoticeLine(bool shown) const { return shown && m_notice.empty() && AdfLoadRunning(); }
  void SetNoticeHandler(std::function<void()> handler) { m_onNotice = std::move(handler); }
  // Slots (rows) whose name or type the firmware refuses.
  std::vector<int> UnusableSlots() const;
  // Rewrites the type-giving name bytes of those slots whose file the ADF
  // list holds with the file's 8.3 name: one step of the history.
  void FixSlotNames();
  bool CanFixSlotNames() const;
  // Stale slots: "Re-link" finds each stale disk of the first selected slot
  // by its stored name among the ADF rows (one: its cluster and size follow;
  // several: they are selected, and one selected ADF row among them is taken;
  // none: the user is told). One step of the history.
  bool CanRelink() const;
  void Relink();
  // The slot list's column of the name the emulator shows for Disk A or B
  // ("Shown name"; it shows the stored cell of SELECTOR.ADF's name, version
  // 1's description, version 2's name); -1 when no table is loaded or the
  // table has no Disk B.
  int DisplayNameColumn(bool diskB = false) const;
  // The user's display name for a disk of a slot: mapped to the 8-bit text,
  // cut to the field; one step of the history (nothing when it is the same,
  // or the slot has no such disk).
  void SetDisplayName(int row, const std::u16string& text, bool diskB = false);
  // The slot table the slot list shows (and the editor edits).
  const SlotTableModel& Table() const { return m_table; }
  // Rows written here directly are no edit of the history (as a load's).
  SlotTableModel& Table() { return m_table; }
  // The findings of the slot rows (stale, refused size, in another slot too).
  const std::vector<SlotFinding>& Findings() const { return m_findings; }

  // "Restore an earlier table…": the backups of the loaded slot file kept in
  // the journal on this computer, newest first.
  std::vector<JournalEntry> Backups() const;
  // One line of the backup list: date, slot count, the first names.
  static std::u16string BackupText(const JournalEntry& backup);
  // Puts the table of a backup into the slot list as one edit, saved like any
  // other and undoable until then. False, with a message, when the backup
  // does not fit the loaded slot file (another kind, version or layout).
  bool RestoreBackup(const JournalEntry& backup);
  // The loaded HXCSDFE.CFG's format.
  const HxcFormat& Format() const { return m_format; }
  // The slot list as the clipboard gets it.
  std::u16string BuildClipboardText() const;
  void OnSafeRemoval();

  // The text of the selected "Flash Drive:" entry (empty when none).
  std::u16string SelectedDriveText() const;

  // Drives came or went (a mount or an unmount): discovery runs again and the
  // "Flash Drive:" entries follow, without touching the entries that stay. A
  // new drive is loaded when nothing is. When the loaded drive went, its lists
  // empty and the user is told once (whether edits were lost with it).
  void OnDrivesChanged();
  // The text the empty slot list shows: the hint to plug in a stick while the
  // box has no entry, else nothing.
  std::u16string EmptyListHint() const;
  // The text the empty ADF list shows: how far a running load has come, why
  // the loaded drive's volume was refused, else nothing.
  std::u16string EmptyAdfListHint() const { return m_adfLoad ? m_adfProgress : m_adfRefusal; }
  // Called after the entries of the "Flash Drive:" box changed.
  void SetEntriesChangedHandler(std::function<void()> handler) { m_onEntriesChanged = std::move(handler); }
  // Whether the last ADF-list fill was refused raw access (choosing the loaded
  // entry again tries again).
  bool AdfListRefused() const { return m_bAdfRefused; }

  // State of the window, named as the dialog's members.
  int m_nMode = kModeNone;
  int m_viewColumnsMode = kModeNone;  // the mode the slot view's columns were made for
  int m_nAdfCount = 0;
  std::int16_t m_nCfgChanges = 0;
  int m_nLastUsedIdx = 0;
  bool m_bDragging = false;
  int m_nDragIndex = -1;
  int m_nDropIndex = -1;
  CListCtrl* m_pDragList = nullptr;
  CListCtrl* m_pDropList = nullptr;
  DragWindow m_pDropWnd;

 private:
  // What Save would write, to tell an edited table from the loaded one.
  struct TableSnapshot {
    std::vector<std::u16string> cells;
    std::vector<std::uint32_t> data;
    int lastUsed = 0;
    bool operator==(const TableSnapshot&) const = default;
  };
  TableSnapshot Snapshot() const;
  int LastColumn() const;
  SlotListState ReadTable() const;
  // Runs an edit of the slot list: rows keep their origin for the last-used
  // entry, the list is renumbered, and the edit goes into the history.
  template <typename Change>
  void ApplyEdit(const char16_t* name, Change change);
  // Replaces every slot row by those of `rows` (columns 0 to the last) as
  // one edit.
  void ReplaceRows(const char16_t* name, const CListCtrl& rows);
  void Record(const char16_t* name, const SlotListState& before);
  void HistoryChanged();
  // Marks the ADF rows whose file is a slot already (by first cluster), and
  // the slot file itself; marks the slots the firmware refuses and updates
  // the notice.
  void UpdateAdfMarks();
  void UpdateSlotMarks();
  // What the view shows of the image each disk points at (its path on the
  // stick; tooltip: the drive's path, the 8.3 name, cluster and size).
  void UpdateLinks();
  // The shown-name cells of the slot list and their marks, from m_findings.
  void UpdateShownNames();
  void SwapRows(int a, int b);
  void MarkClean();
  void UpdateModified();
  bool CapacityAllowsSave();
  // Writes the table (no question); true when it was written.
  bool SaveTable();
  void EmptyBottomControls();
  // Row bookkeeping of a drop, so that the last-used entry follows its disk.
  void RowInserted(int row);
  void RowDeleted(int row);
  std::u16string LastUsedEntry(int slot, int row) const;
  // Fills the "Last used ADF idx:" box in one change: `entry0`, then an entry
  // for each of the first `rows` rows of the slot list.
  void FillLastUsedBox(const std::u16string& entry0, int rows);
  IFileSystem& Files() const;
  // Fills the ADF list of the loaded drive and tells the user when raw access was refused.
  void FillAdfList(const std::u16string& letter);
  // The end of a fill: marks, the hint, and the message of a refused raw access.
  void AdfListFilled(AdfFillOutcome outcome);
  // The loaded drive is gone: its lists are emptied, and nothing is loaded.
  // Empties the window of the loaded drive; `keepRows`: the slot rows and
  // their edits stay (a save of them was cut, the journal holds them).
  void ForgetLoadedDrive(bool keepRows = false);
  // Brings the "Flash Drive:" entries to the drives now; `tell`: the user is told
  // when the loaded drive went. Returns whether the loaded drive went.
  bool FollowDrives(bool tell);
  void EntriesChanged();
  // "E:\GAMES\x.adf (/media/user/GOTEK/GAMES/x.adf)": the path as the entry
  // names it and where it is mounted.
  std::u16string DisplayWithMountedPath(const AdfFilePath& path) const;

  DialogControls m_controls;
  // The slot table; m_controls.slotList shows it through m_slotView.
  SlotTableModel m_table;
  std::unique_ptr<IRowListener> m_slotView;
  DialogServices& m_services;
  IMessageBox& m_messages;
  IWaitCursor& m_waitCursor;
  AdfListFiller m_fillAdfList;
  AdfListLoader m_loadAdfList;
  std::unique_ptr<AdfLoad> m_adfLoad;  // the running load
  // Loads stopped or ended that may still be winding down; each goes once it ended.
  std::vector<std::unique_ptr<AdfLoad>> m_endingLoads;
  std::u16string m_adfProgress;  // the running load's progress line
  RowBlock m_adfRowMemory;       // the largest batch of rows of the last load, its memory for the next one
  std::function<void(bool)> m_onAdfLoadRunning;
  TableState m_tableState = TableState::None;
  int m_nLoadedDrive = -1;
  std::optional<VolumeIdentity> m_loadedVolume;
  TableSnapshot m_clean;
  bool m_bModified = false;
  // The last save failed after it began writing the stick: the stick may hold
  // part of the new table, the journal holds all of it.
  bool m_bSaveCut = false;
  std::function<void(bool)> m_onModified;
  EditHistory m_history;
  std::function<void()> m_onHistory;
  // During a drop: for each row, the row it was before the drop (-1: new).
  std::vector<int> m_rowOrigins;
  bool m_bAdfRefused = false;
  std::u16string m_adfRefusal;  // why the last fill's volume was refused
  std::size_t m_unreadFolders = 0;  // of the last fill
  std::function<void()> m_onEntriesChanged;
  HxcFormat m_format;
  std::u16string m_stickNotice;  // from the file's version and the stick's settings
  std::u16string m_notice;
  std::function<void()> m_onNotice;
  // The images of the ADF list by cluster and size; known only when the fill read the volume.
  ImageSet m_images;
  bool m_imagesKnown = false;
  std::vector<SlotFinding> m_findings;
  // The ADF rows as files of the stick, in row order.
  std::vector<StickFile> AdfRowFiles() const;
};

// "Enter an integer between %1 and %2." with the two bounds.
std::u16string FormatRangeMessage(int min, int max);

}  // namespace flopdex
