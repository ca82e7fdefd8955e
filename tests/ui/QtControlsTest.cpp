// The Qt list control and combo box keep the same contract as the in-memory
// ones the logic is tested with; the Qt list control also draws the drop
// highlight, finds rows under points and reports drags and double-clicks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QtTest/QTest>

#include "QtTestApp.h"
#include "Numbered.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "ui/MemoryControls.h"
#include "ui/MemoryListCtrl.h"
#include "ui/RowSource.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

using test::Numbered;

constexpr unsigned kSel = CListCtrl::kStateSelected;
constexpr unsigned kFocus = CListCtrl::kStateFocused;

// The position is a cursor that GetNextSelectedItem moves on by itself, so the loop has no step of
// its own. Position 0 means no further selected row, and an empty selection gives an empty vector.
std::vector<int> Selected(const CListCtrl& list) {
  std::vector<int> rows;
  for (CListCtrl::Position pos = list.GetFirstSelectedItemPosition(); pos != 0;) rows.push_back(list.GetNextSelectedItem(pos));
  return rows;
}

// The column is the index it has now, so after DeleteColumn(0) the same call reads what used to be
// column 1. Texts become UTF-8 so that they compare with plain literals and print readably when a
// test fails.
std::vector<std::string> Column(const CListCtrl& list, int column) {
  std::vector<std::string> cells;
  for (int r = 0; r < list.GetItemCount(); ++r) cells.push_back(WideToUtf8(list.GetItemText(r, column)));
  return cells;
}

// Each test written on this fixture runs once per list type and starts from a freshly built list
// of two columns and five rows, so the tests may change rows freely. An expectation added here has
// to hold for both controls.
template <typename List>
class ListContractTest : public ::testing::Test {
 protected:
  ListContractTest() {
    list.InsertColumn(0, u"Idx", CListCtrl::kAutosizeUseHeader);
    list.InsertColumn(1, u"Name", 100);
    for (int r = 0; r < 5; ++r) {
      list.InsertItem(r, Numbered(u"r", r));
      list.SetItemText(r, 1, Numbered(u"n", r));
      // Values above the signed 32-bit range show that item data comes back as the full unsigned
      // number; row 2 gets 0xF0000002.
      list.SetItemData(r, static_cast<std::uint32_t>(0xF0000000u + r));
    }
  }
  List list;
};

using ListTypes = ::testing::Types<MemoryListCtrl, QtListCtrl>;
TYPED_TEST_SUITE(ListContractTest, ListTypes);

TYPED_TEST(ListContractTest, RowsCellsAndData) {
  auto& list = this->list;
  EXPECT_EQ(list.InsertItem(99, u"end"), 5);
  EXPECT_EQ(list.InsertItem(-1, u"bad"), -1);
  EXPECT_EQ(list.InsertItem(0, u"first"), 0);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"first", "r0", "r1", "r2", "r3", "r4", "end"}));
  EXPECT_EQ(list.GetItemData(1), 0xF0000000u);
  EXPECT_EQ(list.GetItemData(0), 0u);
  EXPECT_EQ(list.GetItemData(42), 0u);
  // Cells past the last column are kept.
  EXPECT_TRUE(list.SetItemText(1, 7, u"seven"));
  EXPECT_EQ(list.GetItemText(1, 7), u"seven");
  EXPECT_EQ(list.GetItemText(1, 5), u"");
  // Read into a string that held something, or looked at: what GetItemText
  // gives, past the last cell and row too.
  std::u16string into = u"left over from before";
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{1, 7}, {1, 1}, {1, 5}, {3, 0}, {42, 0}, {1, -1}}) {
    list.ReadItemText(row, column, into);
    EXPECT_EQ(into, list.GetItemText(row, column)) << row << "," << column;
    into = u"left over from before";
    EXPECT_EQ(list.ItemTextView(row, column, into), list.GetItemText(row, column)) << row << "," << column;
  }
  EXPECT_FALSE(list.SetItemText(42, 0, u"x"));
  EXPECT_FALSE(list.SetItemData(-1, 1));
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_FALSE(list.DeleteItem(6));
  EXPECT_EQ(list.GetItemCount(), 6);
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

TYPED_TEST(ListContractTest, Columns) {
  auto& list = this->list;
  // Column indexes are cut like row indexes: 9 on two columns gives column 2.
  EXPECT_EQ(list.InsertColumn(9, u"Path", 50), 2);
  EXPECT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.GetColumnHeading(2), u"Path");
  EXPECT_TRUE(list.DeleteColumn(0));
  EXPECT_FALSE(list.DeleteColumn(5));
  EXPECT_EQ(list.GetColumnHeading(0), u"Name");
  // Deleting a column takes its cells with it and shifts the others left, so the names set in
  // column 1 are now read from column 0.
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4"}));
  while (list.GetColumnCount() > 0) list.DeleteColumn(0);
  EXPECT_EQ(list.GetColumnHeading(0), u"");
}

