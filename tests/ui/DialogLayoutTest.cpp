// Dialog units and the template builder.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "QtTestApp.h"
#include "ui/qt/DialogTemplate.h"
#include "ui/qt/DialogUnits.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtListCtrl.h"

namespace flopdex {
namespace {

// Checks the conversion from dialog units to pixels and the dialog builder that rests on it.
// Rounding comes first, then the base units taken from a font, then a dialog built from a constant
// template at two font sizes, and last the clamping of a window size to the screen. The builder
// hands its controls to a callback that lays them out, so the tests compare the template's order
// with the arranged one.
TEST(DialogUnitsTest, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int a, b, c, result;
  };
  // The last four cases cover sign and zero: -350/4 is -87.5 and goes to -88, 15/-2 is -7.5 and
  // goes to -8, a zero product stays 0, and a zero divisor gives -1 instead of a division fault.
  const Case cases[] = {{449, 7, 4, 786},  // 785.75
                        {50, 7, 4, 88},    // 87.5
                        {309, 13, 8, 502}, // 502.125
                        {14, 13, 8, 23},   // 22.75
                        {-50, 7, 4, -88},  {5, 3, -2, -8}, {0, 9, 4, 0}, {1, 1, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnitsTest, BaseUnitsFollowTheFont) {
  for (int points : {8, 12, 20}) {
    QFont font = DialogFont(u"MS Shell Dlg", points);
    const DialogBaseUnits base = BaseUnitsOf(font);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52 letters' average width, rounded to the nearest pixel in integers: a width of 338
    // gives 13, then 14 / 2 = 7 for an average of 6.5.
    EXPECT_EQ(base.x, (width / 26 + 1) / 2) << points;
    EXPECT_EQ(base.y, metrics.height()) << points;
    // A horizontal unit is a quarter of base.x and a vertical one an eighth of base.y, so 4 and 8
    // units make one base each, 40 makes ten and 16 makes two.
    EXPECT_EQ(DluToPixels(QRect(4, 8, 40, 16), base), QRect(base.x, base.y, 10 * base.x, 2 * base.y));
  }
}

// The order matters: the tests expect tab order and the built list to follow it. The disabled edit
// has a tab stop so that skipping it can be checked.
constexpr ControlTemplate kControls[] = {
    {1, ControlKind::DefPushButton, u"Go", 50, 14, style::kTabStop},
    {kIdStatic, ControlKind::Label, u"Name:", 40, 8, 0},
    {5, ControlKind::Edit, u"", 40, 14, style::kDisabled | style::kBorder | style::kTabStop},
    {6, ControlKind::ComboBox, u"", 80, 30, style::kSorted | style::kTabStop},
    {7, ControlKind::ListView, u"", 60, 60, style::kReport | style::kBorder | style::kTabStop},
    {2, ControlKind::PushButton, u"Stop", 50, 14, style::kTabStop},
};
constexpr DialogTemplate kTemplate = {42, 220, 80, u"MS Shell Dlg", 8, u"Test", style::kResizableFrame | style::kSystemMenu,
                                      kControls};

TEST(DialogTemplateTest, ControlsComeInTemplateOrderAndTheLayoutPlacesThem) {
  for (int points : {8, 14}) {
    QDialog dialog;
    std::vector<QWidget*> arranged;
    BuiltDialog built = BuildDialog(
        dialog,
        DialogTemplate{kTemplate.id, kTemplate.cx, kTemplate.cy, kTemplate.fontFace, points, kTemplate.caption,
                       kTemplate.styles, kTemplate.controls},
        [&](const BuiltDialog& b) {
          // A column in reverse template order: the layout, not the template,
          // decides where a control sits.
          auto* layout = new QVBoxLayout(&dialog);
          // The callback has run by the time BuildDialog returns, as the checks below read what it
          // collected.
          for (auto it = b.Controls().rbegin(); it != b.Controls().rend(); ++it) {
            layout->addWidget(it->widget);
            arranged.push_back(it->widget);
          }
        });
    const DialogBaseUnits base = built.BaseUnits();
    EXPECT_EQ(base.x, BaseUnitsOf(DialogFont(u"MS Shell Dlg", points)).x);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Test"));
    // Fatal, because front(), back() and the index 1 used below need a filled list.
    ASSERT_EQ(built.Controls().size(), std::size(kControls));
    ASSERT_EQ(arranged.size(), std::size(kControls));
    EXPECT_EQ(arranged.front(), built.Controls().back().widget);
    EXPECT_EQ(built.TemplateSize(), DluToPixels(QRect(0, 0, 220, 80), base).size());
    EXPECT_EQ(built.TemplateWidth(built.Find(1)), HorizontalDluToPixels(50, base));
    // The template's size, grown to what the layout needs.
    EXPECT_EQ(dialog.size(), built.TemplateSize().expandedTo(dialog.layout()->totalMinimumSize()));
    EXPECT_EQ(dialog.minimumSize(), dialog.layout()->totalMinimumSize());
    EXPECT_TRUE(built.As<QPushButton>(1)->isDefault());
    EXPECT_FALSE(built.As<QPushButton>(2)->isDefault());
    EXPECT_EQ(built.As<QPushButton>(2)->text(), QStringLiteral("Stop"));
    // The label is looked up by its text, not by an id.
    EXPECT_EQ(built.FindText(u"Name:"), built.Controls()[1].widget);
    EXPECT_FALSE(built.As<QtEdit>(5)->isEnabled());
    EXPECT_TRUE(built.As<QtComboBox>(6)->IsSorted());
    EXPECT_TRUE(built.As<QtComboBox>(6)->isEditable());
    EXPECT_NE(built.As<QtListCtrl>(7), nullptr);
    EXPECT_EQ(built.Find(99), nullptr);

    // Tab order is template order, over the tab stops, whatever the layout did.
    dialog.show();
    std::vector<QWidget*> chain;
    QWidget* w = built.Find(1);
    // Four steps for the four enabled tab stops. The inner loop passes over the label, the
    // disabled edit and widgets nested inside a control, such as an editable combo box's line
    // edit, whose parent is not the dialog.
    for (int i = 0; i < 4; ++i) {
      chain.push_back(w);
      w = w->nextInFocusChain();
      while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || w->parentWidget() != &dialog) w = w->nextInFocusChain();
    }
    EXPECT_EQ(chain, (std::vector<QWidget*>{built.Find(1), built.Find(6), built.Find(7), built.Find(2)}));

    // Resizing is the layout's: the list in the column grows with the dialog.
    const int before = built.Find(7)->height();
    dialog.resize(dialog.width() * 2, dialog.height() * 2);
    // Lets the layout act on the new size before the list's height is read.
    QCoreApplication::processEvents();
    EXPECT_GT(built.Find(7)->height(), before);
  }
}

TEST(DialogTemplateTest, FitToScreenKeepsAWindowInsideTheFreeAreaAndAboveItsMinimum) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QSize free = screen->availableGeometry().size();
  EXPECT_EQ(FitToScreen(QSize(100, 80), QSize(50, 40), screen), QSize(100, 80));
  // Three times the free area must come back strictly smaller than it in both directions, not
  // merely equal.
  const QSize huge = FitToScreen(free * 3, QSize(50, 40), screen);
  EXPECT_LT(huge.width(), free.width());
  EXPECT_LT(huge.height(), free.height());
  // A size below the minimum is raised to it.
  EXPECT_EQ(FitToScreen(QSize(10, 10), QSize(50, 40), screen), QSize(50, 40));
}

}  // namespace
}  // namespace flopdex
