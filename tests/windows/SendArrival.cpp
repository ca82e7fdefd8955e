// send-arrival.exe LETTER: tells the Flopdex window that the volume of drive
// LETTER arrived, as the system tells every top-level window (WM_DEVICECHANGE,
// DBT_DEVICEARRIVAL, a DEV_BROADCAST_VOLUME), from a process of its own.
// Exits 0 when the window took the message, 1 when there is no window.

#include <windows.h>
#include <dbt.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] < 'A' || argv[1][0] > 'Z') {
    std::fprintf(stderr, "usage: send-arrival LETTER\n");
    return 2;
  }
  HWND window = ::FindWindowW(nullptr, L"Flopdex v0.2");
  if (window == nullptr) window = ::FindWindowW(nullptr, L"Flopdex v0.2*");
  if (window == nullptr) return 1;
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof(volume);
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = 1u << (argv[1][0] - 'A');
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume),
                             SMTO_ABORTIFHUNG, 5000, &result)) {
    return 1;
  }
  return 0;
}
