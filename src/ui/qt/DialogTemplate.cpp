/*
 * Turns a dialog template into Qt widgets. BuildDialog sets the font, measures dialog units by it,
 * makes a widget for each control, lets the caller's arrange function lay them out, and then sets
 * the tab order and the size. The BuiltDialog it returns pairs each widget with its template
 * entry, and its lookups search those pairs. The widgets are children of the dialog, which deletes
 * them.
 */
#include "ui/qt/DialogTemplate.h"

#include <QFontDatabase>
#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

QString ToQt(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A template's text in the user's language: the templates are English and
// mark their texts for the translation files in the context "DialogTemplate".
QString Translated(std::u16string_view text) {
  if (text.empty()) return QString();
  // The English text is the lookup key, so a change to it in a template, even to its '&', needs
  // the same change in the translation files. Without a translation the English text comes back.
  return QCoreApplication::translate("DialogTemplate", ToQt(text).toUtf8().constData());
}

QWidget* MakeControl(QDialog& dialog, const ControlTemplate& def) {
  switch (def.kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton: {
      auto* button = new QPushButton(Translated(def.text), &dialog);
      button->setDefault(def.kind == ControlKind::DefPushButton);
      return button;
    }
    case ControlKind::ListView: {
      auto* list = new QtListCtrl(&dialog);
      list->setFrameShape((def.styles & style::kBorder) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
      return list;
    }
    case ControlKind::Edit: {
      auto* edit = new QtEdit(&dialog);
      edit->setFrame((def.styles & style::kBorder) != 0);
      return edit;
    }
    case ControlKind::ComboBox:
      return new QtComboBox((def.styles & style::kSorted) != 0, &dialog);
    case ControlKind::Label: {
      auto* label = new QLabel(Translated(def.text), &dialog);
      // Plain text keeps Qt from reading markup in a text as rich text.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::Icon: {
      auto* icon = new QLabel(&dialog);
      icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return icon;
    }
  }
  return nullptr;
}

}  // namespace

QFont DialogFont(std::u16string_view face, int pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // "MS Shell Dlg" is a Windows alias rather than a real font, so the system's general font stays
  // in its place; other names replace the family.
  if (face != u"MS Shell Dlg") font.setFamily(ToQt(face));
  font.setPointSize(pointSize);
  return font;
}

// Returns the first match in template order. Controls with kIdStatic share one id, so this cannot
// tell them apart.
QWidget* BuiltDialog::Find(int id) const {
  for (const Control& control : m_controls) {
    if (control.def->id == id) return control.widget;
  }
  return nullptr;
}

BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& tpl,
                        const std::function<void(BuiltDialog&)>& arrange) {
  BuiltDialog built;
  dialog.setWindowTitle(Translated(tpl.caption));
  dialog.setFont(DialogFont(tpl.fontFace, tpl.pointSize));
  // Must follow setFont: the base units come from the dialog's font, and each later conversion to
  // pixels uses them.
  built.m_base = BaseUnitsOf(dialog.font());
  built.m_templateSize = DluToPixels(QRect(0, 0, tpl.cx, tpl.cy), built.m_base).size();

  // CustomizeWindowHint turns off the default title bar buttons, so the close button appears only
  // with kSystemMenu.
  Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  if ((tpl.styles & style::kSystemMenu) != 0) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dialog.setWindowFlags(flags);

  for (const ControlTemplate& def : tpl.controls) {
    QWidget* widget = MakeControl(dialog, def);
    if (def.kind == ControlKind::Icon) {
      const QRect rect = DluToPixels(QRect(0, 0, def.cx, def.cy), built.m_base);
      // The icon is a square that fits the control and is at most 32 pixels: a control of 30 by 40
      // pixels gets 30. The dialog's window icon is read here, so it must be set before
      // BuildDialog is called.
      const int side = std::min({rect.width(), rect.height(), 32});
      static_cast<QLabel*>(widget)->setPixmap(dialog.windowIcon().pixmap(QSize(side, side)));
    }
    widget->setEnabled((def.styles & style::kDisabled) == 0);
    // Without a tab stop the control still takes the focus on a click, but Tab passes it by.
    if ((def.styles & style::kTabStop) == 0 && def.kind != ControlKind::Label && def.kind != ControlKind::Icon) {
      widget->setFocusPolicy(Qt::ClickFocus);
    }
    // Stores a pointer into the template's control array, which must therefore outlive the
    // BuiltDialog.
    built.m_controls.push_back({&def, widget});
  }

  // Layouts may give a control another parent, which moves it in the focus
  // chain: the template's tab order is set once they are in place.
  if (arrange) arrange(built);
  std::vector<QWidget*> tabStops;
  for (const BuiltDialog::Control& control : built.m_controls) {
    if ((control.def->styles & style::kTabStop) != 0) tabStops.push_back(control.widget);
  }
  for (const auto& [field, before] : built.m_addedTabStops) {
    // A field added by arrange goes in front of the widget it names, or at the end if that widget
    // is not a tab stop.
    tabStops.insert(std::find(tabStops.begin(), tabStops.end(), before), field);
  }
  for (std::size_t i = 1; i < tabStops.size(); ++i) QWidget::setTabOrder(tabStops[i - 1], tabStops[i]);

  // Read after arrange, which can install the layout. Without a layout the size is invalid (-1,
  // -1) and does not enlarge the wanted size in FitToScreen.
  const QSize minimum = dialog.layout() != nullptr ? dialog.layout()->totalMinimumSize() : QSize();
  const QSize size = FitToScreen(built.m_templateSize, minimum, dialog.screen());
  if ((tpl.styles & style::kResizableFrame) != 0) {
    dialog.setMinimumSize(minimum);
    dialog.resize(size);
  } else {
    dialog.setFixedSize(size);
  }
  return built;
}

QSize FitToScreen(QSize wanted, QSize minimum, const QScreen* screen) {
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  QSize size = wanted;
  if (screen != nullptr) {
    // The frame and title bar are the window manager's; leave them room.
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // Leaves 4 pixels on each side for the frame, plus the title bar's height.
    const QSize room = screen->availableGeometry().size() - QSize(2 * 4, titleBar + 2 * 4);
    size = size.boundedTo(room);
  }
  // The minimum is applied last and wins over the screen: 900 wanted, room for 700 and a minimum
  // of 750 give 750.
  return size.expandedTo(minimum);
}

// Gives the width from the template, not the widget's present one, and 0 for a widget the template
// did not make.
int BuiltDialog::TemplateWidth(const QWidget* widget) const {
  for (const Control& control : m_controls) {
    if (control.widget == widget) return HorizontalDluToPixels(control.def->cx, m_base);
  }
  return 0;
}

QWidget* BuiltDialog::FindText(std::u16string_view text) const {
  for (const Control& control : m_controls) {
    // Compares with the untranslated template text, '&' included, so the lookup works the same in
    // each language.
    if (control.def->text == text) return control.widget;
  }
  return nullptr;
}

}  // namespace flopdex
