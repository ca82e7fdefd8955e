#include "ui/qt/DialogTemplate.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>

#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

QString ToQt(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* MakeControl(QDialog& dialog, const ControlTemplate& def) {
  switch (def.kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton: {
      auto* button = new QPushButton(ToQt(def.text), &dialog);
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
      auto* label = new QLabel(ToQt(def.text), &dialog);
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
  if (face != u"MS Shell Dlg") font.setFamily(ToQt(face));
  font.setPointSize(pointSize);
  return font;
}

QWidget* BuiltDialog::Find(int id) const {
  for (const Control& control : m_controls) {
    if (control.def->id == id) return control.widget;
  }
  return nullptr;
}

BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& tpl) {
  BuiltDialog built;
  dialog.setWindowTitle(ToQt(tpl.caption));
  dialog.setFont(DialogFont(tpl.fontFace, tpl.pointSize));
  built.m_base = BaseUnitsOf(dialog.font());

  Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  if ((tpl.styles & style::kSystemMenu) != 0) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dialog.setWindowFlags(flags);
  const QSize client = DluToPixels(QRect(0, 0, tpl.cx, tpl.cy), built.m_base).size();
  if ((tpl.styles & style::kResizableFrame) != 0) {
    dialog.resize(client);
  } else {
    dialog.setFixedSize(client);
  }

  QWidget* previousTabStop = nullptr;
  for (const ControlTemplate& def : tpl.controls) {
    QWidget* widget = MakeControl(dialog, def);
    QRect rect = DluToPixels(QRect(def.x, def.y, def.cx, def.cy), built.m_base);
    if (def.kind == ControlKind::ComboBox) {
      // A template's combo-box height is that of its open list; closed, the
      // box is as high as its edit field.
      rect.setHeight(widget->sizeHint().height());
    }
    if (def.kind == ControlKind::Icon) {
      const int side = std::min({rect.width(), rect.height(), 32});
      static_cast<QLabel*>(widget)->setPixmap(dialog.windowIcon().pixmap(QSize(side, side)));
    }
    widget->setGeometry(rect);
    widget->setEnabled((def.styles & style::kDisabled) == 0);
    if ((def.styles & style::kTabStop) != 0) {
      if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    } else if (def.kind != ControlKind::Label && def.kind != ControlKind::Icon) {
      widget->setFocusPolicy(Qt::ClickFocus);
    }
    built.m_controls.push_back({&def, widget});
  }
  return built;
}

}  // namespace flopdex
