#include "app/core/SlotListEditor.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/DisplayNames.h"
#include "app/core/DriveEntries.h"
#include "app/core/SlotListText.h"
#include "common/FileStatus.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "slotfiles/SlotFile.h"
#include "slotfiles/StickSettings.h"
#include "tree/FolderEntry.h"

namespace flopdex {
namespace {

constexpr unsigned kSelected = CListCtrl::kStateSelected;

// The ADF list's columns.
constexpr int kAuto = CListCtrl::kAutosizeUseHeader;
constexpr ColumnDef kAdfColumns[] = {{FLOPDEX_TR("Flopdex", "Index"), kAuto},
                                     {FLOPDEX_TR("Flopdex", "Filename"), 150, true},
                                     {FLOPDEX_TR("Flopdex", "Filepath"), kAuto, true}};

// "%d" as the dialog's data exchange reads it: blanks, an optional sign, at
// least one digit, blanks; the value must fit the target's range.
bool ParseExchangedInt(std::u16string_view text, std::int64_t min, std::int64_t max, std::int64_t& value) {
  std::size_t i = 0;
  auto blank = [&](std::size_t k) { return k < text.size() && (text[k] == u' ' || text[k] == u'\t'); };
  while (blank(i)) ++i;
  bool negative = false;
  // The index moves past either sign, but only a minus sets the flag.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  std::int64_t v = 0;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i++] - u'0');
    // The twelfth digit ends the scan, which keeps v far inside 64 bits. Leading zeros count as
    // digits too, so 000000000012 is refused.
    if (++digits > 11) return false;  // far beyond any range checked here
  }
  while (blank(i)) ++i;
  // A lone sign has no digits, and in "12x" the scan stops before the end; both are refused.
  if (digits == 0 || i != text.size()) return false;
  // The value is stored before the range check, so a caller may use it only when the result is
  // true.
  value = negative ? -v : v;
  return value >= min && value <= max;
}

std::u16string Hex(std::uint32_t value) {
  char buffer[16];
  // A 32-bit value has at most eight hex digits, so the buffer has room for them and the final
  // NUL.
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
  return Widen(buffer);
}

// A name of one folder or file as it may reach the file system: a name from the
// raw volume that is empty, "." or "..", or holds a separator or a NUL, could
// name another file or none, and is refused.
bool IsPlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c == u'/' || c == u'\\' || c == u'\0') return false;
  }
  return true;
}

// The writer's faults held back, so that a failed save shows one box: what
// failed, then why. Questions and successes go straight to the user.
class HeldFaults final : public IMessageBox {
 public:
  explicit HeldFaults(IMessageBox& inner) : m_inner(inner) {}
  void ShowOk(const std::u16string& text) override { m_held.push_back(text); }
  void ShowInfo(const std::u16string& text) override { m_inner.ShowInfo(text); }
  bool AskYesNo(const std::u16string& text) override { return m_inner.AskYesNo(text); }
  SaveChoice AskSaveDiscardCancel(const std::u16string& text) override { return m_inner.AskSaveDiscardCancel(text); }
  // "Error saving changes to flash drive." and the faults held, in one box.
  void ShowFailure() {
    std::u16string text = Tr(kSaveFailed);
    for (const std::u16string& fault : m_held) text += u"\n\n" + fault;
    m_held.clear();
    m_inner.ShowOk(text);
  }
  // Faults of a save that went through after all, each as it came.
  ~HeldFaults() override {
    for (const std::u16string& fault : m_held) m_inner.ShowOk(fault);
  }
  HeldFaults(const HeldFaults&) = delete;
  HeldFaults& operator=(const HeldFaults&) = delete;

 private:
  IMessageBox& m_inner;
  std::vector<std::u16string> m_held;
};

}  // namespace

std::u16string FormatRangeMessage(int min, int max) {
  return FormatText(Tr(kRangeFormat), {FormatInt32(min), FormatInt32(max)});
}

SlotListEditor::SlotListEditor(DialogControls controls, DialogServices& services, IMessageBox& messages,
                               IWaitCursor& waitCursor, AdfListFiller fillAdfList)
    : m_controls(controls),
      m_services(services),
      m_messages(messages),
      m_waitCursor(waitCursor),
      m_fillAdfList(std::move(fillAdfList)) {
  m_slotView = m_controls.slotList.ShowRows(m_table);
  m_table.SetListener(m_slotView.get());
}

IFileSystem& SlotListEditor::Files() const {
  return m_services.files != nullptr ? *m_services.files : SystemFileSystem();
}

void SlotListEditor::InitLists() {
  m_bDragging = false;
  m_nDragIndex = -1;
  m_nDropIndex = -1;
  InsertSlotViewColumns(m_controls.slotList, kModeSelector);
  m_viewColumnsMode = kModeSelector;
  InsertColumns(m_controls.adfList, kAdfColumns);
}

std::u16string SlotListEditor::SelectedDriveText() const {
  const int sel = m_controls.drive.GetCurSel();
  return sel >= 0 ? m_controls.drive.GetLBText(sel) : std::u16string();
}

// --- Discovery ---------------------------------------------------------------

void SlotListEditor::OnScanTimer() {
  m_nMode = kModeNone;
  if (m_services.discoverDrives) m_services.discoverDrives(m_services.drives);
  ScanFlashDrives();
  if (m_controls.drive.GetCount() > 0) {
    m_controls.drive.SetCurSel(0);
    m_nMode = static_cast<int>(m_controls.drive.GetItemData(0));
    LoadSelectedDrive();
  }
  EntriesChanged();
}

void SlotListEditor::ScanFlashDrives() {
  // Entries are appended without emptying the box first, which fits the first scan. Later changes
  // go through FollowDrives, which compares the box with the drives.
  for (const DriveEntry& entry : OfferedDriveEntries(m_services.drives)) {
    m_controls.drive.AddString(entry.text);
    // Mode and tooltip go to the last index, which relies on AddString putting the new entry at
    // the end.
    const int last = m_controls.drive.GetCount() - 1;
    m_controls.drive.SetItemData(last, static_cast<std::uint32_t>(entry.mode));
    if (!entry.toolTip.empty()) m_controls.drive.SetItemToolTip(last, entry.toolTip);
  }
}

// --- Loading -----------------------------------------------------------------

std::u16string SlotListEditor::LastUsedEntry(int slot, int row) const {
  const CListCtrl& slots = m_table;
  if (m_nMode == kModeHxc) {
    return FormatIndex3(slot) + u" A: " + slots.GetItemText(row, 1) + u"  B: " + slots.GetItemText(row, 3);
  }
  return FormatIndex3(slot) + u" - " + slots.GetItemText(row, 1);
}

