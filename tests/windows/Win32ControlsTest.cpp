// The Win32 controls on real windows: the dialog template made in memory, and
// the virtual list view with its rows beside it (states that follow their
// rows through inserts, deletes, the filter and the sort; the cells the
// control asks for; hit tests through a filter).

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/Templates.h"
#include "ui/win32/DialogBuilder.h"
#include "ui/win32/ListRows.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32ListCtrl.h"

namespace flopdex {
namespace {

// Windows' wchar_t is 16 bits wide, which is what lets the buffer be read as char16_t. The buffer
// starts zeroed, so a failed call yields an empty string that matches no class name, and not
// garbage.
std::u16string ClassOf(HWND h) {
  wchar_t name[64] = {};
  ::GetClassNameW(h, name, 64);
  return reinterpret_cast<const char16_t*>(name);
}

// A template text as the tests' translator gives it, to tell it was asked.
std::u16string Bracketed(std::u16string_view text) {
  std::u16string out = u"[";
  out += text;
  out += u"]";
  return out;
}

// A dialog of the given template whose notifications go to `list` (once set).
struct Dialog {
  // CreateDialogIndirectParamW hands the Dialog's address over as the lParam of WM_INITDIALOG, and
  // DWLP_USER keeps it for later messages. Messages that come before that one, such as WM_SETFONT,
  // still read 0 there, hence the null test.
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      return TRUE;
    }
    auto* self = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_NOTIFY && self != nullptr && self->list != nullptr) {
      LRESULT result = 0;
      // A dialog procedure's return value only says whether the message was handled. The answer
      // the control waits for has to go into DWLP_MSGRESULT, set just before returning TRUE.
      if (self->list->OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) {
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
      }
    }
    return FALSE;
  }

  // The template is built before the body creates the window from it. Proc already runs inside the
  // create call, while `hwnd` and `list` are still null, so notifications sent during creation are
  // left unhandled.
  explicit Dialog(const DialogTemplate& tpl)
      : built(tpl, [](std::u16string_view text) { return Bracketed(text); }) {
    hwnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), built.Get(), nullptr, Proc,
                                        reinterpret_cast<LPARAM>(this));
  }
  ~Dialog() {
    // The list object goes before its window: DestroyWindow also destroys the child control, and
    // notifications sent on the way then find a null `list` and not a dead object.
    list.reset();
    if (hwnd != nullptr) ::DestroyWindow(hwnd);
  }
  Win32DialogTemplate built;
  HWND hwnd = nullptr;
  std::unique_ptr<Win32ListCtrl> list;
};

class Win32ControlsTest : public ::testing::Test {
 protected:
  // Dialog creation fails when a control's class is not registered, so the list view class must be
  // there before the first Dialog is made.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
  }
};

