// The "Safe Removal" button of the window (on in-memory controls) through the
// Linux device manager, against the UDisks2 mock: the letter of the selected
// entry, the tries and the two messages.

#include <gtest/gtest.h>

#include "EditorRig.h"
#include "UDisksMock.h"
#include "app/core/SlotListEditor.h"
#include "removal/EjectDrive.h"
#include "removal/linux/LinuxDeviceManager.h"
#include "ui/MemoryControls.h"
#include "ui/MemoryListCtrl.h"

namespace flopdex {
namespace {

using namespace std::chrono_literals;

// The stick has a single partition, so a removal needs one Unmount and then PowerOff, which the
// mock refuses the given number of times.
std::string Params(int refusals) {
  return R"({"drives": [{"name": "stick", "refusals": )" + std::to_string(refusals) + R"(}],
             "blocks": [{"name": "sdb1", "device": "/dev/sdb1", "drive": "stick", "mount_points": ["/media/GOTEK"]}]})";
}

class SafeRemovalButtonTest : public testing::Test, public test::EditorRig {
 protected:
  SafeRemovalButtonTest() {
    DriveInfo info;
    info.root = "/media/GOTEK";
    info.source = "/dev/sdb1";
    info.kind = SourceKind::BlockDevice;
    info.type = DriveType::Removable;
    drives.Add(u'E', info);
    // Takes the place of the editor's eject service, so a press of the button runs the real retry
    // logic with recorded waits. It captures this and reads the drive table when it is called, so
    // the fixture must outlive the editor's use of it.
    services.ejectDrive = [this](char letter) {
      LinuxDeviceManager manager;
      return EjectDriveFor(letter, drives, manager, [this](std::chrono::milliseconds d) { waits.push_back(d); });
    };
  }

  // Selects the new entry as GetCount() - 1, which relies on AddString putting the text at the end
  // of the list.
  void SelectEntry(const std::u16string& text) {
    drive.AddString(text);
    drive.SetItemData(drive.GetCount() - 1, 1);
    drive.SetCurSel(drive.GetCount() - 1);
  }

  std::vector<std::chrono::milliseconds> waits;
};

// The entry begins with a small e while the volume is registered as E, so this also covers the
// letter's case on its way from the list to the drive table. One refusal gives two PowerOff
// requests with one wait between them; the unmount is not repeated.
TEST_F(SafeRemovalButtonTest, RemovedAfterOneRefusal) {
  test::UDisksMock mock(Params(1));
  ASSERT_TRUE(mock.Ready());
  SelectEntry(u"e:\\SELECTOR.ADF");
  editor.OnSafeRemoval();
  EXPECT_EQ(messages.Texts(), std::vector<std::u16string>{u"You can remove now your flash drive!"});
  EXPECT_EQ(mock.Actions(), (std::vector<std::string>{"sdb1 Unmount", "stick PowerOff", "stick PowerOff"}));
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{500ms});
}

TEST_F(SafeRemovalButtonTest, RefusedThreeTimes) {
  test::UDisksMock mock(Params(3));
  ASSERT_TRUE(mock.Ready());
  SelectEntry(u"E:\\SELECTOR.ADF");
  editor.OnSafeRemoval();
  EXPECT_EQ(messages.Texts(), std::vector<std::u16string>{u"Failed to remove flash drive!"});
  EXPECT_EQ(mock.Actions(),
            (std::vector<std::string>{"sdb1 Unmount", "stick PowerOff", "stick PowerOff", "stick PowerOff"}));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{500ms, 500ms, 500ms}));
}

// Without a selection there is no letter to eject. The user gets the same message as for a failed
// removal, but the mock receives no call.
TEST_F(SafeRemovalButtonTest, NoEntrySelectedTouchesNothing) {
  test::UDisksMock mock(Params(0));
  ASSERT_TRUE(mock.Ready());
  editor.OnSafeRemoval();
  EXPECT_EQ(messages.Texts(), std::vector<std::u16string>{u"Failed to remove flash drive!"});
  EXPECT_TRUE(mock.Calls().empty());
  EXPECT_TRUE(waits.empty());
}

// A user who says no is not asked twice more: only a refusal by the device
// (busy, failed) is tried again.
TEST_F(SafeRemovalButtonTest, RefusedAuthorisationIsNotAskedAgain) {
  struct Case {
    const char* name;
    std::string drive;  // extra settings of the drive
    std::string block;  // extra settings of the block
    std::vector<std::string> actions;
    std::vector<std::chrono::milliseconds> waits;
    const char16_t* message;
  };
  // The requests of a removal that ends at the first PowerOff. The authorisation cases share it:
  // although the mock would refuse three times, the second and third request must not come.
  const std::vector<std::string> once = {"sdb1 Unmount", "stick PowerOff"};
  // The error name decides both the retry and the message. A dismissed password prompt counts as
  // cancelled, while the two other authorisation errors get the not-authorised text. Cancelling at
  // the unmount stops before PowerOff is sent.
  const Case cases[] = {
      {"power off not authorised", R"("refusals": 3, "refusal_error": "NotAuthorized")", "", once, {},
       kRemoveNotAuthorized},
      {"power off not authorised, could be", R"("refusals": 3, "refusal_error": "NotAuthorizedCanObtain")", "", once,
       {}, kRemoveNotAuthorized},
      {"password prompt dismissed", R"("refusals": 3, "refusal_error": "NotAuthorizedDismissed")", "", once, {},
       kRemoveCancelled},
      {"cancelled", R"("refusals": 3, "refusal_error": "Cancelled")", "", once, {}, kRemoveCancelled},
      {"unmount cancelled", "", R"("unmount_error": "Cancelled")", {"sdb1 Unmount"}, {}, kRemoveCancelled},
      {"busy device is tried three times", "", R"("unmount_busy": -1)",
       {"sdb1 Unmount", "sdb1 Unmount", "sdb1 Unmount"}, {500ms, 500ms, 500ms}, kRemoveFailed},
      {"failed power off is tried three times", R"("refusals": 3, "refusal_error": "Failed")", "",
       {"sdb1 Unmount", "stick PowerOff", "stick PowerOff", "stick PowerOff"}, {500ms, 500ms, 500ms}, kRemoveFailed},
  };
  // One selection serves the whole loop, as the removal is expected to leave it in place.
  SelectEntry(u"E:\\SELECTOR.ADF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table holds its settings without a leading comma, and it is added here, so that an empty
    // setting still gives valid JSON. The local name hides the rig's drive control for the rest of
    // the loop body.
    const std::string drive = c.drive.empty() ? "" : ", " + c.drive;
    const std::string block = c.block.empty() ? "" : ", " + c.block;
    // A new mock for each case starts with a full count of refusals and an empty list of actions.
    test::UDisksMock mock(R"({"drives": [{"name": "stick")" + drive + R"(}],
        "blocks": [{"name": "sdb1", "device": "/dev/sdb1", "drive": "stick", "mount_points": ["/media/GOTEK"])" +
                          block + "}]}");
    ASSERT_TRUE(mock.Ready());
    // The messages and waits belong to the fixture, not to the mock, so they would otherwise pile
    // up from case to case.
    messages.Clear();
    waits.clear();
    editor.OnSafeRemoval();
    EXPECT_EQ(messages.Texts(), std::vector<std::u16string>{c.message});
    EXPECT_EQ(mock.Actions(), c.actions);
    EXPECT_EQ(waits, c.waits);
  }
}

}  // namespace
}  // namespace flopdex
