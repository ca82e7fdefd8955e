#include "ui/qt/QtListCtrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCollator>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "ui/RowSource.h"

namespace flopdex {
namespace {

// Room left and right of a header's text in a column sized to fit it.
constexpr int kHeaderMargin = 12;
// A name column narrowed to fit its list keeps room for this many characters.
constexpr int kNameColumnMinimumCharacters = 8;

// A copy of the units as they are (fromStdU16String runs a UTF-16 decoder
// over them, which a scan of 15,000 rows pays for three times a row).
QString ToQt(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Draws cells as the style does, with each text shaped once and kept: the
// style lays a cell's text out three times as it draws it (to size it, to
// elide it, to draw it), and text is nearly all that painting a list of
// names costs. The texts drawn since the list was last emptied are kept laid
// out (some thousands at most), so a repaint of rows seen before lays out
// nothing again.
class CellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = std::exchange(opt.text, QString());
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // Background, selection, icon and focus frame as the style draws them.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty()) return;
    // Where and in which colour the style puts the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
    if (room.width() <= 0) return;
    QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && (opt.state & QStyle::State_Active) == 0) group = QPalette::Inactive;
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QStaticText& laidOut =
        LaidOut(text, For(opt.font, painter->device()->devicePixelRatioF()), opt.textElideMode, room.width());
    const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment, laidOut.size().toSize(), room);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(room, Qt::IntersectClip);
    painter->drawStaticText(at.topLeft(), laidOut);
    painter->restore();
  }
  // What the style measures, the text's width from the text laid out.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.text.isEmpty()) return QStyledItemDelegate::sizeHint(option, index);
    const QString text = std::exchange(opt.text, QString());
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style measures an empty text as its margins alone.
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    const qreal ratio = widget != nullptr ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    const QSizeF textSize = Prepared(For(opt.font, ratio), text).size();
    size.rwidth() += qCeil(textSize.width());
    size.setHeight(std::max(size.height(), qCeil(textSize.height())));
    return size;
  }

 private:
  // An elided form of a text: the room it was made for, and what fits it.
  struct Elided {
    int room = -1;
    Qt::TextElideMode mode = Qt::ElideNone;
    QString fits;
  };
  // Texts laid out in one font for one pixel ratio (a screen of its own
  // hints them anew), and the elided forms of those too wide for the room
  // they had: for the last two rooms (a name cell with and without a mark's
  // icon), the latest first.
  struct Texts {
    QFont font;
    qreal ratio = 1;
    QHash<QString, QStaticText> laidOut;
    QHash<QString, std::array<Elided, 2>> elided;
  };
  // Enough for several screens of both lists; the texts go all at once past
  // it. They stay when the list is emptied: a stick loaded again (Refresh, a
  // save, the stick back in) shows the same names.
  static constexpr qsizetype kKeptTexts = 4096;

  const QStaticText& LaidOut(const QString& text, Texts& texts, Qt::TextElideMode mode, int room) const {
    const QStaticText& whole = Prepared(texts, text);
    if (whole.size().width() <= room || mode == Qt::ElideNone) return whole;
    std::array<Elided, 2>& forms = texts.elided[text];
    auto made = [&](const Elided& form) { return form.room == room && form.mode == mode; };
    if (!made(forms[0])) {
      if (made(forms[1])) {
        std::swap(forms[0], forms[1]);
      } else {
        forms[1] = std::exchange(forms[0], Elided{room, mode, QFontMetrics(texts.font).elidedText(text, mode, room)});
      }
    }
    const QString fits = forms[0].fits;  // a copy: laying it out may drop the texts kept
    return Prepared(texts, fits);
  }
  const QStaticText& Prepared(Texts& texts, const QString& text) const {
    auto found = texts.laidOut.find(text);
    if (found != texts.laidOut.end()) return *found;
    if (texts.laidOut.size() >= kKeptTexts) {
      texts.laidOut.clear();
      texts.elided.clear();
    }
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.prepare(QTransform(), texts.font);
    return *texts.laidOut.insert(text, laidOut);
  }
  // A list draws in its font and that font in italics: two sets, rarely more.
  Texts& For(const QFont& font, qreal ratio) const {
    for (Texts& texts : m_texts) {
      if (texts.ratio == ratio && texts.font == font) return texts;
    }
    if (m_texts.size() >= 4) m_texts.erase(m_texts.begin());
    m_texts.push_back(Texts{font, ratio, {}, {}});
    return m_texts.back();
  }

  mutable std::vector<Texts> m_texts;
};

}  // namespace

QString FoldForFilter(const QString& text) {
  if (IsAscii(text)) return text.toCaseFolded();
  // Letters apart from their accents (compatibility decomposition), the accents dropped.
  const QString split = text.normalized(QString::NormalizationForm_KD);
  QString folded;
  folded.reserve(split.size());
  for (QChar c : split) {
    if (!c.isMark()) folded.append(c);
  }
  return folded.toCaseFolded();
}