void SlotListEditor::LoadSelectedDrive() {
  ScopedWaitCursor wait(m_waitCursor);
  StopAdfLoad();
  // A load beside the window starts first: it reads the volume while the
  // lists are emptied and the table is read here (its rows come after this
  // call; a table whose file is not on that volume stops it).
  const bool adfBeside = static_cast<bool>(m_loadAdfList);
  if (adfBeside) FillAdfList(SelectedDriveText().substr(0, 1));
  m_controls.adfList.DeleteAllItems();
  CListCtrl& slots = m_table;
  CListCtrl& view = m_controls.slotList;
  slots.DeleteAllItems();
  m_table.KeepStoredSlots({}, 0);
  m_controls.lastUsed.ResetContent();

  const int sel = m_controls.drive.GetCurSel();
  m_nMode = sel >= 0 ? static_cast<int>(m_controls.drive.GetItemData(sel)) : kModeNone;
  m_nLoadedDrive = sel;
  m_bSaveCut = false;
  m_tableState = TableState::None;
  m_loadedVolume.reset();
  m_format = HxcFormat{};
  m_stickNotice.clear();
  m_imagesKnown = false;
  m_unreadFolders = 0;
  // The view's columns are made again only for a table of the other kind
  // (each new column is laid out and repainted, and a width the user set
  // would go).
  if (!SameSlotColumns(m_nMode, m_viewColumnsMode)) {
    while (view.GetColumnCount() > 0) view.DeleteColumn(0);
    InsertSlotViewColumns(view, m_nMode);
    m_viewColumnsMode = m_nMode;
  }
  const std::u16string text = SelectedDriveText();
  const std::u16string letter = text.substr(0, 1);
  const char16_t driveLetter = letter.empty() ? u'\0' : letter[0];

  const SlotFileEnv env{m_services.drives, m_messages, Files(), m_services.journal};
  bool fillAdfs = true;
  bool adfStarted = adfBeside;
  auto load = [&](auto& file, const char16_t* fileName, const char16_t* listError, const char16_t* entry0) {
    // The slot file and the raw volume whose clusters its slots name must be
    // one volume. A missing file is left to the read, which reports it.
    std::string why;
    m_loadedVolume = m_services.drives.Identify(driveLetter, fileName, why);
    if (!m_loadedVolume && m_services.drives.RootFileExists(driveLetter, fileName)) {
      StopAdfLoad();
      m_messages.ShowOk(Tr(kNotOneVolume) + u"\n\n" + Utf8ToWide(why));
      slots.InsertItem(0, u"0");
      slots.SetItemText(0, 1, Tr(listError));
      m_tableState = TableState::Failed;
      fillAdfs = false;
      return;
    }
    // The rows are shown in one insertion when the table is read.
    slots.SetRedraw(false);
    bool filled = file.FillList(slots);
    slots.SetRedraw(true);
    if (filled && file.Damage() == TableDamage::CutSave) {
      // A save of this table was cut: the stick holds neither table whole.
      const std::u16string what = FormatText(Tr(kCutSaveFound), {fileName});
      const bool finish = m_messages.AskYesNo(what + u"\n\n" + Tr(kFinishCutSave));
      // The recovery writes to the stick: its volume is read after it.
      StopAdfLoad();
      adfStarted = false;
      if (file.Recover(finish)) {
        slots.DeleteAllItems();
        file.ClearRecords();
        slots.SetRedraw(false);
        filled = file.FillList(slots);
        slots.SetRedraw(true);
      }
    } else if (filled && file.Damage() == TableDamage::BlankRecords) {
      m_messages.ShowOk(FormatText(Tr(kBlankRecordsFound), {fileName, FormatAsInt32(static_cast<std::uint32_t>(file.BlankSlots()))}));
    }
    if (!filled) {
      m_tableState = TableState::Failed;
      return;
    }
    m_tableState = TableState::Loaded;
    // What a save writes back unchanged: the slots as they were read.
    m_table.KeepStoredSlots(file.StoredSlots(), LastSlotColumn(m_nMode));
    m_nAdfCount = static_cast<int>(file.SlotCount()) - 1;
    m_nCfgChanges = static_cast<std::int16_t>(file.UsageCount());
    m_nLastUsedIdx = static_cast<int>(file.LastUsed());
    FillLastUsedBox(entry0, static_cast<int>(file.SlotCount()) - 1);
    UpdateData(false);
  };
  if (m_nMode == kModeSelector) {
    CSelectorADFFile file(letter, env);
    load(file, SelectorLayout::kFileName, SelectorLayout::kListError, u"0 - SELECTOR.ADF");
  } else if (m_nMode == kModeHxc) {
    CHxCsdfeCFGFile file(letter, env);
    load(file, HxcLayout::kFileName, HxcLayout::kListError, u"0 - AUTOBOOT.HFE");
    if (m_tableState == TableState::Loaded) {
      m_format = file.Format();
      const auto ffConfig = ReadRootFile(m_services.drives, Files(), driveLetter, kFfConfigName);
      for (const std::u16string& notice : HxcStickNotices(m_format, ffConfig)) {
        if (!m_stickNotice.empty()) m_stickNotice += u'\n';
        m_stickNotice += notice;
      }
    }
  }
  // Without a table the bottom controls show nothing of the drive before.
  if (m_tableState == TableState::Failed) EmptyBottomControls();
  MarkClean();
  m_history.Clear();
  HistoryChanged();

  if (fillAdfs && !adfStarted) {
    m_bAdfRefused = false;
    FillAdfList(letter);
  }
}

void SlotListEditor::EmptyBottomControls() {
  m_nAdfCount = 0;
  m_nCfgChanges = 0;
  m_nLastUsedIdx = 0;
  // The text is made empty rather than "0", so these fields do not look like values read from a
  // drive.
  m_controls.adfCount.SetWindowText(u"");
  m_controls.cfgChanges.SetWindowText(u"");
  m_controls.lastUsed.ResetContent();
}

void SlotListEditor::OnDriveChosen() {
  const int sel = m_controls.drive.GetCurSel();
  if (sel < 0) return;
  // Picking the loaded entry again keeps the edits; a failed load is tried again.
  if (sel == m_nLoadedDrive) {
    if (m_tableState == TableState::Failed) {
      LoadSelectedDrive();
    } else if (m_bAdfRefused) {
      // Only the ADF list is read again here. The slot table had loaded, and its edits must
      // survive the new try.
      m_controls.adfList.DeleteAllItems();
      FillAdfList(SelectedDriveText().substr(0, 1));
    }
    return;
  }
  if (!MayDropEdits()) {
    // The lists have not been touched yet, so a declined switch needs no more than the box put
    // back on the loaded entry.
    m_controls.drive.SetCurSel(m_nLoadedDrive);
    return;
  }
  LoadSelectedDrive();
}

void SlotListEditor::OnLastUsedChanged() {
  // The box already shows the new choice when this runs. The old one is therefore put in from the
  // member; otherwise both states would be equal and nothing would be recorded.
  SlotListState before = ReadTable();
  before.lastUsed = m_nLastUsedIdx;
  m_nLastUsedIdx = m_controls.lastUsed.GetCurSel();
  UpdateModified();
  Record(FLOPDEX_TR("Flopdex", "Last Used Entry"), before);
}

SlotListEditor::TableSnapshot SlotListEditor::Snapshot() const {
  const CListCtrl& slots = m_table;
  const int lastColumn = LastColumn();
  TableSnapshot snapshot;
  for (int r = 0; r < slots.GetItemCount(); ++r) {
    for (int c = 1; c <= lastColumn; ++c) snapshot.cells.push_back(slots.GetItemText(r, c));
    snapshot.data.push_back(slots.GetItemData(r));
  }
  snapshot.lastUsed = m_controls.lastUsed.GetCurSel();
  return snapshot;
}

