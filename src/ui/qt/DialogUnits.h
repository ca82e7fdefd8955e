#pragma once
// Dialog units: the layout unit of dialog templates. One horizontal unit is a
// quarter of the dialog font's average character width and one vertical unit
// an eighth of its height, so a layout keeps its proportions with any font.

#include <QFont>
#include <QRect>

namespace flopdex {

struct DialogBaseUnits {
  int x = 0;  // average character width in pixels
  int y = 0;  // character height in pixels
};

// Base units of a font: the width of "A".."Z" + "a".."z", halved per 26
// letters and rounded ((width / 26 + 1) / 2), and the font's line height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// a * b / c, rounded half away from zero, in 64-bit arithmetic.
int MulDiv(int a, int b, int c);

// x * base.x / 4 and y * base.y / 8; a rectangle's position and size are each
// converted on their own, as dialog templates are.
int HorizontalDluToPixels(int dlu, DialogBaseUnits base);
int VerticalDluToPixels(int dlu, DialogBaseUnits base);
QRect DluToPixels(const QRect& dlu, DialogBaseUnits base);

}  // namespace flopdex