// Rows of wide-text cells; a row may hold cells past the last column (they are
// kept, not shown), as the list-control contract allows. Rows appended in
// blocks keep their cells in the model's block, as they came, and are turned
// into strings only as they are read (a view reads the rows it draws): a stick
// lists tens of thousands of rows, few of which are ever seen. While the list's
// repainting is suspended, rows appended after the last one are held back from
// the views and announced together when it resumes (or before any other change
// of the rows): a scan appends thousands of rows, and views take each insertion
// announced on its own at a cost.
class ListModel final : public QAbstractTableModel {
 public:
  static constexpr std::uint32_t kOwnCells = UINT32_MAX;
  struct Row {
    std::vector<QString> cells;           // the row's own cells (blockRow kOwnCells)
    std::uint32_t blockRow = kOwnCells;   // or the row of the block that holds them
    std::uint32_t data = 0;
    bool hidden = false;       // by the filter
    CListCtrl::RowMark mark = CListCtrl::RowMark::None;
    QString markTip;
    QString folded;            // the filtered cells, folded (null: not made yet)
  };

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_shown; }
  // Every row, those held back included.
  int Size() const { return static_cast<int>(m_rows.size()); }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    const CListCtrl::RowMark mark = Mark(index.row());
    if (role == Qt::ToolTipRole && source != nullptr) {
      const std::u16string tip = source->CellTip(index.row(), index.column());
      if (!tip.empty()) return ToQt(tip);
    }
    if (role == Qt::ToolTipRole && mark != CListCtrl::RowMark::None) return MarkTip(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole) {
      if (source != nullptr) return ToQt(source->CellText(index.row(), index.column()));
      return Cell(row, static_cast<std::size_t>(index.column()));
    }
    if (role == Qt::DecorationRole && source != nullptr) {
      const CListCtrl::RowMark cellMark = source->CellMark(index.row(), index.column());
      if (cellMark == CListCtrl::RowMark::Stale || cellMark == CListCtrl::RowMark::Warning) {
        return Icon(cellMark == CListCtrl::RowMark::Stale ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
      }
    }
    if (mark == CListCtrl::RowMark::Stale || mark == CListCtrl::RowMark::Warning) {
      // On the name: the number column is only as wide as its heading.
      if (role == Qt::DecorationRole && index.column() == 1) {
        return Icon(mark == CListCtrl::RowMark::Stale ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning);
      }
      return {};
    }
    if (mark != CListCtrl::RowMark::None) {
      if (role == Qt::ForegroundRole) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      if (role == Qt::FontRole && mark == CListCtrl::RowMark::NotAnImage) {
        QFont font;
        font.setItalic(true);
        return font;
      }
      if (role == Qt::DecorationRole && index.column() == 0 && mark == CListCtrl::RowMark::InUse) {
        return Icon(QStyle::SP_DialogApplyButton);
      }
    }
    return {};
  }
  // The marks' icons, made once (the style makes each anew from its pictures).
  const QIcon& Icon(QStyle::StandardPixmap which) const {
    QIcon& icon = m_icons[which];
    if (icon.isNull()) icon = QApplication::style()->standardIcon(which);
    return icon;
  }
  // The style changed: its icons are made again.
  void DropIcons() { m_icons.clear(); }
  CListCtrl::RowMark Mark(int item) const { return source != nullptr ? source->Mark(item) : At(item).mark; }
  QString MarkTip(int item) const { return source != nullptr ? ToQt(source->MarkTip(item)) : At(item).markTip; }

  // The rows of a source: the model holds a row of its own per source row
  // (what the view keeps: hidden by a filter) and reads the rest through it.
  const IRowSource* source = nullptr;
  void SourceReset() {
    beginResetModel();
    m_rows.assign(source != nullptr ? static_cast<std::size_t>(std::max(source->RowCount(), 0)) : 0, Row{});
    m_shown = Size();
    m_holding = false;
    endResetModel();
  }
  void SourceInserted(int first, int count) {
    if (count <= 0 || first < 0 || first > Size()) return SourceReset();
    beginInsertRows({}, first, first + count - 1);
    m_rows.insert(m_rows.begin() + first, static_cast<std::size_t>(count), Row{});
    m_shown += count;
    endInsertRows();
  }
  void SourceRemoved(int first, int count) {
    if (count <= 0 || first < 0 || first + count > Size()) return SourceReset();
    beginRemoveRows({}, first, first + count - 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    m_shown -= count;
    endRemoveRows();
  }
  void SourceChanged(int first, int last) {
    if (first < 0 || last >= Size() || first > last) return SourceReset();
    // Of a change of many rows only those in view are told: a view measures
    // every cell of a change to find what to repaint, and the rows out of
    // view are read as they come in. (Finding the rows in view lays out the
    // rows the view has not laid out yet: not for every row of an edit.)
    if (rowsInView && last - first >= kManyRows) {
      const auto [top, bottom] = rowsInView();
      first = std::max(first, top);
      last = std::min(last, bottom);
      if (first > last) return;
    }
    if (columnCount() > 0) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
  }
  // The first and last rows the view shows now.
  std::function<std::pair<int, int>()> rowsInView;
  static constexpr int kManyRows = 64;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(m_headings.size())) {
      return m_headings[static_cast<std::size_t>(section)];
    }
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Drag-enabled so that a press on a selected row keeps the selection until
    // the release: the drag carries every selected row.
    // A flat list: no row has children (the view then asks no row for them).
    const Qt::ItemFlags flags =
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    return Editable(index) ? flags | Qt::ItemIsEditable : flags;
  }
  // An edited cell is not written here: the owner is told and writes it.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !Editable(index) || !onEdit) return false;
    onEdit(index.row(), index.column(), value.toString());
    return true;
  }
  // A cell of an editable column, unless empty (no value to edit: a slot without Disk B).
  bool Editable(const QModelIndex& index) const {
    if (!index.isValid() || std::find(editableColumns.begin(), editableColumns.end(), index.column()) ==
                                editableColumns.end()) {
      return false;
    }
    return !data(index, Qt::EditRole).toString().isEmpty();
  }
  std::vector<int> editableColumns;
  std::function<void(int, int, const QString&)> onEdit;

  template <typename Keep>
  void AddBlockRows(const RowBlock& rows, Keep&& keep) {
    const std::size_t count = rows.Rows();
    if (count == 0) return;
    if (!m_holding) ShowHeld();
    const std::size_t first = m_block.Rows();
    m_rows.resize(m_rows.size() + count);
    for (std::size_t r = 0; r < count; ++r) {
      Row& row = m_rows[m_rows.size() - count + r];
      row.blockRow = static_cast<std::uint32_t>(first + r);
      row.data = rows.Data(r);
    }
    keep(first);  // `rows` may be emptied now
    if (!m_holding) ShowHeld();
  }

  // The cells of a row: a copy of the block's text, or its own.
  std::size_t CellCount(const Row& row) const {
    return row.blockRow != kOwnCells ? m_block.Cells(row.blockRow) : row.cells.size();
  }
  QString Cell(const Row& row, std::size_t column) const {
    if (column >= CellCount(row)) return {};
    return row.blockRow != kOwnCells ? ToQt(m_block.Cell(row.blockRow, column)) : row.cells[column];
  }
  QStringView CellView(const Row& row, std::size_t column) const {
    if (column >= CellCount(row)) return {};
    if (row.blockRow == kOwnCells) return row.cells[column];
    const std::u16string_view text = m_block.Cell(row.blockRow, column);
    return {reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())};
  }
  std::u16string_view CellText(const Row& row, std::size_t column) const {
    const QStringView text = CellView(row, column);
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
  }
  // Gives a row of the block cells of its own (to edit them).
  void OwnCells(Row& row) {
    if (row.blockRow == kOwnCells) return;
    const std::size_t count = CellCount(row);
    row.cells.reserve(std::max(count, m_headings.size()));
    for (std::size_t c = 0; c < count; ++c) row.cells.push_back(ToQt(m_block.Cell(row.blockRow, c)));
    row.blockRow = kOwnCells;
  }

  void InsertColumn(int column, const QString& heading) {
    ShowHeld();
    beginInsertColumns({}, column, column);
    m_headings.insert(m_headings.begin() + column, heading);
    for (Row& row : m_rows) {
      OwnCells(row);
      if (column < static_cast<int>(row.cells.size())) row.cells.insert(row.cells.begin() + column, QString());
    }
    endInsertColumns();
  }
  void RemoveColumn(int column) {
    ShowHeld();
    beginRemoveColumns({}, column, column);
    m_headings.erase(m_headings.begin() + column);
    for (Row& row : m_rows) {
      OwnCells(row);
      if (column < static_cast<int>(row.cells.size())) row.cells.erase(row.cells.begin() + column);
    }
    endRemoveColumns();
  }
  QString Heading(int column) const { return m_headings[static_cast<std::size_t>(column)]; }

  void InsertRow(int at, const QString& text) {
    Row row;
    row.cells.reserve(std::max<std::size_t>(1, m_headings.size()));  // one allocation for the row's cells
    row.cells.push_back(text);
    if (m_holding && at == Size()) {
      m_rows.push_back(std::move(row));
      return;
    }
    ShowHeld();
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    ++m_shown;
    endInsertRows();
  }
  // Appends rows after the last one, their cells kept in the block: held
  // back while holding, else announced in one insertion. Taken, a block is
  // kept as it is while the model has none of its own, and `rows` gets the
  // model's emptied one.
  void AppendBlock(const RowBlock& rows) { AddBlockRows(rows, [&](std::size_t) { m_block.Append(rows); }); }
  void TakeBlock(RowBlock& rows) {
    AddBlockRows(rows, [&](std::size_t first) {
      if (first > 0) return m_block.Append(rows);
      std::swap(m_block, rows);
      rows.Clear();
    });
  }
  void RemoveRow(int at) {
    ShowHeld();
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    --m_shown;
    endRemoveRows();
  }
  void Clear() {
    beginResetModel();
    m_rows.clear();
    m_block.Clear();  // its memory kept for the next rows
    m_shown = 0;
    endResetModel();
  }
  // Appended rows are held back from now on (true), or no longer (false: the
  // rows held are announced).
  void Hold(bool on) {
    if (!on) ShowHeld();
    m_holding = on;
  }
  bool Holding() const { return m_holding; }
  void ShowHeld() {
    if (m_shown == Size()) return;
    beginInsertRows({}, m_shown, Size() - 1);
    m_shown = Size();
    endInsertRows();
  }
  void SetText(int item, int column, const QString& text) {
    OwnCells(m_rows[static_cast<std::size_t>(item)]);
    auto& cells = m_rows[static_cast<std::size_t>(item)].cells;
    if (column >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = text;
    m_rows[static_cast<std::size_t>(item)].folded = QString();
    if (item < m_shown && column < columnCount()) emit dataChanged(index(item, column), index(item, column));
  }
  // Rows in the order of a column's texts: numbers by value when every cell of
  // the column is one, other texts as the locale orders them (digits by value,
  // case ignored). Rows that compare equal keep their order; the selection,
  // the current row and hidden rows follow their rows.
  void sort(int column, Qt::SortOrder direction) override {
    ShowHeld();
    if (column < 0 || column >= columnCount() || m_rows.size() < 2) return;
    const auto c = static_cast<std::size_t>(column);
    const std::size_t n = m_rows.size();
    std::vector<int> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    const bool down = direction == Qt::DescendingOrder;
    // Numbers read from the cells as they are; texts made only to be compared.
    std::vector<qlonglong> numbers(n);
    bool numeric = true;
    for (std::size_t r = 0; r < n && numeric; ++r) numbers[r] = CellView(m_rows[r], c).toLongLong(&numeric);
    if (numeric) {
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return down ? numbers[static_cast<std::size_t>(b)] < numbers[static_cast<std::size_t>(a)]
                    : numbers[static_cast<std::size_t>(a)] < numbers[static_cast<std::size_t>(b)];
      });
    } else {
      std::vector<QString> texts(n);
      for (std::size_t r = 0; r < n; ++r) texts[r] = Cell(m_rows[r], c);
      auto cell = [&](std::size_t r) -> const QString& { return texts[r]; };
      QCollator collator;
      collator.setNumericMode(true);
      collator.setCaseSensitivity(Qt::CaseInsensitive);
      auto sortBy = [&](auto compare) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
          const int cmp = compare(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
          return down ? cmp > 0 : cmp < 0;
        });
      };
      if (collator.compare(QStringLiteral("Disk 2"), QStringLiteral("Disk 10")) < 0) {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (std::size_t r = 0; r < n; ++r) keys.push_back(collator.sortKey(cell(r)));
        sortBy([&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]); });
      } else {
        // Without the locale's collation (the C locale, Qt without ICU) the
        // numeric mode is not honoured: names then sort in natural order.
        std::vector<std::u16string> wide(n);
        for (std::size_t r = 0; r < n; ++r) wide[r] = cell(r).toStdU16String();
        sortBy([&](std::size_t a, std::size_t b) { return CompareNatural(wide[a], wide[b]); });
      }
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRow(n);
    std::vector<Row> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      newRow[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
      rows.push_back(std::move(m_rows[static_cast<std::size_t>(order[i])]));
    }
    m_rows = std::move(rows);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) to.append(this->index(newRow[static_cast<std::size_t>(index.row())], index.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }
  void SetMark(int item, CListCtrl::RowMark mark, const QString& tip) {
    Row& row = At(item);
    if (row.mark == mark && row.markTip == tip) return;
    row.mark = mark;
    row.markTip = tip;
    if (item < m_shown && columnCount() > 0) emit dataChanged(index(item, 0), index(item, columnCount() - 1));
  }
  Row& At(int item) { return m_rows[static_cast<std::size_t>(item)]; }
  const Row& At(int item) const { return m_rows[static_cast<std::size_t>(item)]; }

 private:
  std::vector<QString> m_headings;
  std::vector<Row> m_rows;
  RowBlock m_block;  // the cells of the rows appended in blocks
  mutable QHash<int, QIcon> m_icons;
  int m_shown = 0;  // rows the views know: the first ones
  bool m_holding = false;
};