void SlotListEditor::MarkClean() {
  // The snapshot is replaced before the flag is worked out, so the table then compares as
  // unmodified whatever the flag was.
  m_clean = Snapshot();
  UpdateModified();
}

void SlotListEditor::UpdateModified() {
  // Only a loaded table can differ from its file; the error row has none.
  const bool modified = m_tableState == TableState::Loaded && Snapshot() != m_clean;
  // The callback runs when the flag flips, not after each edit.
  if (modified == m_bModified) return;
  m_bModified = modified;
  if (m_onModified) m_onModified(modified);
}

void SlotListEditor::RowInserted(int row) {
  // A row equal to the size is an append and is accepted. A negative row, as from a refused
  // insertion, is passed over.
  if (row < 0 || static_cast<std::size_t>(row) > m_rowOrigins.size()) return;
  // -1 marks a row that was not there before the edit; AddSelectedAdfs finds the new slots by it.
  m_rowOrigins.insert(m_rowOrigins.begin() + row, -1);
}

void SlotListEditor::RowDeleted(int row) {
  // Unlike an insertion, a deletion needs an existing row, so an index equal to the size is out of
  // range.
  if (row < 0 || static_cast<std::size_t>(row) >= m_rowOrigins.size()) return;
  m_rowOrigins.erase(m_rowOrigins.begin() + row);
}

void SlotListEditor::FillLastUsedBox(const std::u16string& entry0, int rows) {
  // One change of the box instead of one per entry: a table holds up to 999 slots.
  std::vector<std::u16string> entries{entry0};
  for (int r = 0; r < rows; ++r) entries.push_back(LastUsedEntry(r + 1, r));
  m_controls.lastUsed.SetStrings(entries);
}

void SlotListEditor::RefreshSlotList() {
  CListCtrl& slots = m_table;
  const int rows = slots.GetItemCount();
  for (int r = 0; r < rows; ++r) slots.SetItemText(r, 0, FormatIndex3(r + 1));
  m_nAdfCount = rows;
  // Entries 0 to rows are valid; only one past them is brought back.
  if (m_nLastUsedIdx > rows) m_nLastUsedIdx = rows;
  FillLastUsedBox(m_nMode == kModeHxc ? u"0 - AUTOBOOT.HFE" : u"0 - SELECTOR.ADF", rows);
  UpdateData(false);
  UpdateModified();
}

bool SlotListEditor::UpdateData(bool saveAndValidate) {
  // With false the members go to the controls, with true the controls are parsed into the members.
  if (!saveAndValidate) {
    m_controls.adfCount.SetWindowText(FormatInt32(m_nAdfCount));
    m_controls.cfgChanges.SetWindowText(FormatInt32(m_nCfgChanges));
    m_controls.lastUsed.SetCurSel(m_nLastUsedIdx);
    return true;
  }
  std::int64_t value = 0;
  // "ADFs Count:": an int, then checked against 0 ... 1000.
  if (!ParseExchangedInt(m_controls.adfCount.GetWindowText(), std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), value)) {
    m_messages.ShowOk(Tr(kParseIntError));
    // A failed check returns at once, so the members further down keep their old values. SaveTable
    // goes on regardless and takes the last-used entry from the control itself.
    return false;
  }
  m_nAdfCount = static_cast<int>(value);
  if (m_nAdfCount < 0 || m_nAdfCount > 1000) {
    m_messages.ShowOk(FormatRangeMessage(0, 1000));
    return false;
  }
  // "Cfg changes:": a signed 16-bit number.
  if (!ParseExchangedInt(m_controls.cfgChanges.GetWindowText(), std::numeric_limits<std::int16_t>::min(),
                         std::numeric_limits<std::int16_t>::max(), value)) {
    m_messages.ShowOk(Tr(kParseIntError));
    return false;
  }
  m_nCfgChanges = static_cast<std::int16_t>(value);
  m_nLastUsedIdx = m_controls.lastUsed.GetCurSel();
  return true;
}

// --- Drag and drop -------------------------------------------------------------

void SlotListEditor::BeginDrag(CListCtrl& list, int row) {
  m_nDragIndex = row;
  m_bDragging = true;
  m_nDropIndex = -1;
  m_pDragList = &list;
  // The source list counts as the first window under the pointer, so the first move inside it is
  // not treated as leaving a window.
  m_pDropWnd = DragWindow{&list, &list};
}

DragCursor SlotListEditor::DragMove(DragWindow window, ListPoint clientPoint) {
  if (window.id != m_pDropWnd.id) {
    // The pointer left a window: take the insertion line off it.
    if (CListCtrl* left = m_pDropWnd.list) left->SetInsertMark(CListCtrl::kInsertMarkNone);
    // A row index belongs to the window it was measured in; kept on, it would point to a place in
    // the wrong list.
    m_nDropIndex = -1;
  }
  m_pDropWnd = window;
  CListCtrl* list = window.list;
  // Dragging ADFs over their own list changes nothing, so it is shown as no drop.
  const bool refused = m_pDragList == &m_controls.adfList && list == &m_controls.adfList;
  if (list == nullptr || refused) return DragCursor::NoDrop;

  m_nDropIndex = list->HitTest(clientPoint);
  if (list == &m_controls.adfList) {
    // Slots dropped on the ADF list leave the slot list: no place in it counts.
    list->SetInsertMark(CListCtrl::kInsertMarkWholeList);
  } else {
    // The drop lands in front of the row under the pointer; below the last
    // row (-1) it appends.
    list->SetInsertMark(m_nDropIndex == -1 ? list->GetItemCount() : m_nDropIndex);
  }
  return DragCursor::Arrow;
}

void SlotListEditor::EndDrag(CListCtrl* list) {
  m_bDragging = false;
  if (m_pDropWnd.list != nullptr) m_pDropWnd.list->SetInsertMark(CListCtrl::kInsertMarkNone);
  if (list == nullptr) return;
  m_pDropList = list;
  list->SetInsertMark(CListCtrl::kInsertMarkNone);
  // The place of the drop is the m_nDropIndex left by the last DragMove; it is not measured again
  // here.
  DropItems(m_pDragList, m_pDropList);
}

int SlotListEditor::LastColumn() const { return LastSlotColumn(m_nMode); }

SlotListState SlotListEditor::ReadTable() const {
  return SlotListState::Read(m_table, LastColumn(), m_controls.lastUsed.GetCurSel());
}

void SlotListEditor::Record(const char16_t* name, const SlotListState& before) {
  // The state after the edit is read here, so rows and the last-used box must be final by now. An
  // edit that changed nothing gives no entry in the history.
  if (auto edit = TableEdit::Between(name, before, ReadTable())) {
    m_history.Push(std::move(*edit));
    HistoryChanged();
  }
}

void SlotListEditor::HistoryChanged() {
  UpdateAdfMarks();
  UpdateSlotMarks();
  if (m_onHistory) m_onHistory();
}