TYPED_TEST(ListContractTest, SelectionDropHighlightAndFocus) {
  auto& list = this->list;
  EXPECT_EQ(list.GetSelectedCount(), 0);
  EXPECT_EQ(list.GetFirstSelectedItemPosition(), 0);
  list.SetItemState(1, kSel, kSel);
  list.SetItemState(3, kSel, kSel);
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.GetNextItem(1, CListCtrl::kNextSelected), 3);
  EXPECT_EQ(list.GetNextItem(3, CListCtrl::kNextSelected), -1);
  // Rows shift with inserts and deletes; a new row is never selected, also
  // inside a selected block.
  list.SetItemState(2, kSel, kSel);
  list.InsertItem(2, u"new");
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 3, 4}));
  list.DeleteItem(1);
  EXPECT_EQ(Selected(list), (std::vector<int>{2, 3}));
  list.SetItemState(-1, kSel, kSel);
  EXPECT_EQ(list.GetSelectedCount(), list.GetItemCount());
  list.InsertItem(2, u"inside");  // inside one selected block
  EXPECT_EQ(list.GetItemState(2, kSel), 0u);
  EXPECT_EQ(list.GetSelectedCount(), list.GetItemCount() - 1);
  list.SetItemState(-1, 0, kSel);
  EXPECT_EQ(list.GetSelectedCount(), 0);

  EXPECT_FALSE(list.SetItemState(42, kSel, kSel));

  list.SetItemState(4, kFocus, kFocus);
  EXPECT_EQ(list.GetItemState(4, kFocus), kFocus);
  EXPECT_EQ(list.GetNextItem(-1, kFocus), 4);
  EXPECT_EQ(list.GetItemState(4, kSel), 0u);
}

TYPED_TEST(ListContractTest, ManySelectedRowsInPiecesAndRowsAppendedAfterThem) {
  auto& list = this->list;
  while (list.GetItemCount() < 40) list.InsertItem(list.GetItemCount(), u"more");
  // Every third row, then the whole list less two rows: selections in pieces.
  std::vector<int> expected;
  // This selects 0, 3, 6 and so on up to 39, which is 14 separate pieces and includes the last
  // row.
  for (int r = 0; r < 40; r += 3) {
    list.SetItemState(r, kSel, kSel);
    expected.push_back(r);
  }
  EXPECT_EQ(Selected(list), expected);
  EXPECT_EQ(list.GetSelectedCount(), static_cast<int>(expected.size()));
  EXPECT_EQ(list.GetNextItem(10, CListCtrl::kNextSelected), 12);
  list.SetItemState(-1, kSel, kSel);
  // Clearing 5 and 6 leaves two blocks, 0 to 4 and 7 to 39, or 38 rows. Selecting row 3 again must
  // not count it twice, and the search from 4 has to jump the gap to 7.
  list.SetItemState(5, 0, kSel);
  list.SetItemState(6, 0, kSel);
  list.SetItemState(3, kSel, kSel);  // already selected
  EXPECT_EQ(list.GetSelectedCount(), 38);
  EXPECT_EQ(list.GetNextItem(4, CListCtrl::kNextSelected), 7);
  // A row appended after a selected last row is not selected.
  EXPECT_EQ(list.InsertItem(99, u"appended"), 40);
  EXPECT_EQ(list.GetItemState(40, kSel), 0u);
  EXPECT_EQ(list.GetItemState(39, kSel), kSel);
  EXPECT_EQ(list.GetNextItem(39, CListCtrl::kNextSelected), -1);
  EXPECT_EQ(list.GetSelectedCount(), 38);
}

TYPED_TEST(ListContractTest, ABlockOfRowsAppendsWhatTheRowsOneByOneMake) {
  // Rows of a block as a scan fills it: the same folder path in rows one after
  // the other, cells past the last column, an empty cell, rows of different
  // lengths, text beyond ASCII; then the block emptied and filled again, its
  // rows appended after the first ones. The first and the last block are
  // handed over (the list may keep them), the one between copied.
  struct Row {
    std::vector<std::u16string> cells;
    std::uint32_t data;
  };
  const std::vector<std::vector<Row>> fills = {
      {{{u"001", u"Game.adf", u"ROOT\\SET\\", u"GAME    ADF", u"901120"}, 7},
       {{u"002", u"Gäme 2 – Disk 1.adf", u"ROOT\\SET\\", u"GAME2~1 ADF", u"0"}, 0},
       {{u"003", u"", u"ROOT\\SET\\"}, 0xFFFFFFFFu},
       {{u"004"}, 9},
       {{u"005", u"x.adf", u"ROOT\\OTHER\\", u"X       ADF", u"11264"}, 12}},
      {{{u"1", u"short"}, 1}, {{u"2", u"a name longer than any cell of the fill before it"}, 2}},
      {{{u"3", u"Last.adf", u"ROOT\\"}, 3}},
  };
  auto& list = this->list;
  list.DeleteAllItems();
  TypeParam oneByOne;
  for (int c = 0; c < list.GetColumnCount(); ++c) oneByOne.InsertColumn(c, list.GetColumnHeading(c), 50);
  RowBlock block;
  for (std::size_t f = 0; f < fills.size(); ++f) {
    const std::vector<Row>& fill = fills[f];
    SCOPED_TRACE(f);
    block.Clear();
    for (const Row& row : fill) {
      block.AddRow(row.data);
      for (const std::u16string& cell : row.cells) block.AddCell(cell);
      const int item = oneByOne.InsertItem(oneByOne.GetItemCount(), row.cells[0]);
      for (std::size_t c = 1; c < row.cells.size(); ++c) oneByOne.SetItemText(item, static_cast<int>(c), row.cells[c]);
      oneByOne.SetItemData(item, row.data);
    }
    if (f == 1) {
      list.AppendRowBlock(block);
    } else {
      const std::size_t rows = block.Rows();
      list.TakeRowBlock(block);
      EXPECT_TRUE(block.Empty() || block.Rows() == rows) << "emptied, or left as it was";
    }
    ASSERT_EQ(list.GetItemCount(), oneByOne.GetItemCount());
    for (int r = 0; r < list.GetItemCount(); ++r) {
      std::u16string scratch = u"left over";
      for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list.GetItemText(r, c), oneByOne.GetItemText(r, c)) << r << "," << c;
        EXPECT_EQ(list.ItemTextView(r, c, scratch), oneByOne.GetItemText(r, c)) << r << "," << c;
      }
      EXPECT_EQ(list.GetItemData(r), oneByOne.GetItemData(r)) << r;
    }
  }
  // The appended rows take edits as any other row: a cell changed (of a row
  // with fewer cells too), a row inserted among them and one deleted, a
  // column inserted before them.
  for (TypeParam* each : {&list, &oneByOne}) {
    each->SetItemText(1, 2, u"ROOT\\MOVED\\");
    each->SetItemText(3, 4, u"11264");
    each->InsertItem(2, u"new");
    each->DeleteItem(5);
    each->SetItemData(0, 42);
    each->InsertColumn(0, u"First", 30);
  }
  ASSERT_EQ(list.GetItemCount(), oneByOne.GetItemCount());
  for (int r = 0; r < list.GetItemCount(); ++r) {
    for (int c = 0; c < 7; ++c) EXPECT_EQ(list.GetItemText(r, c), oneByOne.GetItemText(r, c)) << r << "," << c;
    EXPECT_EQ(list.GetItemData(r), oneByOne.GetItemData(r)) << r;
    if constexpr (std::is_same_v<TypeParam, QtListCtrl>) {
      // What the view draws is what the list answers.
      for (int c = 0; c < list.GetColumnCount(); ++c) {
        EXPECT_EQ(list.model()->index(r, c).data().toString().toStdU16String(), list.GetItemText(r, c)) << r << "," << c;
      }
    }
  }
}