QtListCtrl::QtListCtrl(QWidget* parent) : QTreeView(parent), m_model(std::make_unique<ListModel>()) {
  setModel(m_model.get());
  m_model->rowsInView = [this]() -> std::pair<int, int> {
    // Hidden, or with a cell open for editing, the view hears of every row.
    if (!isVisible() || state() == QAbstractItemView::EditingState) return {0, std::numeric_limits<int>::max()};
    const QModelIndex top = indexAt(QPoint(0, 0));
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    return {top.isValid() ? top.row() : 0, bottom.isValid() ? bottom.row() : std::numeric_limits<int>::max()};
  };
  auto* cells = new CellDelegate(this);  // owned by the list, as Qt's own delegate is
  setItemDelegate(cells);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(false);
  setSortingEnabled(false);
  // Names of one series (".. (Disk 1).adf", ".. (Disk 2).adf") differ near their end.
  setTextElideMode(Qt::ElideMiddle);
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setResizeContentsPrecision(0);  // column sizes measure the rows in view
  connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    // The user widened or narrowed a name column: that is its own width now.
    if (m_fitting || column < 0 || column >= static_cast<int>(m_nameWidths.size())) return;
    if (m_nameWidths[static_cast<std::size_t>(column)] > 0) m_nameWidths[static_cast<std::size_t>(column)] = std::max(size, 1);
  });
  SetFullRowSelect(false);
  connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    if (!m_filter.isEmpty()) ApplyFilter(first, last);
    // A source's rows inserted inside a selected block would join it, as
    // InsertItem's would.
    if (m_model->source != nullptr && last + 1 < GetItemCount() && selectionModel()->hasSelection()) {
      for (int r = first; r <= last; ++r) SelectRow(r, false);
    }
  });
  connect(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
    for (int r = first; r <= last; ++r) m_filteredOut -= m_model->At(r).hidden ? 1 : 0;
  });
  connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] { m_filteredOut = 0; });
  // The name columns share the room by their cells: they are fitted again
  // once the event loop is back after rows came, went or changed.
  m_refit.setSingleShot(true);
  m_refit.setInterval(0);
  connect(&m_refit, &QTimer::timeout, this, [this] { FitNameColumns(); });
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(m_model.get(), signal, &m_refit, qOverload<>(&QTimer::start));
  }
  connect(m_model.get(), &QAbstractItemModel::dataChanged, &m_refit, qOverload<>(&QTimer::start));
  connect(m_model.get(), &QAbstractItemModel::modelReset, &m_refit, qOverload<>(&QTimer::start));
  // A source's new rows are shown as they will stay, as a first block is.
  connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] {
    if (m_model->source != nullptr) SettleRows();
  });
}