void SlotListEditor::UpdateAdfMarks() {
  CListCtrl& adfs = m_controls.adfList;
  const CListCtrl& slots = m_table;
  std::unordered_map<std::uint32_t, std::vector<int>> slotsOf;
  if (m_tableState == TableState::Loaded) {
    const bool diskB = HasDiskB(m_nMode, m_format);
    for (int r = 0; r < slots.GetItemCount(); ++r) {
      const std::uint32_t cluster = slots.GetItemData(r);
      if (cluster != 0) slotsOf[cluster].push_back(r + 1);
      if (!diskB || slots.GetItemText(r, 3).empty()) continue;
      const auto clusterB = static_cast<std::uint32_t>(ParseLenientInt32(slots.GetItemText(r, 5)));
      if (clusterB == 0) continue;
      std::vector<int>& of = slotsOf[clusterB];
      if (of.empty() || of.back() != r + 1) of.push_back(r + 1);
    }
  }
  // The tooltips' texts, looked up once for all rows.
  const std::u16string slotFileTip = Tr(kSlotFileTip), inSlotTip = Tr(kInSlotTip), inSlotsTip = Tr(kInSlotsTip);
  // The slot file itself: SELECTOR.ADF (any case) in the root folder. The
  // name is checked first: it rules out nearly every row without its path.
  constexpr std::u16string_view kSlotFile = u"SELECTOR.ADF";
  std::u16string cell;  // for a list that keeps no text to look at
  auto isSlotFile = [&](int row) {
    if (!EqualsIgnoringAsciiCase(adfs.ItemTextView(row, kAdfNameColumn, cell), kSlotFile)) return false;
    const std::u16string_view path = adfs.ItemTextView(row, kAdfPathColumn, cell);
    return path.empty() || path == u"ROOT\\";
  };
  const int count = adfs.GetItemCount();
  for (int a = 0; a < count; ++a) {
    if (isSlotFile(a)) {
      adfs.SetRowMark(a, CListCtrl::RowMark::NotAnImage, slotFileTip);
      continue;
    }
    const auto found = slotsOf.find(adfs.GetItemData(a));
    if (found == slotsOf.end()) {
      // Most rows of a stick: unmarked, and so they stay.
      if (adfs.GetRowMark(a) != CListCtrl::RowMark::None) adfs.SetRowMark(a, CListCtrl::RowMark::None, {});
      continue;
    }
    std::u16string numbers;
    for (int slot : found->second) {
      if (!numbers.empty()) numbers += u", ";
      numbers += Widen(std::to_string(slot));
    }
    adfs.SetRowMark(a, CListCtrl::RowMark::InUse,
                    FormatText(found->second.size() == 1 ? inSlotTip : inSlotsTip, {numbers}));
  }
}

std::vector<int> SlotListEditor::UnusableSlots() const {
  if (m_tableState != TableState::Loaded) return {};
  return flopdex::UnusableSlots(m_table, m_nMode, m_format);
}

void SlotListEditor::UpdateSlotMarks() {
  CListCtrl& slots = m_table;
  const std::vector<int> bad = UnusableSlots();
  m_findings = m_tableState == TableState::Loaded
                   ? CheckSlots(slots, m_nMode, m_format, m_imagesKnown ? &m_images : nullptr)
                   : std::vector<SlotFinding>();
  const std::u16string tip = Tr(kUnusableSlotTip);
  const FindingTexts findingText;
  std::size_t next = 0, nextFinding = 0;
  std::vector<std::pair<CListCtrl::RowMark, std::u16string>> marks(static_cast<std::size_t>(slots.GetItemCount()));
  for (int r = 0; r < slots.GetItemCount(); ++r) {
    CListCtrl::RowMark mark = CListCtrl::RowMark::None;
    std::u16string text;
    auto add = [&](CListCtrl::RowMark m, const std::u16string& line) {
      // The strongest mark shows; the tooltip tells every finding.
      if (mark == CListCtrl::RowMark::None || m == CListCtrl::RowMark::NotAnImage ||
          (m == CListCtrl::RowMark::Stale && mark == CListCtrl::RowMark::Warning)) {
        mark = m;
      }
      if (!text.empty()) text += u'\n';
      text += line;
    };
    if (next < bad.size() && bad[next] == r) {
      ++next;
      add(CListCtrl::RowMark::NotAnImage, tip);
    }
    for (; nextFinding < m_findings.size() && m_findings[nextFinding].row == r; ++nextFinding) {
      const SlotFinding& f = m_findings[nextFinding];
      if (f.kind == SlotFinding::Kind::Shortened) continue;  // on the shown name's cell
      add(f.kind == SlotFinding::Kind::Stale     ? CListCtrl::RowMark::Stale
          : f.kind == SlotFinding::Kind::BadSize ? CListCtrl::RowMark::NotAnImage
                                                 : CListCtrl::RowMark::Warning,
          findingText(f));
    }
    marks[static_cast<std::size_t>(r)] = {mark, std::move(text)};
  }
  m_table.SetRowMarks(std::move(marks));
  std::u16string notice = m_stickNotice;
  auto addLine = [&](const std::u16string& line) {
    if (line.empty()) return;
    if (!notice.empty()) notice += u'\n';
    notice += line;
  };
  addLine(UnusableSlotsNotice(bad));
  addLine(FindingsNotice(m_findings));
  addLine(UnreadFoldersNotice(m_unreadFolders));
  UpdateLinks();
  UpdateShownNames();
  if (notice == m_notice) return;
  m_notice = std::move(notice);
  if (m_onNotice) m_onNotice();
}

namespace {

// "GAME    ADF" as "GAME.ADF".
std::u16string DottedShortName(const std::u16string& name11) {
  if (name11.size() != 11) return name11;
  auto trimmed = [](std::u16string text) {
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
  };
  const std::u16string base = trimmed(name11.substr(0, 8)), ext = trimmed(name11.substr(8));
  return ext.empty() ? base : base + u"." + ext;
}

}  // namespace