// Rows kept in a vector, telling a listener of every change.
class VectorRows final : public IRowSource {
 public:
  struct Row {
    std::u16string idx, name;
    std::uint32_t data = 0;
    CListCtrl::RowMark mark = CListCtrl::RowMark::None;
    std::u16string tip;
  };
  std::vector<Row> rows;
  IRowListener* listener = nullptr;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  int CellCount(int) const override { return 2; }
  std::u16string CellText(int row, int column) const override {
    const Row& r = rows[static_cast<std::size_t>(row)];
    return column == 0 ? r.idx : column == 1 ? r.name : std::u16string();
  }
  std::uint32_t RowData(int row) const override { return rows[static_cast<std::size_t>(row)].data; }
  CListCtrl::RowMark Mark(int row) const override { return rows[static_cast<std::size_t>(row)].mark; }
  std::u16string MarkTip(int row) const override { return rows[static_cast<std::size_t>(row)].tip; }

  void Insert(int at, Row row) {
    rows.insert(rows.begin() + at, std::move(row));
    listener->RowsInserted(at, 1);
  }
  void Remove(int at, int count) {
    rows.erase(rows.begin() + at, rows.begin() + at + count);
    listener->RowsRemoved(at, count);
  }
  void Change(int at, Row row) {
    rows[static_cast<std::size_t>(at)] = std::move(row);
    listener->RowsChanged(at, at);
  }
};

TYPED_TEST(ListContractTest, ShowsTheRowsOfASourceAndItsSelectionFollowsThem) {
  auto& list = this->list;
  VectorRows source;
  for (int r = 0; r < 4; ++r) source.rows.push_back({Numbered(u"s", r), Numbered(u"name", r), 10u + r, CListCtrl::RowMark::None, {}});
  const std::unique_ptr<IRowListener> shown = list.ShowRows(source);
  source.listener = shown.get();
  // The list's own rows are gone: it shows the source's.
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"name0", "name1", "name2", "name3"}));
  EXPECT_EQ(list.GetItemData(2), 12u);

  list.SetItemState(1, kSel, kSel);
  list.SetItemState(3, kSel, kSel);
  source.Insert(2, {u"new", u"inserted", 99, CListCtrl::RowMark::None, {}});
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"name0", "name1", "inserted", "name2", "name3"}));
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 4}));
  EXPECT_EQ(list.GetItemData(2), 99u);
  source.Remove(0, 2);
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"inserted", "name2", "name3"}));
  EXPECT_EQ(Selected(list), (std::vector<int>{2}));
  // A row inserted inside a selected block does not join it.
  list.SetItemState(-1, kSel, kSel);
  source.Insert(1, {u"in", u"inside", 5, CListCtrl::RowMark::None, {}});
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 2, 3}));
  source.Remove(1, 1);
  list.SetItemState(-1, 0, kSel);
  list.SetItemState(2, kSel, kSel);

  source.Change(1, {u"s2", u"renamed", 7, CListCtrl::RowMark::Stale, u"gone"});
  EXPECT_EQ(list.GetItemText(1, 1), u"renamed");
  EXPECT_EQ(list.GetItemData(1), 7u);
  EXPECT_EQ(list.GetRowMark(1), CListCtrl::RowMark::Stale);
  EXPECT_EQ(list.GetRowMarkTip(1), u"gone");
  EXPECT_EQ(list.GetRowMark(0), CListCtrl::RowMark::None);

  source.rows.resize(1);
  shown->RowsReset();
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"inserted"}));
}

template <typename Combo>
class ComboContractTest : public ::testing::Test {
 protected:
  // The constructor flag decides where AddString puts an entry: true places it by its text, false
  // appends it.
  Combo sorted{true};
  Combo plain{false};
};

using ComboTypes = ::testing::Types<MemoryComboBox, QtComboBox>;
TYPED_TEST_SUITE(ComboContractTest, ComboTypes);

