#pragma once
// The one builder that turns a dialog template (ui/DialogTemplate.h) into a
// dialog's widgets. A template gives the client size and every control's kind,
// text, position and size in dialog units (DialogUnits.h) and its styles. The
// builder makes the controls in template order, which is also the tab order,
// and hands them to the dialog, which arranges them in Qt layouts; the
// template's client size becomes the dialog's default size (never larger than
// the screen's free area), the layouts give the minimum size and share out any
// extra room. A '&' in a text marks the mnemonic letter (except in labels with
// style::kNoPrefix).

#include <QDialog>
#include <QFont>
#include <QScreen>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/DialogTemplate.h"
#include "ui/qt/DialogUnits.h"

namespace flopdex {

// The font a template names. "MS Shell Dlg" is the system's dialog font: here
// the desktop's general font family, at the template's point size.
QFont DialogFont(std::u16string_view face, int pointSize);

class BuiltDialog {
 public:
  struct Control {
    const ControlTemplate* def;
    QWidget* widget;  // owned by the dialog
  };

  // The first control with this id, or nullptr.
  QWidget* Find(int id) const;
  template <typename T>
  T* As(int id) const {
    return dynamic_cast<T*>(Find(id));
  }
  // The same for a control the window cannot be without: a missing one is a
  // fault of the template table, which stops the program (the first test that
  // opens the window finds it).
  template <typename T = QWidget>
  T& Need(int id) const {
    T* control = As<T>(id);
    if (control == nullptr) qFatal("A dialog template lacks control %d", id);
    return *control;
  }
  // The first control whose template text is `text` (labels have no id).
  QWidget* FindText(std::u16string_view text) const;
  const std::vector<Control>& Controls() const { return m_controls; }
  DialogBaseUnits BaseUnits() const { return m_base; }
  // The template's client size in pixels.
  QSize TemplateSize() const { return m_templateSize; }
  // A control's template width in pixels.
  int TemplateWidth(const QWidget* widget) const;
  // A field the layout made (not in the template) that Tab reaches just
  // before `before` (a control of the template).
  void AddTabStopBefore(QWidget* field, QWidget* before) { m_addedTabStops.push_back({field, before}); }

 private:
  friend BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& tpl,
                                 const std::function<void(BuiltDialog&)>& arrange);
  std::vector<Control> m_controls;
  std::vector<std::pair<QWidget*, QWidget*>> m_addedTabStops;
  DialogBaseUnits m_base;
  QSize m_templateSize;
};

// Sets the dialog's caption and font and creates its controls; `arrange` puts
// them into the dialog's layouts. Then the tab order is set, once: the
// template's tab stops in their order, with the fields `arrange` added
// (AddTabStopBefore) in their places; and the dialog gets its default size: the template's client size, grown to the
// layouts' minimum and bounded by the free area of the screen. An icon control
// shows the dialog's window icon, so set that first.
BuiltDialog BuildDialog(QDialog& dialog, const DialogTemplate& tpl,
                        const std::function<void(BuiltDialog&)>& arrange);

// The size a window of `wanted` client size opens at on `screen` (nullptr:
// the primary screen): no larger than the screen's free area less the room of
// a title bar, and no smaller than `minimum`.
QSize FitToScreen(QSize wanted, QSize minimum, const QScreen* screen);

}  // namespace flopdex