void SlotListEditor::UpdateLinks() {
  if (m_tableState != TableState::Loaded || !m_imagesKnown) {
    m_table.SetLinks(-1, {});
    return;
  }
  const CListCtrl& adfs = m_controls.adfList;
  // The ADF rows of each first cluster a slot names of an image on the stick
  // (the list may be sorted: by item data, read now); a cluster of several
  // rows is told apart by the size.
  struct Linked {
    int row;
    bool diskB;
    std::uint32_t cluster, size;
  };
  std::vector<Linked> linked;
  std::unordered_map<std::uint32_t, std::vector<int>> rowsOf;
  for (int r = 0; r < m_table.GetItemCount(); ++r) {
    for (const bool diskB : {false, true}) {
      SlotDiskRef disk;
      // Cluster 0 is no file's (an empty file has none).
      if (!DiskOfRow(m_table, r, diskB, m_nMode, m_format, disk) || disk.cluster == 0 ||
          !m_images.Contains(disk.cluster, disk.size)) {
        continue;
      }
      rowsOf.try_emplace(disk.cluster);
      linked.push_back({r, diskB, disk.cluster, disk.size});
    }
  }
  if (!rowsOf.empty()) {
    for (int a = 0; a < adfs.GetItemCount(); ++a) {
      const auto of = rowsOf.find(adfs.GetItemData(a));
      if (of != rowsOf.end()) of->second.push_back(a);
    }
  }
  const std::u16string root = SelectedDriveText().substr(0, 3);
  const std::u16string pattern = Tr(kLinkTip);
  std::vector<std::array<SlotTableModel::Link, 2>> links(static_cast<std::size_t>(m_table.GetItemCount()));
  for (const auto& [r, diskB, cluster, size] : linked) {
    for (int a : rowsOf[cluster]) {
      if (static_cast<std::uint32_t>(ParseLenientInt32(adfs.GetItemText(a, kAdfSizeCell))) != size) continue;
      const std::u16string folder = adfs.GetItemText(a, kAdfPathColumn);
      const std::u16string path =
          (folder.size() > 5 ? folder.substr(5) : std::u16string()) + adfs.GetItemText(a, kAdfNameColumn);
      SlotTableModel::Link& link = links[static_cast<std::size_t>(r)][diskB ? 1 : 0];
      link.text = path;
      link.tip = FormatText(pattern, {root + path, DottedShortName(adfs.GetItemText(a, kAdfShortNameCell)),
                                      FormatAsInt32(cluster), FormatAsInt32(size)});
      break;
    }
  }
  m_table.SetLinks(LinkColumn(m_nMode), std::move(links));
}

void SlotListEditor::UpdateShownNames() {
  if (m_tableState != TableState::Loaded) {
    m_table.SetShownNames(-1, {-1, -1}, {});
    return;
  }
  std::vector<std::array<SlotTableModel::CellNote, 2>> notes;
  const std::size_t bytes = DisplayNameBytes(m_nMode, m_format);
  const FindingTexts findingText;
  for (const SlotFinding& f : m_findings) {
    if (f.kind != SlotFinding::Kind::Shortened) continue;
    if (notes.empty()) notes.resize(static_cast<std::size_t>(m_table.GetItemCount()));
    // The program's own shortening, or a name the user gave.
    const bool ours = DefaultDisplayName(f.fileName, bytes).text == f.disk.shown;
    notes[static_cast<std::size_t>(f.row)][f.diskB ? 1 : 0] = {
        CListCtrl::RowMark::Warning,
        ours ? findingText(f) : FormatText(Tr(kEditedNameTip), {f.disk.shown, f.fileName})};
  }
  m_table.SetShownNames(ShownNameColumn(m_nMode, false),
                        {DisplayNameCell(m_nMode, m_format, false),
                         m_nMode == kModeHxc ? DisplayNameCell(m_nMode, m_format, true) : -1},
                        std::move(notes));
}

bool SlotListEditor::CanFixSlotNames() const {
  if (UnusableSlots().empty()) return false;
  return m_format.version != HxcVersion::Unknown;
}

void SlotListEditor::FixSlotNames() {
  const std::vector<int> bad = UnusableSlots();
  if (bad.empty()) return;
  CListCtrl& slots = m_table;
  const CListCtrl& adfs = m_controls.adfList;
  std::unordered_map<std::uint32_t, std::u16string> shortNames;
  for (int a = 0; a < adfs.GetItemCount(); ++a) {
    const std::uint32_t cluster = adfs.GetItemData(a);
    if (cluster != 0) shortNames.emplace(cluster, adfs.GetItemText(a, kAdfShortNameCell));
  }
  ApplyEdit(FLOPDEX_TR("Flopdex", "Fix Slot Names"), [&] {
    for (int r : bad) {
      for (const bool diskB : {false, true}) {
        if (diskB && (!HasDiskB(m_nMode, m_format) || slots.GetItemText(r, 3).empty())) continue;
        if (IsKnownImageType(DiskType(slots, r, diskB, m_format))) continue;
        const std::uint32_t cluster = diskB ? static_cast<std::uint32_t>(ParseLenientInt32(slots.GetItemText(r, 5)))
                                            : slots.GetItemData(r);
        const auto found = shortNames.find(cluster);
        if (found != shortNames.end() && !found->second.empty()) {
          SetDiskTypeFrom(slots, r, diskB, found->second, m_format);
        }
      }
    }
  });
}

std::vector<StickFile> SlotListEditor::AdfRowFiles() const {
  const CListCtrl& adfs = m_controls.adfList;
  std::vector<StickFile> files;
  files.reserve(static_cast<std::size_t>(adfs.GetItemCount()));
  for (int a = 0; a < adfs.GetItemCount(); ++a) {
    files.push_back(StickFile{adfs.GetItemText(a, kAdfPathColumn), adfs.GetItemText(a, kAdfNameColumn),
                              adfs.GetItemData(a),
                              static_cast<std::uint32_t>(ParseLenientInt32(adfs.GetItemText(a, kAdfSizeCell))),
                              adfs.GetItemText(a, kAdfShortNameCell)});
  }
  return files;
}

int SlotListEditor::DisplayNameColumn(bool diskB) const {
  if (m_tableState != TableState::Loaded || DisplayNameCell(m_nMode, m_format, diskB) < 0) return -1;
  return ShownNameColumn(m_nMode, diskB);
}

void SlotListEditor::SetDisplayName(int row, const std::u16string& text, bool diskB) {
  const int column = DisplayNameColumn(diskB) < 0 ? -1 : DisplayNameCell(m_nMode, m_format, diskB);
  CListCtrl& slots = m_table;
  if (column < 0 || row < 0 || row >= slots.GetItemCount()) return;
  if (diskB && slots.GetItemText(row, 3).empty()) return;  // no Disk B in this slot
  const std::size_t bytes = DisplayNameBytes(m_nMode, m_format);
  // One byte per character once mapped.
  std::u16string name = ToSlotText(text).substr(0, bytes);
  if (name.empty() || name == slots.GetItemText(row, column)) return;
  ApplyEdit(FLOPDEX_TR("Flopdex", "Display Name"), [&] { slots.SetItemText(row, column, name); });
}

bool SlotListEditor::CanRelink() const {
  const int row = m_controls.slotList.GetNextItem(-1, CListCtrl::kNextSelected);
  if (row < 0) return false;
  return std::any_of(m_findings.begin(), m_findings.end(),
                     [&](const SlotFinding& f) { return f.row == row && f.kind == SlotFinding::Kind::Stale; });
}