std::vector<std::string> Entries(const CComboBox& combo) {
  std::vector<std::string> texts;
  for (int i = 0; i < combo.GetCount(); ++i) texts.push_back(WideToUtf8(combo.GetLBText(i)));
  return texts;
}

TYPED_TEST(ComboContractTest, SortedBoxKeepsSlotOrderAndNothingSelectsItself) {
  auto& combo = this->sorted;
  // AddString returns the index where the entry landed. "0 - SELECTOR.ADF" goes ahead of the
  // three-digit entries because its second character is a space, which sorts before the digit 0.
  EXPECT_EQ(combo.AddString(u"002 - b.adf"), 0);
  // A QComboBox by itself makes the first item added to an empty box current. The contract wants
  // no selection until SetCurSel is called, so callers can rely on kError after filling a box.
  EXPECT_EQ(combo.GetCurSel(), CComboBox::kError);
  EXPECT_EQ(combo.AddString(u"0 - SELECTOR.ADF"), 0);
  EXPECT_EQ(combo.AddString(u"010 - Z.adf"), 2);
  EXPECT_EQ(combo.AddString(u"001 - a.adf"), 1);
  EXPECT_EQ(combo.AddString(u"010 - a.adf"), 3);  // letter case ignored: a < Z
  EXPECT_EQ(Entries(combo), (std::vector<std::string>{"0 - SELECTOR.ADF", "001 - a.adf", "002 - b.adf", "010 - a.adf",
                                                      "010 - Z.adf"}));
  EXPECT_EQ(combo.GetCurSel(), CComboBox::kError);
  EXPECT_EQ(combo.SetCurSel(2), 2);
  // The new entry sorts in at index 1, behind "0 - SELECTOR.ADF", so the selected entry moves from
  // 2 to 3.
  combo.AddString(u"000 - first");
  EXPECT_EQ(combo.GetCurSel(), 3);  // the selection stays on its entry
  // With six entries, index 9 is out of range. The call fails and also drops the selection that
  // was there.
  EXPECT_EQ(combo.SetCurSel(9), CComboBox::kError);
  EXPECT_EQ(combo.GetCurSel(), CComboBox::kError);
  combo.SetCurSel(1);
  // DeleteString returns the number of entries left. Deleting the selected entry leaves nothing
  // selected; the selection does not pass to a neighbour.
  EXPECT_EQ(combo.DeleteString(1), 5);
  EXPECT_EQ(combo.GetCurSel(), CComboBox::kError);
  combo.SetCurSel(3);
  combo.DeleteString(0);
  EXPECT_EQ(combo.GetCurSel(), 2);
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);
  EXPECT_EQ(combo.GetCurSel(), CComboBox::kError);
  EXPECT_EQ(combo.DeleteString(0), CComboBox::kError);
}

TYPED_TEST(ComboContractTest, SetStringsReplacesEveryEntryInOneChange) {
  // As the same entries added one by one would stand: in text order in a
  // sorted box (equal texts as given), as given in a plain one; nothing selected.
  const std::vector<std::u16string> texts{u"002 - b.adf", u"0 - SELECTOR.ADF", u"010 - Z.adf", u"010 - a.adf",
                                          u"001 - a.adf", u"001 - A.adf"};
  for (CComboBox* combo : {static_cast<CComboBox*>(&this->sorted), static_cast<CComboBox*>(&this->plain)}) {
    combo->AddString(u"old entry");
    combo->SetCurSel(0);
    combo->SetStrings(texts);
    TypeParam oneByOne{combo == &this->sorted};
    for (const std::u16string& text : texts) oneByOne.AddString(text);
    EXPECT_EQ(Entries(*combo), Entries(oneByOne));
    EXPECT_EQ(combo->GetCurSel(), CComboBox::kError);
    EXPECT_EQ(combo->GetItemData(0), 0u);
  }
  EXPECT_EQ(Entries(this->sorted).front(), "0 - SELECTOR.ADF");
  EXPECT_EQ(Entries(this->plain).front(), "002 - b.adf");
}

TYPED_TEST(ComboContractTest, PlainBoxAppendsWithItemData) {
  auto& combo = this->plain;
  combo.AddString(u"G:\\SELECTOR.ADF");
  combo.AddString(u"E:\\HXCSDFE.CFG");
  EXPECT_EQ(Entries(combo), (std::vector<std::string>{"G:\\SELECTOR.ADF", "E:\\HXCSDFE.CFG"}));
  EXPECT_TRUE(combo.SetItemData(1, 2));
  EXPECT_EQ(combo.GetItemData(1), 2u);
  EXPECT_EQ(combo.GetItemData(0), 0u);
  // An entry that does not exist answers 0xFFFFFFFF, while an existing entry without data answers
  // 0. This differs from the list control, where both cases give 0.
  EXPECT_EQ(combo.GetItemData(5), 0xFFFFFFFFu);
  EXPECT_FALSE(combo.SetItemData(5, 1));
  EXPECT_TRUE(combo.SetItemToolTip(0, u"/media/stick (/dev/sdb1)"));
  EXPECT_FALSE(combo.SetItemToolTip(3, u"x"));
  EXPECT_EQ(combo.GetLBText(7), u"");
}

// --- Qt only ---------------------------------------------------------------------

class QtListTest : public ::testing::Test {
 protected:
  QtListTest() {
    list.resize(300, 200);
    list.InsertColumn(0, u"Idx", CListCtrl::kAutosizeUseHeader);
    list.InsertColumn(1, u"Filename", 150);
    list.InsertColumn(2, u"Filepath", CListCtrl::kAutosizeUseHeader);
    list.SetFullRowSelect(true);
    for (int r = 0; r < 4; ++r) {
      list.InsertItem(r, u"00" + Widen(std::to_string(r + 1)));
      list.SetItemText(r, 1, u"file" + Widen(std::to_string(r)) + u".adf");
    }
    list.show();
    // Geometry and painting need a shown window, so the fixture waits for it. The check is an
    // EXPECT because GoogleTest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
  }
  QtListCtrl list;
};