TEST_F(Win32ControlsTest, TheMainTemplateMakesEveryControlWithItsClassIdAndText) {
  Dialog dialog(MainDialogTemplate());
  ASSERT_NE(dialog.hwnd, nullptr) << ::GetLastError();
  EXPECT_EQ(WindowText(dialog.hwnd), u"[Flopdex]");
  const auto& controls = MainDialogTemplate().controls;
  int label = kFirstStaticId;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& c = controls[i];
    // Labels share kIdStatic in the template, yet GetDlgItem needs distinct ids. They are numbered
    // in template order from kFirstStaticId, so the third label has kFirstStaticId + 2. Other
    // controls do not advance the counter.
    const int id = c.id == kIdStatic ? label++ : c.id;
    EXPECT_EQ(dialog.built.IdAt(i), id);
    HWND h = ::GetDlgItem(dialog.hwnd, id);
    ASSERT_NE(h, nullptr) << "control " << i;
    struct Kind {
      ControlKind kind;
      std::u16string className;
    };
    const Kind kinds[] = {{ControlKind::DefPushButton, u"Button"}, {ControlKind::PushButton, u"Button"},
                          {ControlKind::ListView, u"SysListView32"}, {ControlKind::Edit, u"Edit"},
                          {ControlKind::ComboBox, u"ComboBox"},     {ControlKind::Label, u"Static"}};
    for (const Kind& k : kinds) {
      if (k.kind == c.kind) {
        EXPECT_EQ(ClassOf(h), k.className) << "control " << i;
      }
    }
    const LONG style = ::GetWindowLongW(h, GWL_STYLE);
    // The local variable `style` does not hide the namespace: a name before `::` is looked up
    // among namespaces, types and templates only.
    EXPECT_EQ((style & WS_TABSTOP) != 0, (c.styles & style::kTabStop) != 0) << "control " << i;
    EXPECT_EQ((style & WS_DISABLED) != 0, (c.styles & style::kDisabled) != 0) << "control " << i;
    if (c.kind == ControlKind::ListView) {
      // With LVS_OWNERDATA the control stores no texts and asks its parent for them, which is the
      // path the list tests rely on.
      EXPECT_NE(style & LVS_OWNERDATA, 0) << "control " << i;
    }
    if (c.kind == ControlKind::DefPushButton) {
      EXPECT_EQ(style & 0x0F, BS_DEFPUSHBUTTON);
    }
    if (c.kind == ControlKind::Label || c.kind == ControlKind::DefPushButton || c.kind == ControlKind::PushButton) {
      EXPECT_EQ(WindowText(h), Bracketed(c.text)) << "control " << i;
    }
    // The template's size in dialog units.
    RECT r{0, 0, c.cx, c.kind == ControlKind::ComboBox ? 0 : c.cy};
    ::MapDialogRect(dialog.hwnd, &r);
    RECT actual{};
    ::GetWindowRect(h, &actual);
    // Only widths are compared. A combo box's template height covers its drop-down part too, so it
    // says nothing about the height of the closed window.
    EXPECT_EQ(actual.right - actual.left, r.right) << "control " << i;
  }
  // The template's client size, in dialog units.
  RECT client{};
  ::GetClientRect(dialog.hwnd, &client);
  RECT wanted{0, 0, MainDialogTemplate().cx, MainDialogTemplate().cy};
  ::MapDialogRect(dialog.hwnd, &wanted);
  EXPECT_EQ(client.right, wanted.right);
  EXPECT_EQ(client.bottom, wanted.bottom);
}

