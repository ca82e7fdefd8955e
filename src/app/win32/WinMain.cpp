// flopdex.exe: the main window on Win32 over the same core as the Qt window.
// The program ends when the window is closed.

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/SystemPlatform.h"
#include "app/core/AdfFill.h"
#include "app/win32/MainWindow.h"
#include "app/win32/Texts.h"

namespace {

// --help and --version print to the console the program was started from.
bool AnswerOption(int argc, char** argv) {
  if (argc < 2) return false;
  const bool version = std::strcmp(argv[1], "--version") == 0;
  const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
  if (!version && !help) return false;
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
  }
  if (version) {
    std::printf("flopdex %s\n", FLOPDEX_VERSION);
  } else {
    std::printf(
        "Usage: flopdex [options]\n\n"
        "Edits the image list (SELECTOR.ADF or HXCSDFE.CFG) of a USB floppy emulator's flash drive.\n"
        "See also flopdex-cli.\n\n"
        "Options:\n  -h, --help  Displays help on commandline options.\n  --version   Displays version information.\n");
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerOption(argc, argv)) return 0;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);
  flopdex::InstallWindowTexts();

  std::unique_ptr<flopdex::SystemPlatform> platform = flopdex::MakeSystemPlatform();
  flopdex::DriveTable drives;
  flopdex::MainWindow* window = nullptr;
  // The waits between removal tries keep the window painting.
  const flopdex::Sleeper sleep = [&window](std::chrono::milliseconds duration) {
    if (window != nullptr) window->SetDeviceWait(true);
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    if (window != nullptr) window->SetDeviceWait(false);
  };
  flopdex::DialogServices services = platform->Services(drives, sleep);
  services.journal = &flopdex::SaveJournal::User();
  flopdex::MainWindow main(::GetModuleHandleW(nullptr), services, flopdex::MakeAdfListFiller(drives));
  window = &main;
  // The ADF list is read on a thread of its own, beside the window.
  main.UseThreadedLoads(drives);
  // The window itself hears of volumes that come and go (WM_DEVICECHANGE).
  platform->Attach([&main](bool waiting) { main.SetDeviceWait(waiting); }, [&main] { main.OnDrivesChanged(); });
  const int result = main.Run();
  platform.reset();
  return result;
}