TEST_F(QtListTest, HitTestFindsRowsBelowTheHeader) {
  for (int r = 0; r < 4; ++r) {
    const QPoint p = list.RowCenter(r);
    EXPECT_EQ(list.HitTest({p.x(), p.y()}), r) << r;
  }
  const QPoint below = list.RowCenter(3) + QPoint(0, 60);
  EXPECT_EQ(list.HitTest({below.x(), below.y()}), -1);
  // The point lies 3 pixels above the viewport, on the header, converted to the coordinates of the
  // whole list, which is what HitTest takes.
  const QPoint onHeader = list.viewport()->mapTo(&list, QPoint(5, -3));
  EXPECT_EQ(list.HitTest({onHeader.x(), onHeader.y()}), -1);
  EXPECT_EQ(list.HitTest({-5, 5}), -1);
}

TEST_F(QtListTest, RowsAppendedWhileRepaintingIsSuspendedReachTheViewWhenItResumes) {
  QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
  list.SetRedraw(false);
  for (int r = 4; r < 10; ++r) {
    EXPECT_EQ(list.InsertItem(r, u"held"), r);
    list.SetItemText(r, 1, u"held" + Widen(std::to_string(r)) + u".adf");
    list.SetItemData(r, static_cast<std::uint32_t>(r));
  }
  // The list answers for every row; the view learns of them in one piece.
  EXPECT_EQ(list.GetItemCount(), 10);
  EXPECT_EQ(list.GetItemText(9, 1), u"held9.adf");
  EXPECT_EQ(list.GetItemData(7), 7u);
  EXPECT_EQ(list.GetItemState(8, kSel), 0u);
  // The two counts differ on purpose while redraw is off: the control already answers for ten
  // rows, but the model still shows the view four.
  EXPECT_EQ(list.model()->rowCount(), 4);
  EXPECT_EQ(inserted.count(), 0);
  list.SetRedraw(true);
  EXPECT_EQ(list.model()->rowCount(), 10);
  ASSERT_EQ(inserted.count(), 1);
  // rowsInserted carries the parent, the first and the last row. One signal for rows 4 to 9 means
  // the view updates once for six inserts.
  EXPECT_EQ(inserted[0][1].toInt(), 4);
  EXPECT_EQ(inserted[0][2].toInt(), 9);
  EXPECT_EQ(list.model()->index(9, 1).data().toString(), QStringLiteral("held9.adf"));

  // Any other change first hands the held rows to the view: here a selection
  // of a held row and an insert before the last row.
  list.SetRedraw(false);
  list.InsertItem(10, u"a");
  list.InsertItem(11, u"b");
  // A Qt selection model can select just the rows its model has, so the held rows 10 and 11 must
  // be handed over before row 11 is selected.
  list.SetItemState(11, kSel, kSel);
  EXPECT_EQ(list.model()->rowCount(), 12);
  EXPECT_TRUE(list.selectionModel()->isSelected(list.model()->index(11, 0)));
  list.InsertItem(12, u"c");
  // Row 12, "c", is still held here. It has to enter the model before the insert at 5; after that
  // "c" is row 13 and the selected "b" has moved from 11 to 12.
  list.InsertItem(5, u"inside");
  EXPECT_EQ(list.model()->rowCount(), 14);
  EXPECT_EQ(list.GetItemText(13, 0), u"c");
  EXPECT_EQ(Selected(list), (std::vector<int>{12}));
  list.SetRedraw(true);
  EXPECT_EQ(list.model()->rowCount(), 14);
}

TEST_F(QtListTest, ColumnsFitTheirHeaderOrTakeTheirWidthAndTheLastFillsTheList) {
  const int text = list.header()->fontMetrics().horizontalAdvance(QStringLiteral("Idx"));
  EXPECT_GT(list.columnWidth(0), text);
  EXPECT_EQ(list.columnWidth(1), 150);
  EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), list.viewport()->width());
}

// A list of 400 x 200 with a number column and two name columns.
void AddNameColumns(QtListCtrl& list) {
  list.resize(400, 200);
  list.InsertColumn(0, u"Idx", 40);
  list.InsertColumn(1, u"Name", 150);
  list.InsertColumn(2, u"Path", 100);
  list.SetNameColumn(1);
  list.SetNameColumn(2);
}