void SlotListEditor::Relink() {
  if (!CanRelink()) return;
  CListCtrl& slots = m_table;
  CListCtrl& adfs = m_controls.adfList;
  const int row = m_controls.slotList.GetNextItem(-1, CListCtrl::kNextSelected);
  const std::vector<StickFile> files = AdfRowFiles();
  struct Link {
    bool diskB;
    std::size_t file;
  };
  std::vector<Link> links;
  for (const SlotFinding& f : m_findings) {
    if (f.row != row || f.kind != SlotFinding::Kind::Stale) continue;
    std::vector<std::size_t> found = RelinkCandidates(files, f.disk, m_nMode, m_format);
    if (found.size() > 1) {
      // The user's pick: one selected ADF row among them.
      std::vector<std::size_t> picked;
      for (std::size_t i : found) {
        if (adfs.GetItemState(static_cast<int>(i), kSelected) != 0) picked.push_back(i);
      }
      if (picked.size() == 1) found = picked;
    }
    if (found.empty()) {
      m_messages.ShowOk(FormatText(Tr(kRelinkNone), {f.disk.stored, FormatInt32(row + 1)}));
      continue;
    }
    if (found.size() > 1) {
      std::vector<int> rows(found.begin(), found.end());
      adfs.SelectOnly(rows);
      adfs.EnsureVisible(rows.front(), false);
      m_messages.ShowOk(FormatText(Tr(kRelinkSeveral), {Widen(std::to_string(found.size())), f.disk.stored,
                                                        FormatInt32(row + 1)}));
      continue;
    }
    links.push_back({f.diskB, found.front()});
  }
  if (links.empty()) return;
  ApplyEdit(FLOPDEX_TR("Flopdex", "Re-link"), [&] {
    for (const Link& link : links) {
      const StickFile& file = files[link.file];
      if (link.diskB) {
        slots.SetItemText(row, 5, FormatAsInt32(file.firstCluster));
        slots.SetItemText(row, 4, FormatAsInt32(file.size));
      } else {
        slots.SetItemData(row, file.firstCluster);
        slots.SetItemText(row, 2, FormatAsInt32(file.size));
      }
    }
  });
}

template <typename Change>
void SlotListEditor::ApplyEdit(const char16_t* name, Change change) {
  const SlotListState before = ReadTable();
  // The last-used entry names a disk, not a place: it follows its row through
  // the edit and falls back to entry 0 when its row goes.
  if (m_controls.lastUsed.GetCurSel() >= 0) m_nLastUsedIdx = m_controls.lastUsed.GetCurSel();
  const int rowsBefore = m_table.GetItemCount();
  m_rowOrigins.resize(static_cast<std::size_t>(rowsBefore));
  std::iota(m_rowOrigins.begin(), m_rowOrigins.end(), 0);
  change();
  m_nLastUsedIdx = LastUsedAfterEdit(m_nLastUsedIdx, rowsBefore, m_rowOrigins);
  m_rowOrigins.clear();
  RefreshSlotList();
  Record(name, before);
  const int rows = m_table.GetItemCount();
  const int capacity = SlotCapacity(m_nMode, m_format);
  if (m_tableState == TableState::Loaded && rowsBefore <= capacity && rows > capacity) {
    m_messages.ShowOk(FormatText(Tr(kPastCapacity), {FormatInt32(rows), FormatInt32(capacity)}));
  }
}

void SlotListEditor::ReplaceRows(const char16_t* name, const CListCtrl& rows) {
  ApplyEdit(name, [&] {
    CListCtrl& slots = m_table;
    slots.DeleteAllItems();
    for (int r = 0; r < rows.GetItemCount(); ++r) {
      slots.InsertItem(r, rows.GetItemText(r, 0));
      for (int c = 1; c <= LastColumn(); ++c) slots.SetItemText(r, c, rows.GetItemText(r, c));
      slots.SetItemData(r, rows.GetItemData(r));
    }
    // New rows all: the last-used entry goes back to entry 0.
    m_rowOrigins.assign(static_cast<std::size_t>(rows.GetItemCount()), -1);
  });
}

void SlotListEditor::DropItems(CListCtrl* dragList, CListCtrl* dropList) {
  CListCtrl* slots = &m_controls.slotList;
  CListCtrl* adfs = &m_controls.adfList;
  const char16_t* name = dragList == adfs   ? FLOPDEX_TR("Flopdex", "Add")
                         : dropList == adfs ? FLOPDEX_TR("Flopdex", "Remove")
                                            : FLOPDEX_TR("Flopdex", "Move");
  // A pair of lists that matches no branch, such as ADFs dropped on their own list, leaves the
  // rows as they are.
  ApplyEdit(name, [&] {
    if (dragList == slots && dropList == slots) {
      MoveWithinSlotList(*slots, *dropList);
    } else if (dragList == adfs && dropList == slots) {
      InsertFromAdfList(*adfs, *slots);
    } else if (dragList == slots && dropList == adfs) {
      RemoveToAdfList(*slots, *adfs);
    }
  });
}

void SlotListEditor::InsertFromAdfList(CListCtrl& adfList, CListCtrl& slotList) {
  bool diskB = false;
  if (HasDiskB(m_nMode, m_format) && adfList.GetSelectedCount() == 1 && m_nDropIndex >= 0) {
    diskB = !m_messages.AskYesNo(Tr(kDiskBQuestion));
  }
  InsertAdfRows(adfList, slotList, diskB);
}

void SlotListEditor::InsertAdfRows(CListCtrl& adfList, CListCtrl&, bool diskB) {
  CListCtrl& slotList = m_table;
  if (!diskB && m_nDropIndex == -1) m_nDropIndex = slotList.GetItemCount();

  const std::u16string root = SelectedDriveText().substr(0, 3);
  CListCtrl::Position pos = adfList.GetFirstSelectedItemPosition();
  while (pos != 0) {
    m_nDragIndex = adfList.GetNextSelectedItem(pos);
    const std::u16string name = adfList.GetItemText(m_nDragIndex, 1);
    const std::uint32_t cluster = adfList.GetItemData(m_nDragIndex);
    const std::u16string folder = adfList.GetItemText(m_nDragIndex, 2);
    const AdfFilePath path{root, folder.size() > 5 ? folder.substr(5) : std::u16string(), name};
    std::int32_t size;
    {
      ScopedWaitCursor wait(m_waitCursor);
      size = GetAdfFileSize(path);
    }
    if (size < 0) {
      m_messages.ShowOk(FormatText(Tr(kFileSizeError), {DisplayWithMountedPath(path)}));
      continue;
    }
    // An empty file has no clusters: its slot would name cluster 0.
    if (size == 0 || cluster == 0) {
      m_messages.ShowOk(FormatText(Tr(kEmptyFileRefused), {DisplayWithMountedPath(path)}));
      continue;
    }
    const SlotDisk disk{name, cluster, size, adfList.GetItemText(m_nDragIndex, kAdfShortNameCell)};
    if (diskB) {
      SetDiskB(slotList, m_nDropIndex, disk, m_format);
      ++m_nDropIndex;
      continue;
    }
    RowInserted(InsertNewSlot(slotList, m_nDropIndex, m_nMode, disk, m_format));
    ++m_nDropIndex;
  }
}

