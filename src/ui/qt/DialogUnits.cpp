/*
 * Measures a font and scales dialog units by the result; both directions go through MulDiv and so
 * round alike.
 */
#include "ui/qt/DialogUnits.h"

#include <QFontMetrics>
#include <cstdint>

namespace flopdex {

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // An advance of 364 pixels gives 364 / 26 = 14 and (14 + 1) / 2 = 7.
  return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // Widened before multiplying, so the product of two ints cannot overflow.
  std::int64_t product = static_cast<std::int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  if (product < 0) product = -product;
  const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
  // Half the divisor is added to the magnitude and the sign put back afterwards: -5 * 7 / 4 gives
  // (35 + 2) / 4 = 9, so -9.
  const std::int64_t quotient = (product + divisor / 2) / divisor;
  return static_cast<int>(negative ? -quotient : quotient);
}

int HorizontalDluToPixels(int dlu, DialogBaseUnits base) { return MulDiv(dlu, base.x, 4); }

int VerticalDluToPixels(int dlu, DialogBaseUnits base) { return MulDiv(dlu, base.y, 8); }

QRect DluToPixels(const QRect& dlu, DialogBaseUnits base) {
  return QRect(HorizontalDluToPixels(dlu.x(), base), VerticalDluToPixels(dlu.y(), base),
               HorizontalDluToPixels(dlu.width(), base), VerticalDluToPixels(dlu.height(), base));
}

}  // namespace flopdex