TEST(QtListNameColumnsTest, ShareTheRoomByContentKeepAFewCharactersAndAWidthTheUserSets) {
  QtListCtrl list;
  AddNameColumns(list);
  // Short names in deep folders: the path is the column that needs the room.
  for (int r = 0; r < 3; ++r) {
    list.InsertItem(r, u"001");
    list.SetItemText(r, 1, u"Keep " + Widen(std::to_string(r + 1)) + u".adf");
    list.SetItemText(r, 2, u"ROOT\\COMPILATIONS\\GAMES\\001-050\\");
  }
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QCoreApplication::processEvents();
  auto fitTo = [&](int viewportWidth) {
    list.resize(list.width() - list.viewport()->width() + viewportWidth, list.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(list.viewport()->width(), viewportWidth);
  };
  // What each column needs to show its cells whole.
  const int name = list.ContentWidth(1);
  const int path = list.ContentWidth(2);
  const int eight = 8 * list.fontMetrics().averageCharWidth();
  ASSERT_LT(name, 150);
  ASSERT_GT(path, 150);  // more than the own widths give it in proportion below
  struct Case {
    const char* what;
    int room;  // for the name columns
    int nameWidth, pathWidth;  // -1: the rest of the room
  };
  const Case cases[] = {
      // Room for the own width of Filename and the whole path: both, and the rest shared.
      {"room for both", 150 + path + 60, 150 + 60 * 150 / (150 + path), -1},
      // Less: both cells whole, the rest towards Name's own width.
      {"room for every cell", name + path + 10, name + 10, path},
      // Less still: the short names keep what they need, the path gets the rest (elided).
      {"less than the cells need", name + path / 2, name, -1},
      // Not even eight characters each: the own widths, and the list scrolls sideways.
      {"no room", 2 * std::min(name, eight) - 1, 150, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fitTo(40 + c.room);
    EXPECT_EQ(list.columnWidth(0), 40);  // not a name column: its own width
    EXPECT_EQ(list.columnWidth(1), c.nameWidth);
    EXPECT_EQ(list.columnWidth(2), c.pathWidth >= 0 ? c.pathWidth : c.room - c.nameWidth);
  }

  // Two columns that both need more than there is share it evenly, down to eight characters.
  for (int r = 0; r < 3; ++r) list.SetItemText(r, 1, u"Lantern Keep of the Long Names (Disk " + Widen(std::to_string(r + 1)) + u").adf");
  QCoreApplication::processEvents();
  fitTo(40 + 2 * eight + 2);
  EXPECT_EQ(list.columnWidth(1), eight + 1);
  EXPECT_EQ(list.columnWidth(2), eight + 1);

  // A width the user drags a column to is its own width from then on.
  fitTo(40 + 3000);
  list.header()->resizeSection(1, 200);
  QCoreApplication::processEvents();
  const int longName = std::max(list.ContentWidth(1), 200);
  fitTo(40 + longName + path);
  EXPECT_EQ(list.columnWidth(1), longName);
  EXPECT_EQ(list.columnWidth(2), path);
  EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(list.model()->index(2, 1).data(Qt::ToolTipRole).toString(),
            QStringLiteral("Lantern Keep of the Long Names (Disk 3).adf"));
}

// Paints of a widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(QtListNameColumnsTest, ALoadsRowsAreShownAsTheyStayBeforeTheEventLoopIsBack) {
  // A block of rows into the empty list (a load's rows) and the list emptied
  // (the next load): the scroll bars and the name columns are what the
  // window shows at its next paint, not only after another turn of events.
  QtListCtrl list;
  AddNameColumns(list);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QCoreApplication::processEvents();
  auto shown = [&] {
    return std::vector<int>{list.verticalScrollBar()->isVisible(), list.horizontalScrollBar()->isVisible(),
                            list.viewport()->width(), list.columnWidth(1), list.columnWidth(2)};
  };
  RowBlock block;
  for (int r = 0; r < 200; ++r) {
    block.AddRow(static_cast<std::uint32_t>(r));
    block.AddCell(FormatIndex3(r + 1));
    block.AddCell(u"A game with a long name, disk " + Widen(std::to_string(r + 1)) + u".adf");
    block.AddCell(u"ROOT\\COMPILATIONS\\GAMES\\");
  }
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    list.AppendRowBlock(block);
    const std::vector<int> atOnce = shown();
    EXPECT_TRUE(list.verticalScrollBar()->isVisible());
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), list.viewport()->width());
    PaintCounter painted(*list.viewport());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), atOnce);
    EXPECT_EQ(painted.paints, 1) << "the rows are painted once, as they stay";

    list.DeleteAllItems();
    const std::vector<int> emptied = shown();
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), list.viewport()->width());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), emptied);
  }
}

TEST(QtListCellsTest, MeasureAndDrawAsTheStyleDoes) {
  // The list lays each text out once and keeps it; what it measures and
  // draws is what Qt's own delegate does for the same cells: short and long
  // names (elided in the middle), other scripts, marked rows (grey, italics,
  // an icon), a selected row, with the list in focus and without, a long name
  // given an icon and losing it again (less room, then the room before), and
  // with a cell open for editing.
  QtListCtrl list;
  AddNameColumns(list);
  list.SetFullRowSelect(true);
  const std::vector<std::u16string> names = {
      u"Short.adf", u"Monkey Island 2 - LeChuck's Revenge (Disk 11 of 11).adf", u"\u00c4rger \u2013 \u00dcber.adf",
      u"\u65e5\u672c\u8a9e\u306e\u30b2\u30fc\u30e0.adf", u"", u"Stale.adf", u"In use.adf"};
  for (std::size_t r = 0; r < names.size(); ++r) {
    const int row = list.InsertItem(static_cast<int>(r), FormatIndex3(static_cast<int>(r) + 1));
    list.SetItemText(row, 1, names[r]);
    list.SetItemText(row, 2, u"ROOT\\GAMES\\ADVENTURE\\");
  }
  list.SetRowMark(4, CListCtrl::RowMark::NotAnImage, u"not an image");
  list.SetRowMark(5, CListCtrl::RowMark::Stale, u"stale");
  list.SetRowMark(6, CListCtrl::RowMark::InUse, u"in slot 1");
  list.SetItemState(1, kSel, kSel);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QCoreApplication::processEvents();

  ASSERT_LT(list.columnWidth(1), list.fontMetrics().horizontalAdvance(QString::fromStdU16String(names[1])))
      << "the long name is elided";
  QAbstractItemDelegate* own = list.itemDelegate();
  QStyledItemDelegate qts;
  list.SetEditableColumns({1});
  enum Pass { kFocus, kNoFocus, kIcon, kIconGone, kEditing };
  for (const Pass pass : {kFocus, kNoFocus, kIcon, kIconGone, kEditing}) {
    SCOPED_TRACE(pass);
    if (pass == kFocus) list.setFocus();
    if (pass == kNoFocus) list.clearFocus();
    if (pass == kIcon) list.SetRowMark(1, CListCtrl::RowMark::Stale, u"stale");
    if (pass == kIconGone) list.SetRowMark(1, CListCtrl::RowMark::None, {});
    if (pass == kEditing) {
      list.setFocus();
      list.edit(list.model()->index(3, 1));
      ASSERT_NE(list.indexWidget(list.model()->index(3, 1)), nullptr) << "the cell is open for editing";
    }
    QCoreApplication::processEvents();
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.font = list.font();
    for (int r = 0; r < list.model()->rowCount(); ++r) {
      for (int c = 0; c < list.model()->columnCount(); ++c) {
        const QModelIndex index = list.model()->index(r, c);
        EXPECT_EQ(own->sizeHint(option, index), qts.sizeHint(option, index)) << r << "," << c;
      }
    }
    list.setItemDelegate(own);
    list.viewport()->repaint();
    const QImage ours = list.viewport()->grab().toImage();
    list.setItemDelegate(&qts);
    list.viewport()->repaint();
    const QImage theirs = list.viewport()->grab().toImage();
    list.setItemDelegate(own);
    EXPECT_EQ(ours, theirs);
  }
}