QtListCtrl::~QtListCtrl() {
  // The view lets go of the model before the model goes.
  setModel(nullptr);
}

void QtListCtrl::SetFullRowSelect(bool on) { setAllColumnsShowFocus(on); }

int QtListCtrl::GetColumnCount() const { return m_model->columnCount(); }

int QtListCtrl::InsertColumn(int column, const std::u16string& heading, int width) {
  if (column < 0) return -1;
  column = std::min(column, GetColumnCount());
  m_model->InsertColumn(column, ToQt(heading));
  m_nameWidths.insert(m_nameWidths.begin() + column, 0);
  m_setWidths.insert(m_setWidths.begin() + column, 0);
  if (width == kAutosizeUseHeader) {
    // As wide as the header with a margin on each side, and the cells there are now.
    const int headerWidth = header()->fontMetrics().horizontalAdvance(ToQt(heading)) + 2 * kHeaderMargin;
    width = std::max({header()->sectionSizeHint(column), headerWidth, sizeHintForColumn(column)});
  }
  m_setWidths[static_cast<std::size_t>(column)] = std::max(width, 0);
  if (FitSection(column, std::max(width, 0))) ShowFittedSections();
  FitNameColumns();
  return column;
}

bool QtListCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return false;
  m_model->RemoveColumn(column);
  m_nameWidths.erase(m_nameWidths.begin() + column);
  m_setWidths.erase(m_setWidths.begin() + column);
  FitNameColumns();
  return true;
}

void QtListCtrl::SetNameColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return;
  m_nameWidths[static_cast<std::size_t>(column)] = std::max(m_setWidths[static_cast<std::size_t>(column)], 1);
  FitNameColumns();
}

int QtListCtrl::ContentWidth(int column) const {
  // The rows in view only (the header's precision 0, set with the columns):
  // measuring more makes a load of 15000 rows take twice as long.
  return std::max(sizeHintForColumn(column), header()->sectionSizeHint(column));
}