void SlotListEditor::MoveWithinSlotList(CListCtrl& view, CListCtrl&) {
  CListCtrl& slotList = m_table;
  const int lastColumn = LastSlotColumn(m_nMode);
  int row;
  // The selection is the view's; it follows the rows the table moves.
  while ((row = view.GetNextItem(-1, CListCtrl::kNextSelected)) != -1) {
    m_nDragIndex = row;
    std::vector<std::u16string> cells;
    for (int c = 1; c <= lastColumn; ++c) cells.push_back(slotList.GetItemText(row, c));
    const std::uint32_t data = slotList.GetItemData(row);
    const int origin = static_cast<std::size_t>(row) < m_rowOrigins.size() ? m_rowOrigins[static_cast<std::size_t>(row)] : -1;
    if (!slotList.DeleteItem(row)) break;
    RowDeleted(row);
    if (row < m_nDropIndex) --m_nDropIndex;
    if (m_nDropIndex < 0) m_nDropIndex = slotList.GetItemCount();
    const int at = slotList.InsertItem(m_nDropIndex, u"000");
    if (at < 0) break;  // the list refused the row: stop rather than lose more
    RowInserted(at);
    if (static_cast<std::size_t>(at) < m_rowOrigins.size()) m_rowOrigins[static_cast<std::size_t>(at)] = origin;
    // A row put back must not count as selected, or the loop would take it again.
    view.SetItemState(at, 0, kSelected);
    for (int c = 1; c <= lastColumn; ++c) slotList.SetItemText(at, c, cells[static_cast<std::size_t>(c - 1)]);
    slotList.SetItemData(at, data);
    ++m_nDropIndex;
  }
}

void SlotListEditor::RemoveToAdfList(CListCtrl& view, CListCtrl& adfList) {
  CListCtrl& slotList = m_table;
  int row;
  while ((row = view.GetNextItem(-1, CListCtrl::kNextSelected)) != -1) {
    m_nDragIndex = row;
    const std::u16string name = slotList.GetItemText(row, 1);
    const std::uint32_t cluster = slotList.GetItemData(row);
    if (!slotList.DeleteItem(row)) break;
    RowDeleted(row);
    // A slot may name its file by the 8.3 name or a shortened display name:
    // the file of its first cluster comes first, then one of the name.
    int found = -1;
    if (cluster != 0) {
      for (int a = 0; a < adfList.GetItemCount() && found < 0; ++a) {
        if (adfList.GetItemData(a) == cluster) found = a;
      }
    }
    for (int a = 0; a < adfList.GetItemCount() && found < 0; ++a) {
      if (adfList.GetItemText(a, 1) == name) found = a;
    }
    if (found >= 0) {
      adfList.EnsureVisible(found, false);
      adfList.SetItemState(found, kSelected, kSelected);
      adfList.SetFocus();
    }
  }
}

// --- Edits by key or menu, undo -------------------------------------------------

bool SlotListEditor::CanAddAsDiskB() const {
  return HasDiskB(m_nMode, m_format) && m_controls.adfList.GetSelectedCount() == 1 &&
         m_controls.slotList.GetNextItem(-1, CListCtrl::kNextSelected) != -1;
}

void SlotListEditor::AddSelectedAdfs(bool asDiskB) {
  CListCtrl& adfs = m_controls.adfList;
  CListCtrl& slots = m_controls.slotList;
  if (adfs.GetSelectedCount() == 0) return;
  int target = -1;  // the last selected slot
  for (int r = slots.GetNextItem(-1, CListCtrl::kNextSelected); r != -1; r = slots.GetNextItem(r, CListCtrl::kNextSelected)) {
    // Runs on to the end, so that target is the last of several selected slots and -1 without a
    // selection.
    target = r;
  }
  // When disk B is not possible at the moment, the request becomes an ordinary add.
  const bool diskB = asDiskB && CanAddAsDiskB();
  std::vector<int> added;
  ApplyEdit(diskB ? FLOPDEX_TR("Flopdex", "Add as Disk B") : FLOPDEX_TR("Flopdex", "Add"), [&] {
    // Disk B goes into the selected slot itself, new slots go after it. With rows 1 and 3
    // selected, the first new slot becomes row 4; without a selection the slots are appended.
    m_nDropIndex = diskB ? target : (target >= 0 ? target + 1 : -1);
    InsertAdfRows(adfs, slots, diskB);
    // Has to happen inside the change, because ApplyEdit clears the origins afterwards. Adding as
    // disk B inserts no row, so nothing is collected and the selection stays.
    for (std::size_t r = 0; r < m_rowOrigins.size(); ++r) {
      if (m_rowOrigins[r] == -1) added.push_back(static_cast<int>(r));
    }
  });
  // The new slots are selected, so that the next ones follow them.
  if (!added.empty()) {
    slots.SelectOnly(added);
    slots.EnsureVisible(added.back(), false);
  }
}

void SlotListEditor::RemoveSelectedSlots() {
  if (m_controls.slotList.GetSelectedCount() == 0) return;
  ApplyEdit(FLOPDEX_TR("Flopdex", "Remove"), [&] { RemoveToAdfList(m_controls.slotList, m_controls.adfList); });
}

void SlotListEditor::SwapRows(int a, int b) {
  CListCtrl& slots = m_table;
  for (int c = 1; c <= LastColumn(); ++c) {
    const std::u16string text = slots.GetItemText(a, c);
    slots.SetItemText(a, c, slots.GetItemText(b, c));
    slots.SetItemText(b, c, text);
  }
  const std::uint32_t data = slots.GetItemData(a);
  slots.SetItemData(a, slots.GetItemData(b));
  slots.SetItemData(b, data);
  std::swap(m_rowOrigins[static_cast<std::size_t>(a)], m_rowOrigins[static_cast<std::size_t>(b)]);
}

void SlotListEditor::MoveSelectedSlots(int step) {
  CListCtrl& slots = m_controls.slotList;
  std::vector<int> selected;
  for (int r = slots.GetNextItem(-1, CListCtrl::kNextSelected); r != -1; r = slots.GetNextItem(r, CListCtrl::kNextSelected)) {
    selected.push_back(r);
  }
  if (selected.empty() || (step != -1 && step != 1)) return;
  std::vector<int> moved;  // where the selected slots are afterwards
  ApplyEdit(step < 0 ? FLOPDEX_TR("Flopdex", "Move Up") : FLOPDEX_TR("Flopdex", "Move Down"), [&] {
    const int rows = m_table.GetItemCount();
    if (step < 0) {
      int free = 0;  // the first row a slot may move to
      for (int r : selected) {
        const int to = std::max(r - 1, free);
        if (to != r) SwapRows(to, r);
        moved.push_back(to);
        free = to + 1;
      }
    } else {
      int free = rows - 1;
      for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int to = std::min(*it + 1, free);
        if (to != *it) SwapRows(*it, to);
        moved.push_back(to);
        free = to - 1;
      }
    }
  });
  slots.SelectOnly(moved);
  const int first = slots.GetNextItem(-1, CListCtrl::kNextSelected);
  if (first != -1) slots.EnsureVisible(first, false);
}

void SlotListEditor::Undo() {
  if (const TableEdit* edit = m_history.Undo()) {
    m_nLastUsedIdx = edit->Undo(m_table, LastColumn(), &m_controls.slotList);
    RefreshSlotList();
    HistoryChanged();
  }
}

void SlotListEditor::Redo() {
  if (const TableEdit* edit = m_history.Redo()) {
    m_nLastUsedIdx = edit->Redo(m_table, LastColumn(), &m_controls.slotList);
    RefreshSlotList();
    HistoryChanged();
  }
}