TEST(QtListNameColumnsTest, ASourcesNewRowsAreShownAsTheyStayBeforeTheEventLoopIsBack) {
  // The rows of a source told anew (a table loaded): scroll bars and name
  // columns are settled at once, as for a block of rows.
  QtListCtrl list;
  AddNameColumns(list);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  VectorRows rows;
  const std::unique_ptr<IRowListener> listener = list.ShowRows(rows);
  rows.listener = listener.get();
  QCoreApplication::processEvents();
  for (int r = 0; r < 200; ++r) {
    VectorRows::Row row;
    row.idx = FormatIndex3(r + 1);
    row.name = u"A game with a long name, disk " + Widen(std::to_string(r + 1)) + u".adf";
    rows.rows.push_back(std::move(row));
  }
  listener->RowsReset();
  auto shown = [&] {
    return std::vector<int>{list.verticalScrollBar()->isVisible(), list.viewport()->width(), list.columnWidth(1),
                            list.columnWidth(2)};
  };
  const std::vector<int> atOnce = shown();
  EXPECT_TRUE(list.verticalScrollBar()->isVisible());
  EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), list.viewport()->width());
  // Every row's name changed at once (wider ones): fitted before the next paint, painted once.
  for (VectorRows::Row& row : rows.rows) row.name += u" with more words to it";
  listener->RowsChanged(0, static_cast<int>(rows.rows.size()) - 1);
  PaintCounter painted(*list.viewport());
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(painted.paints, 1);
  EXPECT_GT(list.columnWidth(1), atOnce[2]) << "the names are fitted anew";
  EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), list.viewport()->width());
}

// The marks' icons are the style's, made once, and made again when the
// application's style changes (a desktop theme switched while the window runs).
TEST(QtListMarksTest, IconsAreTheStylesAndFollowAChangeOfIt) {
  class MarkStyle final : public QProxyStyle {
   public:
    MarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
      QPixmap red(16, 16);
      red.fill(Qt::red);
      stale = QIcon(red);
    }
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
      return which == SP_MessageBoxCritical ? stale : QProxyStyle::standardIcon(which, option, widget);
    }
    QIcon stale;
  };
  QtListCtrl list;
  list.InsertColumn(0, u"Idx", 40);
  list.InsertColumn(1, u"Name", 100);
  list.InsertItem(0, u"001");
  list.SetItemText(0, 1, u"gone.adf");
  list.SetRowMark(0, CListCtrl::RowMark::Stale, u"no image on the stick");
  const QModelIndex name = list.model()->index(0, 1);
  auto icon = [&] { return qvariant_cast<QIcon>(name.data(Qt::DecorationRole)); };
  const qint64 first = icon().cacheKey();
  ASSERT_FALSE(icon().isNull());
  EXPECT_EQ(icon().cacheKey(), first) << "made once";

  const QString was = QApplication::style()->name();
  auto* style = new MarkStyle;  // the application takes it over
  const qint64 own = style->stale.cacheKey();
  QApplication::setStyle(style);
  EXPECT_EQ(icon().cacheKey(), own);
  QApplication::setStyle(QStyleFactory::create(was));
  EXPECT_NE(icon().cacheKey(), own);
}

TEST_F(QtListTest, DragImageIsOneRow) {
  const QPixmap image = list.CreateDragImage(1);
  ASSERT_FALSE(image.isNull());
  const QRect row = list.visualRect(list.model()->index(1, 0));
  // A pixmap's height counts device pixels, while visualRect uses logical ones; dividing by the
  // ratio makes them comparable on scaled screens.
  EXPECT_EQ(image.height() / image.devicePixelRatio(), row.height());
  EXPECT_TRUE(list.CreateDragImage(9).isNull());
}