void QtListCtrl::FitNameColumns() {
  // Views may resize while a column is being added or removed: fit afterwards.
  if (m_nameWidths.size() != static_cast<std::size_t>(GetColumnCount())) return;
  int fixed = 0;
  int own = 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int width = m_nameWidths[static_cast<std::size_t>(c)];
    if (width > 0) {
      own += width;
    } else {
      fixed += header()->sectionSize(c);
    }
  }
  // Without name columns the last column fills the list, as before; with
  // them it is back to its own width.
  const bool stretchedLast = header()->stretchLastSection();
  header()->setStretchLastSection(own == 0);
  if (own == 0) return;
  const int last = GetColumnCount() - 1;
  if (stretchedLast && m_nameWidths[static_cast<std::size_t>(last)] == 0) {
    fixed += m_setWidths[static_cast<std::size_t>(last)] - header()->sectionSize(last);
    if (FitSection(last, m_setWidths[static_cast<std::size_t>(last)])) ShowFittedSections();
  }
  // What a name column needs to show its cells whole (those in view and
  // around, as Qt measures a column) and its heading, and what it wants: that
  // or its own width when wider. The room is shared by content:
  // - room for what all want: each gets it, and the rest in that proportion;
  // - room for what all need: each gets that, and the rest towards its own width;
  // - less: a column that needs less than an even share keeps what it needs,
  //   the others share the rest evenly, none below a few characters (the
  //   middle of a long name is elided, the tooltip has it whole);
  // - not even that: the names keep their own widths and the list scrolls sideways.
  const int narrowest = fontMetrics().averageCharWidth() * kNameColumnMinimumCharacters;
  const int count = GetColumnCount();
  const auto size = static_cast<std::size_t>(count);
  std::vector<int> need(size, 0), wanted(size, 0), widths(size, 0);
  int least = 0, allNeed = 0, allWanted = 0, names = 0;
  for (int c = 0; c < count; ++c) {
    const auto k = static_cast<std::size_t>(c);
    if (m_nameWidths[k] == 0) continue;
    need[k] = std::max(ContentWidth(c), 1);
    wanted[k] = std::max(m_nameWidths[k], need[k]);
    least += std::min(m_nameWidths[k], narrowest);
    allNeed += need[k];
    allWanted += wanted[k];
    ++names;
  }
  const int room = viewport()->width() - fixed;
  // Gives each column base + a share of `spare` in proportion to weight (the last one the remainder).
  auto share = [&](const std::vector<int>& base, const std::vector<int>& weight, int spare) {
    long long total = 0;
    for (int w : weight) total += w;
    int rest = spare;
    for (int c = 0, seen = 0; c < count; ++c) {
      const auto k = static_cast<std::size_t>(c);
      if (m_nameWidths[k] == 0) continue;
      const int part = ++seen == names ? rest : (total > 0 ? static_cast<int>(spare * weight[k] / total) : 0);
      rest -= part;
      widths[k] = base[k] + part;
    }
  };
  if (room < least) {
    widths = m_nameWidths;
  } else if (room >= allWanted) {
    share(wanted, wanted, room - allWanted);
  } else if (room >= allNeed) {
    std::vector<int> towardsOwn(size, 0);
    for (std::size_t k = 0; k < size; ++k) towardsOwn[k] = wanted[k] - need[k];
    share(need, towardsOwn, room - allNeed);
  } else {
    std::vector<bool> done(size, true);
    for (std::size_t k = 0; k < size; ++k) done[k] = m_nameWidths[k] == 0;
    int left = room;
    int open = names;
    for (bool again = true; again && open > 0;) {
      again = false;
      const int even = left / open;
      for (std::size_t k = 0; k < size; ++k) {
        if (done[k]) continue;
        const int lowest = std::min(m_nameWidths[k], narrowest);
        if (need[k] <= even || even < lowest) {
          widths[k] = need[k] <= even ? need[k] : lowest;
          done[k] = true;
          left -= widths[k];
          --open;
          again = true;
          break;  // the even share of the others has changed
        }
      }
    }
    for (std::size_t k = 0; k < size && open > 0; ++k) {
      if (done[k]) continue;
      widths[k] = open == 1 ? left : left / open;
      left -= widths[k];
      --open;
    }
  }
  bool fitted = false;
  for (int c = 0; c < count; ++c) {
    if (m_nameWidths[static_cast<std::size_t>(c)] > 0) fitted |= FitSection(c, widths[static_cast<std::size_t>(c)]);
  }
  if (fitted) ShowFittedSections();
}

bool QtListCtrl::FitSection(int column, int width) {
  if (header()->sectionSize(column) == width) return false;
  m_fitting = true;
  {
    const QSignalBlocker quiet(header());
    header()->resizeSection(column, width);
  }
  m_fitting = false;
  return true;
}

void QtListCtrl::ShowFittedSections() {
  updateGeometries();
  viewport()->update();
}

void QtListCtrl::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  // The window's next paint is where a refit waiting for its timer is done
  // (see eventFilter). Installing again only moves the filter to the front.
  window()->installEventFilter(this);
}

bool QtListCtrl::eventFilter(QObject* watched, QEvent* event) {
  // The window is about to paint what changed: a pending layout of the rows
  // and a refit of the name columns are done first, so that they are in this
  // paint rather than in another one when their timers come after it.
  if (watched != window()) return QTreeView::eventFilter(watched, event);
  if (event->type() == QEvent::UpdateRequest) {
    executeDelayedItemsLayout();
    if (m_refit.isActive()) {
      m_refit.stop();
      FitNameColumns();
    }
  }
  return false;
}

bool QtListCtrl::viewportEvent(QEvent* event) {
  const bool result = QTreeView::viewportEvent(event);
  if (event->type() == QEvent::Resize) FitNameColumns();
  return result;
}

std::u16string QtListCtrl::GetColumnHeading(int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return m_model->Heading(column).toStdU16String();
}

int QtListCtrl::GetItemCount() const { return m_model->Size(); }

namespace {

// A source's changes, told to the model that reads through it.
class SourceListener final : public IRowListener {
 public:
  SourceListener(QtListCtrl& list, ListModel& model) : m_list(&list), m_model(&model) {}
  ~SourceListener() override {
    // The list no longer shows the source (which may go next).
    if (m_list.isNull()) return;
    m_model->source = nullptr;
    m_model->SourceReset();
  }
  SourceListener(const SourceListener&) = delete;
  SourceListener& operator=(const SourceListener&) = delete;
  void RowsReset() override {
    if (!m_list.isNull()) m_model->SourceReset();
  }
  void RowsInserted(int first, int count) override {
    if (!m_list.isNull()) m_model->SourceInserted(first, count);
  }
  void RowsRemoved(int first, int count) override {
    if (!m_list.isNull()) m_model->SourceRemoved(first, count);
  }
  void RowsChanged(int first, int last) override {
    if (!m_list.isNull()) m_model->SourceChanged(first, last);
  }