std::int32_t SlotListEditor::GetAdfFileSize(const AdfFilePath& path) const {
  // -1 stands for every failure; the caller skips the file.
  if (path.driveRoot.empty()) return -1;
  const DriveInfo* info = m_services.drives.Find(path.driveRoot[0]);
  if (info == nullptr || info->root.empty()) return -1;

  std::filesystem::path full = info->root;
  std::u16string_view folder = path.folder;
  // Takes the folder apart at its backslashes: "GAMES\NEW\" gives GAMES and NEW, and the empty
  // rest ends the loop. A doubled backslash gives an empty piece, which IsPlainName refuses.
  while (!folder.empty()) {
    const auto end = folder.find(u'\\');
    const std::u16string_view piece = folder.substr(0, end);
    if (!IsPlainName(piece)) return -1;
    full /= PathFromWide(piece);
    folder = end == std::u16string_view::npos ? std::u16string_view() : folder.substr(end + 1);
  }
  if (!IsPlainName(path.fileName)) return -1;
  full /= PathFromWide(path.fileName);

  int error = 0;
  const auto status = QueryFileStatus(full, error);
  // A folder or device with the right name is refused like a missing file.
  if (!status || !status->regular) return -1;
  // FAT files stay below 4 GiB; from 2 GiB on the size cannot be stored.
  if (status->size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  return static_cast<std::int32_t>(status->size);
}

// --- Row information, save, clipboard, removal ------------------------------------

void SlotListEditor::OnDoubleClick(const CListCtrl& list) {
  const int row = list.GetNextItem(-1, CListCtrl::kNextSelected);
  if (row == -1) return;
  // The slot list's rows are the table's.
  const CListCtrl& rows = &list == &m_controls.slotList ? static_cast<const CListCtrl&>(m_table) : list;
  m_messages.ShowOk(rows.GetItemText(row, 1) + u": " + Hex(rows.GetItemData(row)));
}

bool SlotListEditor::OnSave() {
  // After a failed load the list holds the error row, not a table: writing it
  // would overwrite the slot file with it.
  if (m_tableState == TableState::Failed) {
    m_messages.ShowOk(Tr(kNothingLoaded));
    return false;
  }
  if (!CapacityAllowsSave()) return false;
  // The one case that returns true: no mode with a slot file is active, so there is nothing to
  // write. Once the question has been asked the result is false, whether the save worked or not.
  if (m_nMode != kModeSelector && m_nMode != kModeHxc) return true;
  if (!m_messages.AskYesNo(Tr(m_nMode == kModeSelector ? kSaveSelectorQuestion : kSaveHxcQuestion))) return false;
  SaveTable();
  return false;
}

bool SlotListEditor::CapacityAllowsSave() {
  const int rows = m_table.GetItemCount();
  if (m_nMode == kModeSelector && rows > SlotCapacity(kModeSelector)) {
    m_messages.ShowOk(Tr(kSelectorFull));
    return false;
  }
  if (m_nMode == kModeHxc && rows > SlotCapacity(kModeHxc, m_format)) {
    m_messages.ShowOk(m_format.IsV2()
                          ? FormatText(Tr(kHxcV2Full), {Widen(std::to_string(SlotCapacity(kModeHxc, m_format)))})
                          : Tr(kHxcFull));
    return false;
  }
  return true;
}

bool SlotListEditor::MayDropEdits() {
  if (!m_bModified) return true;
  switch (m_messages.AskSaveDiscardCancel(Tr(kUnsavedQuestion))) {
    case SaveChoice::Save:
      // The edits count as kept only when the write succeeded. A table that is too long or a
      // failed save stops whatever the caller was about to do.
      return CapacityAllowsSave() && SaveTable();
    case SaveChoice::Discard:
      // The rows are not put back; the present table just becomes the clean one, so that no second
      // question follows.
      MarkClean();
      return true;
    case SaveChoice::Cancel:
      break;
  }
  return false;
}

bool SlotListEditor::SaveTable() {
  const std::u16string letter = SelectedDriveText().substr(0, 1);
  UpdateData(true);  // a failed check has shown its message; the save goes on

  // The file at the path must still be the one that was loaded, on the same
  // volume: another stick mounted at the same folder must not get this table.
  std::string why;
  const auto now = m_services.drives.Identify(letter.empty() ? u'\0' : letter[0],
                                              m_nMode == kModeSelector ? SelectorLayout::kFileName : HxcLayout::kFileName, why);
  HeldFaults faults(m_messages);
  if (!m_loadedVolume || !now || *now != *m_loadedVolume) {
    faults.ShowOk(Tr(kDriveChanged));
    faults.ShowFailure();
    return false;
  }

  const SlotFileEnv env{m_services.drives, faults, Files(), m_services.journal};
  bool partly = false;
  const std::vector<std::span<const std::uint8_t>> stored = m_table.StoredSlots();
  if (!WriteSlotList(m_nMode, letter, env, m_table, static_cast<std::uint16_t>(m_nCfgChanges),
                     m_controls.lastUsed.GetCurSel(), m_format, &partly, stored)) {
    m_bSaveCut = partly && m_services.journal != nullptr;
    faults.ShowFailure();
    return false;
  }
  m_bSaveCut = false;
  m_messages.ShowInfo(Tr(kSaved));
  MarkClean();
  return true;
}

std::u16string SlotListEditor::BuildClipboardText() const {
  const CListCtrl& slots = m_table;
  std::u16string text;
  if (m_nMode == kModeSelector || m_nMode == kModeHxc) {
    for (int r = 0; r < slots.GetItemCount(); ++r) {
      if (m_nMode == kModeSelector) {
        text += FormatIndex3(r) + u"\t" + slots.GetItemText(r, 1) + u"\r\n";
      } else {
        text += FormatIndex3(r) + u"\tA: " + slots.GetItemText(r, 1) + u"\t\tB: " + slots.GetItemText(r, 3) + u"\r\n";
      }
    }
  }
  return text + u"\r\n";
}

void SlotListEditor::OnSafeRemoval() {
  if (!MayDropEdits()) return;
  // Nothing reads the stick while it is ejected: a running load stops, and the
  // window waits until every stopped load let go of its volume (at most the
  // read each is in). A removal that did not happen loads the list again.
  const bool wasLoading = AdfLoadRunning();
  StopAdfLoad();
  m_endingLoads.clear();
  const std::u16string text = SelectedDriveText();
  // A character outside ASCII is no drive letter; the eject refuses '\0'.
  const char letter = (!text.empty() && text[0] < 0x80) ? static_cast<char>(text[0]) : '\0';
  const RemovalResult result = m_services.ejectDrive ? m_services.ejectDrive(letter) : RemovalResult::Refused;
  switch (result) {
    case RemovalResult::Removed:
      // The removed drive leaves the box at once; the user knows it went.
      FollowDrives(false);
      m_messages.ShowInfo(Tr(kRemoved));
      break;
    case RemovalResult::Cancelled:
      m_messages.ShowOk(Tr(kRemoveCancelled));
      break;
    case RemovalResult::NotAuthorized:
      m_messages.ShowOk(Tr(kRemoveNotAuthorized));
      break;
    case RemovalResult::Refused:
      m_messages.ShowOk(Tr(kRemoveFailed));
      break;
  }
  if (wasLoading && result != RemovalResult::Removed) FillAdfList(text.substr(0, 1));
}

}  // namespace flopdex