TEST_F(QtListTest, DragStartsPastTheStartDistanceKeepsTheSelectionAndReportsItsMovesAndEnd) {
  QSignalSpy drags(&list, &QtListCtrl::beginDrag);
  QSignalSpy moves(&list, &QtListCtrl::dragMoved);
  QSignalSpy ends(&list, &QtListCtrl::dragEnded);
  QSignalSpy cancels(&list, &QtListCtrl::dragCancelled);
  list.SetItemState(0, kSel, kSel);
  list.SetItemState(2, kSel, kSel);
  QWidget* vp = list.viewport();
  // Mouse events are sent to the viewport in its own coordinates, while the signals report points
  // in the list's. Each expected point is therefore mapped back with mapTo.
  const QPoint start = vp->mapFrom(&list, list.RowCenter(2));
  const int distance = QApplication::startDragDistance();
  QTest::mousePress(vp, Qt::LeftButton, {}, start);
  QTest::mouseMove(vp, start + QPoint(distance / 2, 0));
  EXPECT_EQ(drags.count(), 0);
  // The distance counts from the press. With a start distance of 10, the first move is 5 pixels
  // away and reports nothing, and this one is 12 away and starts the drag. The reported point is
  // that of this move, not of the press.
  QTest::mouseMove(vp, start + QPoint(0, distance + 2));
  ASSERT_EQ(drags.count(), 1);
  EXPECT_EQ(drags.at(0).at(0).toInt(), 2);
  EXPECT_EQ(drags.at(0).at(1).toPoint(), vp->mapTo(&list, start + QPoint(0, distance + 2)));
  // Further moves, also outside the list, are the drag's, in the list's coordinates.
  QTest::mouseMove(vp, start + QPoint(0, 3 * distance));
  QTest::mouseMove(vp, QPoint(-40, -30));
  EXPECT_EQ(drags.count(), 1);
  // Two moves followed the start. The move that began the drag is reported by beginDrag and not a
  // second time by dragMoved.
  ASSERT_EQ(moves.count(), 2);
  EXPECT_EQ(moves.at(1).at(0).toPoint(), vp->mapTo(&list, QPoint(-40, -30)));
  // Pressing on a selected row left the other selected rows selected.
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 2}));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(-40, -30));
  ASSERT_EQ(ends.count(), 1);
  EXPECT_EQ(ends.at(0).at(0).toPoint(), vp->mapTo(&list, QPoint(-40, -30)));

  // A press below the rows starts no drag.
  const QPoint empty = vp->mapFrom(&list, list.RowCenter(3)) + QPoint(0, 60);
  QTest::mousePress(vp, Qt::LeftButton, {}, empty);
  QTest::mouseMove(vp, empty + QPoint(0, 3 * distance));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, empty + QPoint(0, 3 * distance));
  EXPECT_EQ(drags.count(), 1);
  EXPECT_EQ(ends.count(), 1);

  // A drag whose release is lost ends at the next press, without a drop.
  QTest::mousePress(vp, Qt::LeftButton, {}, start);
  QTest::mouseMove(vp, start + QPoint(0, distance + 2));
  ASSERT_EQ(drags.count(), 2);
  // A second press without a release in between cancels the running drag. The release after it
  // belongs to a plain click, so neither signal comes again.
  QTest::mousePress(vp, Qt::LeftButton, {}, start);
  EXPECT_EQ(cancels.count(), 1);
  EXPECT_EQ(ends.count(), 1);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, start);
  EXPECT_EQ(ends.count(), 1);
  EXPECT_EQ(cancels.count(), 1);
}

TEST_F(QtListTest, DoubleClickIsReported) {
  QSignalSpy clicks(&list, &QtListCtrl::rowDoubleClicked);
  const QPoint p = list.viewport()->mapFrom(&list, list.RowCenter(1));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, p);
  // The simulated double-click is a whole sequence of presses and releases, yet it gives one
  // signal, and it leaves the clicked row selected.
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(Selected(list), (std::vector<int>{1}));
}

// F2 edits the current cell of an editable column, else the row's first
// editable cell that holds a value; an empty cell is never edited. The edit
// is reported, not written.
TEST_F(QtListTest, F2EditsTheRowsEditableCellAndReportsTheText) {
  list.SetItemText(2, 2, u"second name");
  list.InsertItem(4, u"005");  // no value in either editable column
  list.SetEditableColumns({1, 2});
  QSignalSpy edits(&list, &QtListCtrl::cellEdited);
  struct Case {
    const char* what;
    int row;
    int current;  // the current cell's column
    int edited;   // -1: no editor opens
  };
  const Case cases[] = {
      {"on a cell of no editable column: the first editable one", 0, 0, 1},
      {"on an editable cell", 2, 2, 2},
      {"on an empty editable cell: the one with a value", 1, 2, 1},
      {"a row without values: nothing", 4, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edits.clear();
    list.setCurrentIndex(list.model()->index(c.row, c.current));
    QTest::keyClick(&list, Qt::Key_F2);
    QLineEdit* editor = list.viewport()->findChild<QLineEdit*>();
    if (c.edited < 0) {
      EXPECT_EQ(editor, nullptr);
      continue;
    }
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(list.currentIndex().column(), c.edited);
    editor->setText(QStringLiteral("typed"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on a queued call
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toInt(), c.row);
    EXPECT_EQ(edits[0][1].toInt(), c.edited);
    EXPECT_EQ(edits[0][2].toString(), QStringLiteral("typed"));
    EXPECT_EQ(list.GetItemText(c.row, c.edited), c.edited == 2 ? u"second name" : u"file" + Widen(std::to_string(c.row)) + u".adf");
  }
  // A double-click on an empty editable cell edits nothing.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 2)).center());
  EXPECT_EQ(list.viewport()->findChild<QLineEdit*>(), nullptr);
}

}  // namespace
}  // namespace flopdex