 private:
  QPointer<QtListCtrl> m_list;  // the model lives as long as its list
  ListModel* m_model;
};

}  // namespace

std::unique_ptr<IRowListener> QtListCtrl::ShowRows(const IRowSource& source) {
  m_model->source = &source;
  m_model->SourceReset();
  return std::make_unique<SourceListener>(*this, *m_model);
}

int QtListCtrl::InsertItem(int item, const std::u16string& text) {
  if (item < 0 || m_model->source != nullptr) return -1;
  item = std::min(item, GetItemCount());
  const bool inside = item < GetItemCount();
  m_model->InsertRow(item, ToQt(text));
  // A row inserted inside a selected block would otherwise join the block (a
  // row appended after the last one never does).
  if (inside && selectionModel()->hasSelection()) SelectRow(item, false);
  return item;
}

void QtListCtrl::AppendRows(std::vector<ListRow> rows) {
  RowBlock block;
  for (const ListRow& row : rows) {
    block.AddRow(row.data);
    for (const std::u16string& cell : row.cells) block.AddCell(cell);
  }
  AppendRowBlock(block);
}

void QtListCtrl::AppendRowBlock(const RowBlock& rows) {
  if (m_model->source != nullptr) return;
  const bool fresh = m_model->Size() == 0;
  m_model->AppendBlock(rows);
  RowsAppended(fresh);
}

void QtListCtrl::TakeRowBlock(RowBlock& rows) {
  if (m_model->source != nullptr) return;
  const bool fresh = m_model->Size() == 0;
  m_model->TakeBlock(rows);
  RowsAppended(fresh);
}

void QtListCtrl::RowsAppended(bool fresh) {
  if (m_model->Holding()) return;
  // Rows that come while the user has sorted the list by a column take their places.
  const bool scanOrder = header()->sortIndicatorSection() == 0 && header()->sortIndicatorOrder() == Qt::AscendingOrder;
  if (isSortingEnabled() && !scanOrder) sortByColumn(header()->sortIndicatorSection(), header()->sortIndicatorOrder());
  // The first block of an empty list (a load's rows) is shown as it will stay.
  if (fresh) SettleRows();
}

