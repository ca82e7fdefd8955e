/*
 * Leads from a volume to the device that Windows can eject, and requests that ejection. FindDrive
 * asks the volume for its disk number, searches the present disk interfaces for the same number,
 * and takes the parent of the disk's device node. The node number travels as decimal text in
 * RemovalTarget::id, and RequestRemoval turns it back into a node. Each step that fails in
 * FindDrive ends it with no value.
 */
#include "removal/windows/WindowsDeviceManager.h"

#include <windows.h>
// clang-format off
#include <cfgmgr32.h>
#include <setupapi.h>
#include <winioctl.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "common/Diagnostics.h"
#include "common/Text.h"

namespace flopdex {
namespace {

// GUID_DEVINTERFACE_DISK, spelled out so that no initguid.h games are needed.
constexpr GUID kDiskInterface = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, so unique_ptr would
// still call this deleter; hence the test.
struct HandleCloser {
  void operator()(void* handle) const {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Needs no such test, since DiskNode hands over the list only after checking it.
struct DeviceListCloser {
  void operator()(void* list) const { ::SetupDiDestroyDeviceInfoList(list); }
};

// The disk number of a volume or disk path, or no value.
std::optional<STORAGE_DEVICE_NUMBER> DeviceNumber(const std::wstring& path) {
  // Access 0 is enough to query the device and asks for no right to read or write its data.
  // Sharing both ways lets the open succeed while other programs have the volume open for reading
  // and writing.
  UniqueHandle handle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    DiagPrintf("Error opening %s (Error=0x%X)\n", WideToUtf8(std::u16string(path.begin(), path.end())).c_str(),
               static_cast<unsigned>(::GetLastError()));
    return std::nullopt;
  }
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  if (!::DeviceIoControl(handle.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                         &returned, nullptr)) {
    DiagPrintf("Error getting the device number (Error=0x%X)\n", static_cast<unsigned>(::GetLastError()));
    return std::nullopt;
  }
  return number;
}

// The device node of the disk with this number, among the disk interfaces.
std::optional<DEVINST> DiskNode(DWORD diskNumber) {
  const HDEVINFO list =
      ::SetupDiGetClassDevsW(&kDiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (list == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::unique_ptr<void, DeviceListCloser> owner(list);
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    // The enumeration fails once `index` passes the last interface, which ends the loop.
    if (!::SetupDiEnumDeviceInterfaces(list, nullptr, &kDiskInterface, index, &item)) break;
    // The first detail call gets no buffer and is expected to fail; it only reports the size
    // needed. If it leaves 0, the next line skips the interface.
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(list, &item, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<std::uint8_t> buffer(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // SetupAPI wants the size of the fixed structure here, not that of the whole buffer with the
    // path behind it.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // The second call fills in the path and also `device`, whose DevInst is the result if the
    // number matches.
    if (!::SetupDiGetDeviceInterfaceDetailW(list, &item, detail, needed, nullptr, &device)) continue;
    // A disk that cannot be opened or has no number does not end the search.
    const auto number = DeviceNumber(detail->DevicePath);
    if (number && number->DeviceNumber == diskNumber) return device.DevInst;
  }
  return std::nullopt;
}

}  // namespace

std::optional<RemovalTarget> WindowsDeviceManager::FindDrive(const DriveInfo& volume) {
  const std::u16string source = Utf8ToWide(volume.source);
  // Both string types hold 16-bit units on Windows, so copying unit by unit keeps surrogate pairs
  // intact.
  const auto number = DeviceNumber(std::wstring(source.begin(), source.end()));
  if (!number) return std::nullopt;
  const auto disk = DiskNode(number->DeviceNumber);
  if (!disk) return std::nullopt;
  // The disk's parent is the device that is ejected (the USB storage device).
  DEVINST parent = 0;
  if (::CM_Get_Parent(&parent, *disk, 0) != CR_SUCCESS) return std::nullopt;
  return RemovalTarget{volume.kind, std::to_string(parent)};
}

RemovalResult WindowsDeviceManager::RequestRemoval(const RemovalTarget& target) {
  DEVINST node = 0;
  // std::stoul throws on text without a leading number and on a value out of range; both end as
  // Refused.
  try {
    node = static_cast<DEVINST>(std::stoul(target.id));
  } catch (const std::exception&) {
    return RemovalResult::Refused;
  }
  PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
  wchar_t vetoName[MAX_PATH] = {};
  const CONFIGRET result = ::CM_Request_Device_EjectW(node, &veto, vetoName, MAX_PATH, 0);
  // The call can return CR_SUCCESS although the ejection was vetoed, so the veto type must also be
  // unchanged from its start value.
  if (result == CR_SUCCESS && veto == PNP_VetoTypeUnknown) return RemovalResult::Removed;
  if (result == CR_ACCESS_DENIED) return RemovalResult::NotAuthorized;
  return RemovalResult::Refused;  // vetoed (a program holds a file open) or failed: worth another try
}

RemovalResult EjectDriveOnWindows(char letter, const DriveTable& drives, const Sleeper& sleep) {
  WindowsDeviceManager manager;
  return EjectDriveFor(letter, drives, manager, sleep);
}

}  // namespace flopdex
