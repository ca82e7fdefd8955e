#include "app/WindowLayout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "resources/Templates.h"

namespace flopdex {
namespace {

QLabel& NeedLabel(const BuiltDialog& built, std::u16string_view text) {
  auto* label = qobject_cast<QLabel*>(built.FindText(text));
  if (label == nullptr) qFatal("A dialog template lacks a label");
  return *label;
}

// Characters a combo box shows at least, closed; it grows with the window.
constexpr int kComboMinimumCharacters = 10;

}  // namespace

QLineEdit& ArrangeMainWindow(QDialog& dialog, BuiltDialog& built) {
  QWidget& slotList = built.Need(IDC_LIST_SLOTS);
  QWidget& adfList = built.Need(IDC_LIST_ADFS);
  // Names for screen readers: the lists say what they hold, the drive box and
  // the bottom fields are named by their labels.
  slotList.setAccessibleName(QObject::tr("Slot list"));
  adfList.setAccessibleName(QObject::tr("ADF images"));
  auto* lists = new QSplitter(Qt::Horizontal, &dialog);
  lists->setObjectName(QStringLiteral("lists"));
  lists->setChildrenCollapsible(false);
  // Above the slot list: why the drive will not use the table as it stands
  // (shown only then).
  auto* slotSide = new QWidget(lists);
  auto* slotColumn = new QVBoxLayout(slotSide);
  slotColumn->setContentsMargins(0, 0, 0, 0);
  auto* notice = new QLabel(slotSide);
  notice->setObjectName(QStringLiteral("tableNotice"));
  notice->setWordWrap(true);
  notice->setTextFormat(Qt::PlainText);
  notice->hide();
  slotColumn->addWidget(notice);
  slotColumn->addWidget(&slotList, 1);
  lists->addWidget(slotSide);
  // The filter field sits above the ADF list, as wide as the list.
  auto* adfSide = new QWidget(lists);
  auto* adfColumn = new QVBoxLayout(adfSide);
  adfColumn->setContentsMargins(0, 0, 0, 0);
  auto* filter = new QLineEdit(adfSide);
  filter->setObjectName(QStringLiteral("filter"));
  filter->setPlaceholderText(QObject::tr("Filter"));
  filter->setAccessibleName(QObject::tr("Filter"));
  filter->setClearButtonEnabled(true);
  adfColumn->addWidget(filter);
  adfColumn->addWidget(&adfList, 1);
  lists->addWidget(adfSide);
  built.AddTabStopBefore(filter, &adfList);
  // Extra width goes to the lists in the template's proportion.
  lists->setStretchFactor(0, built.TemplateWidth(&slotList));
  lists->setStretchFactor(1, built.TemplateWidth(&adfList));
  lists->setSizes({built.TemplateWidth(&slotList), built.TemplateWidth(&adfList)});

  auto* bottom = new QGridLayout;
  struct Field {
    std::u16string_view label;
    int id;
    int column;
  };
  const Field fields[] = {{u"ADFs Cou&nt:", IDC_EDIT_ADF_COUNT, 0},
                          {u"Cfg c&hanges:", IDC_EDIT_CFG_CHANGES, 1},
                          {u"&Last used ADF idx:", IDC_COMBO_LAST_USED, 2},
                          {u"&Flash Drive:", IDC_COMBO_DRIVE, 3}};
  for (const Field& field : fields) {
    QLabel& label = NeedLabel(built, field.label);
    QWidget& control = built.Need(field.id);
    label.setBuddy(&control);
    control.setAccessibleName(label.text().remove(u'&').remove(u':'));
    bottom->addWidget(&label, 0, field.column, Qt::AlignLeft | Qt::AlignBottom);
    bottom->addWidget(&control, 1, field.column);
    if (auto* combo = qobject_cast<QComboBox*>(&control)) {
      // Long drive paths and slot names must not widen the window.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(kComboMinimumCharacters);
      bottom->setColumnStretch(field.column, built.TemplateWidth(&control));
    } else {
      control.setFixedWidth(built.TemplateWidth(&control));
    }
  }
  struct Button {
    int id;
    int row;
    int column;
  };
  const Button buttons[] = {{IDC_BUTTON_SAFE_REMOVAL, 1, 4}, {IDC_BUTTON_CLIPBOARD, 0, 6}, {IDC_BUTTON_ABOUT, 0, 7},
                            {IDOK, 1, 6},                    {IDCANCEL, 1, 7}};
  for (const Button& b : buttons) {
    auto& button = built.Need<QPushButton>(b.id);
    // The template's width, or the text's where a translation is longer.
    button.setMinimumWidth(std::max(built.TemplateWidth(&button), button.sizeHint().width()));
    bottom->addWidget(&button, b.row, b.column);
  }
  // A gap between the drive's controls and the buttons of the whole table.
  bottom->setColumnMinimumWidth(5, HorizontalDluToPixels(14, built.BaseUnits()));

  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(lists, 1);
  layout->addLayout(bottom);
  return *filter;
}

void ArrangeAboutBox(QDialog& dialog, const BuiltDialog& built, QWidget* keys) {
  auto* grid = new QGridLayout(&dialog);
  int row = 0;
  for (const BuiltDialog::Control& control : built.Controls()) {
    switch (control.def->kind) {
      case ControlKind::Icon:
        grid->addWidget(control.widget, 0, 0, 5, 1, Qt::AlignLeft | Qt::AlignTop);
        break;
      case ControlKind::Label:
        grid->addWidget(control.widget, row++, 1);
        break;
      default:
        break;
    }
  }
  if (keys != nullptr) grid->addWidget(keys, row++, 1);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  auto& ok = built.Need<QPushButton>(IDOK);
  ok.setMinimumWidth(std::max(built.TemplateWidth(&ok), ok.sizeHint().width()));
  grid->addWidget(&ok, row + 1, 1, Qt::AlignRight);
}

}  // namespace flopdex