void QtListCtrl::SettleRows() {
  if (!isVisible()) return;
  executeDelayedItemsLayout();
  // The bars for the rows; the name columns fitted to the room that leaves
  // (a resize of the viewport fits them too); the bars again for the columns'
  // new widths (a horizontal bar the fit made needless goes).
  QEvent bars(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(this, &bars);
  FitNameColumns();
  updateGeometries();
  QCoreApplication::sendEvent(this, &bars);
  m_refit.stop();
}

bool QtListCtrl::SetItemText(int item, int column, const std::u16string& text) {
  if (!Valid(item) || column < 0 || m_model->source != nullptr) return false;
  if (static_cast<std::size_t>(column) >= m_lastTexts.size()) m_lastTexts.resize(static_cast<std::size_t>(column) + 1);
  auto& [last, converted] = m_lastTexts[static_cast<std::size_t>(column)];
  if (text != last || converted.isNull()) {
    last = text;
    converted = ToQt(text);
  }
  m_model->SetText(item, column, converted);
  return true;
}

std::u16string QtListCtrl::GetItemText(int item, int column) const {
  if (!Valid(item) || column < 0) return {};
  if (m_model->source != nullptr) return m_model->source->CellText(item, column);
  std::u16string text;
  ReadItemText(item, column, text);
  return text;
}

void QtListCtrl::ReadItemText(int item, int column, std::u16string& into) const {
  if (!Valid(item) || column < 0) return into.clear();
  if (m_model->source != nullptr) {
    into = m_model->source->CellText(item, column);
    return;
  }
  into.assign(m_model->CellText(m_model->At(item), static_cast<std::size_t>(column)));
}

std::u16string_view QtListCtrl::ItemTextView(int item, int column, std::u16string& scratch) const {
  if (!Valid(item) || column < 0 || m_model->source != nullptr) {
    ReadItemText(item, column, scratch);
    return scratch;
  }
  return m_model->CellText(m_model->At(item), static_cast<std::size_t>(column));
}

bool QtListCtrl::SetItemData(int item, std::uint32_t data) {
  if (!Valid(item) || m_model->source != nullptr) return false;
  m_model->At(item).data = data;
  return true;
}

std::uint32_t QtListCtrl::GetItemData(int item) const {
  if (!Valid(item)) return 0;
  return m_model->source != nullptr ? m_model->source->RowData(item) : m_model->At(item).data;
}

bool QtListCtrl::DeleteItem(int item) {
  if (!Valid(item) || m_model->source != nullptr) return false;
  m_model->RemoveRow(item);
  return true;
}

bool QtListCtrl::DeleteAllItems() {
  if (m_model->source != nullptr) return false;
  m_model->Clear();
  if (isSortingEnabled()) header()->setSortIndicator(0, Qt::AscendingOrder);
  SettleRows();
  return true;
}

void QtListCtrl::SetRowFilter(const QString& text, std::vector<int> columns) {
  m_filter = FoldForFilter(text);
  if (columns != m_filterColumns) {
    for (int r = 0; r < m_model->Size(); ++r) m_model->At(r).folded = QString();
    m_filterColumns = std::move(columns);
  }
  m_model->ShowHeld();
  ApplyFilter(0, m_model->Size() - 1);
}

bool QtListCtrl::IsRowFiltered(int item) const { return Valid(item) && m_model->At(item).hidden; }

int QtListCtrl::ShownRowCount() const { return GetItemCount() - m_filteredOut; }

void QtListCtrl::ApplyFilter(int first, int last) {
  bool hidSelected = false;
  for (int r = first; r <= last; ++r) {
    ListModel::Row& row = m_model->At(r);
    bool hide = false;
    if (!m_filter.isEmpty()) {
      if (row.folded.isNull()) {
        QString joined;
        for (int column : m_filterColumns) {
          if (column >= 0 && static_cast<std::size_t>(column) < m_model->CellCount(row)) {
            joined += m_model->CellView(row, static_cast<std::size_t>(column));
            joined += u'\n';
          }
        }
        row.folded = FoldForFilter(joined);
      }
      hide = !row.folded.contains(m_filter);
    }
    if (row.hidden == hide) continue;
    row.hidden = hide;
    m_filteredOut += hide ? 1 : -1;
    setRowHidden(r, {}, hide);
    if (hide && !hidSelected && IsRowSelected(r)) hidSelected = true;
  }
  if (!hidSelected) return;
  std::vector<int> keep;
  for (int r = GetNextItem(-1, kNextSelected); r != -1; r = GetNextItem(r, kNextSelected)) {
    if (!m_model->At(r).hidden) keep.push_back(r);
  }
  const QModelIndex current = selectionModel()->currentIndex();
  SelectOnly(keep);
  if (current.isValid() && m_model->At(current.row()).hidden) {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

void QtListCtrl::SetEditableColumns(std::vector<int> columns) {
  std::erase_if(columns, [](int column) { return column < 0; });
  setEditTriggers(!columns.empty() ? QAbstractItemView::EditKeyPressed : QAbstractItemView::NoEditTriggers);
  m_model->editableColumns = std::move(columns);
  m_model->onEdit = [this](int row, int col, const QString& text) { emit cellEdited(row, col, text); };
}

void QtListCtrl::SetSortable(bool on) {
  setSortingEnabled(on);
  header()->setSectionsClickable(on);
  if (on) header()->setSortIndicator(0, Qt::AscendingOrder);
}

void QtListCtrl::selectAll() {
  if (m_filteredOut == 0) {
    QTreeView::selectAll();
    return;
  }
  // Ctrl+A over a filtered list takes the rows in view only.
  std::vector<int> shown;
  for (int r = 0; r < GetItemCount(); ++r) {
    if (!m_model->At(r).hidden) shown.push_back(r);
  }
  SelectOnly(shown);
}

bool QtListCtrl::IsRowSelected(int item) const {
  return GetColumnCount() > 0 && selectionModel()->isSelected(m_model->index(item, 0));
}

void QtListCtrl::SelectRow(int item, bool select) {
  if (GetColumnCount() == 0) return;
  // A row the filter hides is never selected: what is selected is what the
  // user sees (an edit that selects its rows by name may name hidden ones).
  if (select && m_model->At(item).hidden) return;
  const auto flags = (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
  selectionModel()->select(m_model->index(item, 0), flags);
}

bool QtListCtrl::SetItemState(int item, unsigned state, unsigned mask) {
  if (item != -1 && !Valid(item)) return false;
  m_model->ShowHeld();  // the selection knows the rows the views know
  const int first = item == -1 ? 0 : item;
  const int last = item == -1 ? GetItemCount() - 1 : item;
  if ((mask & kStateSelected) != 0) {
    if (item == -1) {
      if ((state & kStateSelected) != 0) {
        selectAll();
      } else {
        selectionModel()->clearSelection();
      }
    } else {
      SelectRow(item, (state & kStateSelected) != 0);
    }
  }
  if ((mask & kStateFocused) != 0 && GetColumnCount() > 0) {
    for (int r = first; r <= last; ++r) {
      const QModelIndex index = m_model->index(r, 0);
      if ((state & kStateFocused) != 0) {
        if (!m_model->At(r).hidden) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      } else if (selectionModel()->currentIndex().row() == r) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      }
    }
  }
  return true;
}

unsigned QtListCtrl::GetItemState(int item, unsigned mask) const {
  if (!Valid(item)) return 0;
  unsigned state = 0;
  if (IsRowSelected(item)) state |= kStateSelected;
  if (selectionModel()->currentIndex().isValid() && selectionModel()->currentIndex().row() == item) {
    state |= kStateFocused;
  }
  return state & mask;
}

// A row is selected when a range of the selection holds its first cell. The
// selection's ranges are walked instead of the rows: a move of hundreds of
// selected rows asks for the next selected row hundreds of times.
int QtListCtrl::GetSelectedCount() const {
  if (GetColumnCount() == 0) return 0;
  std::vector<std::pair<int, int>> rows;  // [top, bottom] of the ranges holding column 0
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (range.isValid() && range.left() <= 0 && range.right() >= 0) rows.emplace_back(range.top(), range.bottom());
  }
  std::sort(rows.begin(), rows.end());
  int count = 0;
  int next = 0;  // rows before this one are counted
  for (const auto& [top, bottom] : rows) {
    const int from = std::max(top, next);
    if (bottom >= from) count += bottom - from + 1;
    next = std::max(next, bottom + 1);
  }
  return count;
}

int QtListCtrl::GetNextItem(int start, unsigned flags) const {
  const int first = std::max(start + 1, 0);
  if (flags == kNextSelected) {
    if (GetColumnCount() == 0) return -1;
    int best = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
      if (!range.isValid() || range.left() > 0 || range.right() < 0 || range.bottom() < first) continue;
      const int row = std::max(range.top(), first);
      if (row < GetItemCount() && (best == -1 || row < best)) best = row;
    }
    return best;
  }
  for (int r = first; r < GetItemCount(); ++r) {
    if ((GetItemState(r, flags) & flags) == flags) return r;
  }
  return -1;
}

// One change of the selection, with neighbouring rows joined into one range:
// selecting hundreds of rows one by one costs the selection model a merge each.
void QtListCtrl::SelectOnly(const std::vector<int>& rows) {
  if (GetColumnCount() == 0) return;
  m_model->ShowHeld();
  std::vector<int> sorted;
  for (int row : rows) {
    if (Valid(row)) sorted.push_back(row);
  }
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  QItemSelection selection;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    selection.append(QItemSelectionRange(m_model->index(sorted[i], 0), m_model->index(sorted[j], 0)));
    i = j + 1;
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool QtListCtrl::EnsureVisible(int item, bool) {
  if (!Valid(item) || GetColumnCount() == 0) return false;
  m_model->ShowHeld();
  scrollTo(m_model->index(item, 0), QAbstractItemView::EnsureVisible);
  return true;
}

int QtListCtrl::HitTest(ListPoint point) const {
  const QPoint inViewport = viewport()->mapFrom(this, QPoint(point.x, point.y));
  if (!viewport()->rect().contains(inViewport)) return -1;
  const QModelIndex index = indexAt(inViewport);
  return index.isValid() ? index.row() : -1;
}

void QtListCtrl::RedrawItems(int, int) { viewport()->update(); }

void QtListCtrl::SetRowMark(int item, RowMark mark, const std::u16string& tip) {
  if (Valid(item) && m_model->source == nullptr) m_model->SetMark(item, mark, mark == RowMark::None ? QString() : ToQt(tip));
}

CListCtrl::RowMark QtListCtrl::GetRowMark(int item) const { return Valid(item) ? m_model->Mark(item) : RowMark::None; }

std::u16string QtListCtrl::GetRowMarkTip(int item) const {
  return Valid(item) ? m_model->MarkTip(item).toStdU16String() : std::u16string();
}

void QtListCtrl::SetInsertMark(int item) {
  if (item < kInsertMarkWholeList || item > GetItemCount()) item = kInsertMarkNone;
  if (item == m_insertMark) return;
  m_insertMark = item;
  viewport()->update();
}

QRect QtListCtrl::InsertMarkRect() const {
  if (m_insertMark == kInsertMarkNone) return {};
  const QRect area = viewport()->rect();
  if (m_insertMark == kInsertMarkWholeList) return area.adjusted(1, 1, -1, -1);
  m_model->ShowHeld();
  int y = 0;
  if (m_insertMark < m_model->rowCount() && GetColumnCount() > 0) {
    y = visualRect(m_model->index(m_insertMark, 0)).top();
  } else if (m_model->rowCount() > 0 && GetColumnCount() > 0) {
    y = visualRect(m_model->index(m_model->rowCount() - 1, 0)).bottom() + 1;
  }
  // A line of two pixels centred on the gap between the rows, kept in view.
  y = std::clamp(y - 1, 0, std::max(area.height() - 2, 0));
  return QRect(0, y, area.width(), 2);
}

void QtListCtrl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange) m_model->DropIcons();
  QTreeView::changeEvent(event);
}