class ListTest : public Win32ControlsTest {
 protected:
  // Leaves five rows with indexes 001 to 005 and item data 101 to 105, so a test can tell which
  // row it has after a move. It can be called again within a test, which puts a new list object on
  // the same window.
  void SetUp() override {
    ASSERT_NE(dialog.hwnd, nullptr);
    list_window = ::GetDlgItem(dialog.hwnd, IDC_LIST_ADFS);
    dialog.list = std::make_unique<Win32ListCtrl>(list_window, 96);
    list().InsertColumn(0, u"Index", 40);
    list().InsertColumn(1, u"Filename", 120);
    list().InsertColumn(2, u"Filepath", 120);
    std::vector<ListRow> rows;
    const char16_t* names[] = {u"Disk 10.adf", u"Disk 2.adf", u"Über.adf", u"Disk 1.adf", u"Zeta.adf"};
    int n = 0;
    for (const char16_t* name : names) {
      ++n;
      std::u16string index = u"00";
      // One digit is appended to "00", so this numbering holds for up to nine rows.
      index += static_cast<char16_t>(u'0' + n);
      rows.push_back(ListRow{{index, name, u"ROOT\\"},
                             static_cast<std::uint32_t>(100 + n)});
    }
    list().AppendRows(std::move(rows));
  }
  Win32ListCtrl& list() { return *dialog.list; }
  // The control's own view: what it shows in each place.
  std::vector<std::u16string> Shown(int column) {
    std::vector<std::u16string> texts;
    const int count = ListView_GetItemCount(list_window);
    for (int i = 0; i < count; ++i) {
      wchar_t text[128] = {};
      // The text takes the full round trip: the control sends a notification to the dialog, Proc
      // passes it to OnNotify, and the list fills in the cell.
      ListView_GetItemText(list_window, i, column, text, 128);
      texts.push_back(reinterpret_cast<const char16_t*>(text));
    }
    return texts;
  }
  // Gives the control's places, whereas Selected() gives the program's row indexes. The two agree
  // only while no filter hides a row. Each search starts after the given item, so -1 includes item
  // 0.
  std::vector<int> ControlSelection() {
    std::vector<int> views;
    for (int i = ListView_GetNextItem(list_window, -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(list_window, i, LVNI_SELECTED)) {
      views.push_back(i);
    }
    return views;
  }
  std::vector<int> Selected() {
    std::vector<int> rows;
    for (int r = list().GetNextItem(-1, CListCtrl::kNextSelected); r >= 0;
         r = list().GetNextItem(r, CListCtrl::kNextSelected)) {
      rows.push_back(r);
    }
    return rows;
  }

  Dialog dialog{MainDialogTemplate()};
  HWND list_window = nullptr;
};

TEST_F(ListTest, TheControlShowsTheRowsItAsksFor) {
  EXPECT_EQ(ListView_GetItemCount(list_window), 5);
  EXPECT_EQ(Shown(1), (std::vector<std::u16string>{u"Disk 10.adf", u"Disk 2.adf", u"Über.adf", u"Disk 1.adf",
                                                   u"Zeta.adf"}));
  list().SetItemText(2, 1, u"Renamed.adf");
  EXPECT_EQ(Shown(1)[2], u"Renamed.adf");
  EXPECT_EQ(list().GetItemData(4), 105u);
}

// An insert at or before a selected row moves it up by one and a delete before it moves it down:
// inserting at 2 leaves row 1 alone and turns 3 into 4. Deleting row 1 loses its selection and
// turns 3 into 2.
TEST_F(ListTest, SelectionFollowsItsRowsThroughInsertsAndDeletes) {
  struct Case {
    const char* what;
    void (*edit)(Win32ListCtrl&);
    std::vector<int> selected;  // rows 1 and 3 were selected
  };
  const Case cases[] = {
      {"insert before both", [](Win32ListCtrl& l) { l.InsertItem(0, u"new"); }, {2, 4}},
      {"insert between", [](Win32ListCtrl& l) { l.InsertItem(2, u"new"); }, {1, 4}},
      {"insert after both", [](Win32ListCtrl& l) { l.InsertItem(5, u"new"); }, {1, 3}},
      {"delete before both", [](Win32ListCtrl& l) { l.DeleteItem(0); }, {0, 2}},
      {"delete a selected row", [](Win32ListCtrl& l) { l.DeleteItem(1); }, {2}},
      {"delete all", [](Win32ListCtrl& l) { l.DeleteAllItems(); }, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    list().SelectOnly({1, 3});
    c.edit(list());
    EXPECT_EQ(Selected(), c.selected) << c.what;
    // The control holds a selection state of its own, so the list's answer alone would not show
    // that the two had drifted apart.
    EXPECT_EQ(ControlSelection(), c.selected) << c.what << ": the control shows another selection";
  }
}

TEST_F(ListTest, TheUsersSelectionComesBackFromTheControl) {
  // The state is set on the control directly, as a click would do, so the list object can learn of
  // it only from the control.
  ListView_SetItemState(list_window, 2, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list_window, 4, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));
  // Item -1 means all items. The control reports such a change once, with -1 as the item, and not
  // row by row.
  ListView_SetItemState(list_window, -1, 0, LVIS_SELECTED);
  EXPECT_TRUE(Selected().empty());
}

// The cases run in order on one list. "disk" hides rows 2 and 4, which lose their selection, while
// row 0 keeps its own.
TEST_F(ListTest, TheFilterHidesRowsKeepsTheirIndexesAndDropsTheirSelection) {
  list().SelectOnly({0, 2, 4});
  // Case and accents folded: "uber" finds "Über".
  struct Case {
    std::u16string text;
    std::vector<std::u16string> shown;
    std::vector<int> selected;
  };
  const Case cases[] = {
      {u"disk", {u"Disk 10.adf", u"Disk 2.adf", u"Disk 1.adf"}, {0}},
      {u"uber", {u"Über.adf"}, {}},
      {u"", {u"Disk 10.adf", u"Disk 2.adf", u"Über.adf", u"Disk 1.adf", u"Zeta.adf"}, {}},
  };
  for (const Case& c : cases) {
    list().SetRowFilter(c.text, {1, 2});
    EXPECT_EQ(Shown(1), c.shown) << "filter " << std::string(c.text.begin(), c.text.end());
    // Hidden rows still count, so indexes held by the program stay valid under a filter.
    EXPECT_EQ(list().GetItemCount(), 5);
    if (c.text == u"disk") {
      EXPECT_EQ(Selected(), c.selected);
      EXPECT_TRUE(list().IsRowFiltered(2));
      // The control's third place is row 3 of the program.
      const RECT r = list().RowRect(3);
      // Places 0, 1 and 2 hold rows 0, 1 and 3, so a hit in the third place has to be turned from
      // 2 into 3.
      EXPECT_EQ(list().HitTest(ListPoint{r.left + 5, (r.top + r.bottom) / 2}), 3);
      EXPECT_EQ(list().RowRect(2).bottom, 0) << "a hidden row has no place";
    }
  }
}

// Sorting moves the rows themselves, not just the view. "Disk 10.adf" goes from 0 to 2 and "Disk
// 1.adf" from 3 to 0, taking its item data 104 along, while "Disk 2.adf" ends at index 1 again.
TEST_F(ListTest, SortingPutsTheRowsInNaturalOrderAndSelectionGoesWithThem) {
  list().SelectOnly({1});  // "Disk 2.adf"
  list().Sort(1, false);
  EXPECT_EQ(Shown(1), (std::vector<std::u16string>{u"Disk 1.adf", u"Disk 2.adf", u"Disk 10.adf", u"Über.adf",
                                                   u"Zeta.adf"}));
  EXPECT_EQ(list().GetItemText(1, 1), u"Disk 2.adf");
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  EXPECT_EQ(ControlSelection(), (std::vector<int>{1}));
  EXPECT_EQ(list().GetItemData(0), 104u) << "the item data goes with its row";
  // Numbers by value, descending.
  list().Sort(0, true);
  EXPECT_EQ(Shown(0), (std::vector<std::u16string>{u"005", u"004", u"003", u"002", u"001"}));
}

TEST(ListRowsTest, FoldingDropsCaseAndLatinAccents) {
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {{u"ÄÖÜäöüß", u"aouaouss"}, {u"Éclair Déjà", u"eclair deja"}, {u"ŁÓDŹ", u"ŁodŹ"},
                        {u"Disk 1", u"disk 1"}};
  // Both sides are folded, so a case proves that two spellings meet, not what the folded text
  // looks like. The Ł and Ź stand unchanged on both sides.
  for (const Case& c : cases) EXPECT_EQ(FoldForListFilter(c.in), FoldForListFilter(c.out));
}

TEST_F(Win32ControlsTest, TheSortedComboBoxKeepsItsOrderAndItsSelection) {
  Dialog dialog(MainDialogTemplate());
  Win32ComboBox box(::GetDlgItem(dialog.hwnd, IDC_COMBO_LAST_USED), true);
  box.AddString(u"b");
  // AddString returns the place the sort gave the entry, here 1, after "b". The selection must
  // then stay with "d" as it moves to 2 with "A", to 3 with "c", and back to 2 once "A" is
  // deleted.
  box.SetCurSel(box.AddString(u"d"));
  box.AddString(u"A");
  box.AddString(u"c");
  std::vector<std::u16string> texts;
  for (int i = 0; i < box.GetCount(); ++i) texts.push_back(box.GetLBText(i));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"A", u"b", u"c", u"d"}));
  EXPECT_EQ(box.GetLBText(box.GetCurSel()), u"d");
  box.DeleteString(0);
  EXPECT_EQ(box.GetLBText(box.GetCurSel()), u"d");
  box.DeleteString(box.GetCurSel());
  // Deleting the selected entry leaves nothing selected; the selection does not pass to a
  // neighbour.
  EXPECT_EQ(box.GetCurSel(), CComboBox::kError);
  EXPECT_EQ(box.InsertString(0, u"x"), CComboBox::kError) << "a sorted box puts entries in their place itself";
}

}  // namespace
}  // namespace flopdex
