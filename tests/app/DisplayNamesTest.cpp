// The default name the emulator shows: disk sets, exact fits, characters the
// 8-bit text cannot hold.

#include <gtest/gtest.h>

#include "app/core/DisplayNames.h"
#include "common/Text.h"

namespace flopdex {
namespace {

TEST(DisplayNames, DefaultKeepsWhatTellsTheDisksOfASetApart) {
  struct Case {
    const char16_t* file;
    std::size_t bytes;
    const char16_t* shown;
    bool shortened;
  };
  const Case cases[] = {
      // SELECTOR.ADF (40), HXCSDFE.CFG version 1 (17), version 2 (52).
      {u"Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11).adf", 40, u"Monkey Island 2 - LeChuc~ (Disk 1 of 11)", true},
      {u"Monkey Island 2 - LeChuck's Revenge (Disk 10 of 11).adf", 40, u"Monkey Island 2 - LeChu~ (Disk 10 of 11)", true},
      {u"Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11).adf", 17, u"Monkey Is~ (1/11)", true},
      {u"Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11).adf", 52, u"Monkey Island 2 - LeChuck's Revenge (Disk 1 of 11)", true},
      {u"Lemmings (Disk 1 of 2).adf", 17, u"Lemmings (1/2)", true},
      {u"Lemmings (disc 2 of 2).ADF", 17, u"Lemmings (2/2)", true},
      {u"Turrican II (Disk 1 of 2).adf", 17, u"Turrican II (1/2)", true},  // exactly
      // Exact fits and ".adf" alone.
      {u"Keep (Disk 1).adf", 17, u"Keep (Disk 1).adf", false},
      {u"Turrican II (1991).adf", 20, u"Turrican II (1991)", true},
      {u"Turrican II (1991).adf", 22, u"Turrican II (1991).adf", false},
      // No disk tag: the start, the cut, the end.
      {u"Workbench 1.3 Extras Disk.adf", 17, u"Workbench 1~ Disk", true},
      // Characters outside Windows-1252: the plain letter, else "_".
      {u"\u0141\u00f3d\u017a Racing.adf", 40, u"L\u00f3dz Racing.adf", true},
      {u"Vi\u1ec7t Nam.adf", 40, u"Viet Nam.adf", true},
      {u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.adf", 40, u"________.adf", true},
      {u"\u30b2\u30fc\u30e0 (Disk 1 of 3).adf", 17, u"___ (Disk 1 of 3)", true},
      {u"\U0001F3AE Game.adf", 40, u"_ Game.adf", true},
      {u"Caf\u00e9 \u2013 \u20ac5.adf", 40, u"Caf\u00e9 \u2013 \u20ac5.adf", false},  // all in Windows-1252
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.file) + " in " + std::to_string(c.bytes));
    const DisplayName name = DefaultDisplayName(c.file, c.bytes);
    EXPECT_EQ(WideToUtf8(name.text), WideToUtf8(c.shown));
    EXPECT_LE(WideToAnsi(name.text).size(), c.bytes);
    EXPECT_EQ(WideToAnsi(name.text).find('?'), std::string::npos);
    EXPECT_EQ(name.shortened, c.shortened);
  }
}

}  // namespace
}  // namespace flopdex
