#pragma once
// A dialog template (ui/DialogTemplate.h) as an in-memory DLGTEMPLATEEX for
// CreateDialogIndirectParamW and DialogBoxIndirectParamW. The controls come
// in template order (the tab order) with their template sizes at the origin;
// the window places them on every resize. Labels and the icon, which the
// template leaves without an id, get ids of their own (kFirstStaticId on, in
// template order), so that the window can find them. List views are virtual
// (LVS_OWNERDATA, report view); combo boxes are drop-downs with an edit field.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/DialogTemplate.h"

namespace flopdex {

inline constexpr int kFirstStaticId = 0x7000;
// The icon resource a template's icon control shows.
inline constexpr int kAppIconResource = 128;

class Win32DialogTemplate {
 public:
  // `translate` gives a template text in the user's language (context "DialogTemplate").
  Win32DialogTemplate(const DialogTemplate& tpl, const std::function<std::u16string(std::u16string_view)>& translate);

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }
  std::size_t SizeInBytes() const { return m_words.size() * sizeof(std::uint16_t); }
  // The id each control of the template got, in template order.
  const std::vector<int>& Ids() const { return m_ids; }
  // The id of the control the template lists at `index`.
  int IdAt(std::size_t index) const { return m_ids.at(index); }

 private:
  void Word(std::uint16_t w) { m_words.push_back(w); }
  void Dword(std::uint32_t d);
  void Text(std::u16string_view text);
  void AlignDword();

  std::vector<std::uint16_t> m_words;
  std::vector<int> m_ids;
};

// The styles a control of this kind gets from its template styles.
DWORD ControlStyle(const ControlTemplate& control);
DWORD DialogStyle(const DialogTemplate& tpl);

}  // namespace flopdex