void QtListCtrl::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  const QRect mark = InsertMarkRect();
  if (mark.isNull()) return;
  QPainter painter(viewport());
  const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
  if (m_insertMark == kInsertMarkWholeList) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mark.adjusted(0, 0, -1, -1));
    return;
  }
  painter.fillRect(mark, colour);
  // Small ticks at both ends, as item views draw their drop indicator.
  painter.fillRect(QRect(mark.left(), mark.top() - 2, 2, 6), colour);
  painter.fillRect(QRect(mark.right() - 1, mark.top() - 2, 2, 6), colour);
}

void QtListCtrl::SetFocus() { setFocus(Qt::OtherFocusReason); }

void QtListCtrl::SetRedraw(bool redraw) {
  m_model->Hold(!redraw);
  setUpdatesEnabled(redraw);
}

QPixmap QtListCtrl::CreateDragImage(int item) const {
  if (!Valid(item) || GetColumnCount() == 0) return {};
  m_model->ShowHeld();
  QRect rect = visualRect(m_model->index(item, 0));
  rect.setLeft(0);
  rect.setRight(viewport()->width() - 1);
  rect = rect.intersected(viewport()->rect());
  if (rect.isEmpty()) return {};
  return viewport()->grab(rect);
}

QPoint QtListCtrl::RowCenter(int item) const {
  if (!Valid(item) || GetColumnCount() == 0) return {};
  m_model->ShowHeld();
  const QRect rect = visualRect(m_model->index(item, 0));
  return viewport()->mapTo(this, QPoint(std::min(rect.center().x(), viewport()->width() / 2), rect.center().y()));
}

void QtListCtrl::mousePressEvent(QMouseEvent* event) {
  m_pressRow = -1;
  if (m_dragging) {
    // The release of the last drag never came (another window took the
    // pointer): that drag ends without a drop.
    m_dragging = false;
    emit dragCancelled();
  }
  if (event->button() == Qt::LeftButton) {
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressRow = index.isValid() ? index.row() : -1;
    m_pressPos = event->position().toPoint();
  }
  QTreeView::mousePressEvent(event);
}

void QtListCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressRow >= 0 && (event->buttons() & Qt::LeftButton) != 0 &&
      (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
    const int row = m_pressRow;
    m_pressRow = -1;
    setState(NoState);
    m_dragging = true;
    emit beginDrag(row, viewport()->mapTo(this, event->position().toPoint()));
    return;
  }
  if (m_dragging) {
    // While the button is down every move comes here, wherever the pointer is
    // (the pointer's implicit grab), on every platform.
    emit dragMoved(viewport()->mapTo(this, event->position().toPoint()));
    return;
  }
  QTreeView::mouseMoveEvent(event);
}

void QtListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  m_pressRow = -1;
  if (m_dragging && event->button() == Qt::LeftButton) {
    m_dragging = false;
    emit dragEnded(viewport()->mapTo(this, event->position().toPoint()));
    return;
  }
  QTreeView::mouseReleaseEvent(event);
}

void QtListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click on the editable column edits the cell instead.
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && m_model->Editable(at)) {
    setCurrentIndex(at);
    edit(at);
    return;
  }
  QTreeView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit rowDoubleClicked();
}

void QtListCtrl::keyPressEvent(QKeyEvent* event) {
  // F2 on a cell that is not editable edits the row's first editable cell.
  const QModelIndex current = currentIndex();
  if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier && current.isValid() &&
      !m_model->Editable(current)) {
    for (int column : m_model->editableColumns) {
      const QModelIndex cell = m_model->index(current.row(), column);
      if (!m_model->Editable(cell)) continue;
      selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
      edit(cell);
      return;
    }
  }
  QTreeView::keyPressEvent(event);
}

void QtListCtrl::startDrag(Qt::DropActions) {
  // Drags are the window's own (beginDrag); the toolkit's drag never starts.
}

}  // namespace flopdex
