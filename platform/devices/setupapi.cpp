// Device lists over the USB device table: devnodes, their registry
// properties and interfaces; and the OEM INF folder.
#include "platform/devices/setupapi.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/devices/usb_devices.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"

namespace {

// One devnode of a list's snapshot. Only USB devnodes get a service and an interface path; the
// printer devnode added below a class printer has neither. Because of that, SPDRP_SERVICE on a
// printer devnode fails with ERROR_INVALID_DATA.
struct DevNode {
  GUID classGuid;
  std::vector<std::u16string> hardwareIds;
  std::u16string service;
  std::u16string description;
  std::u16string interfacePath;  // empty: no USB printer interface
};

// The object behind an HDEVINFO. ClosedByCloseHandle answers false, and
// SetupDiDestroyDeviceInfoList is the call here that removes the handle.
struct DeviceList : kov::detail::KernelObject {
  bool ClosedByCloseHandle() const override { return false; }
  std::vector<DevNode> nodes;
};

// A handle that is not a DeviceList gives null and ERROR_INVALID_HANDLE. Every caller returns
// FALSE at once, so this is the error the caller sees.
std::shared_ptr<DeviceList> FindList(HDEVINFO h) {
  auto list = kov::detail::FindHandleAs<DeviceList>(h);
  if (!list) SetLastError(ERROR_INVALID_HANDLE);
  return list;
}

// The devnodes of one device record: its USB devnode, and for a class
// printer the printer devnode below it.
void AddNodes(const kov::UsbDeviceRecord& r, std::vector<DevNode>* out) {
  // The USB devnode is pushed first, so a class printer's printer devnode always follows its USB
  // devnode and gets the next DevInst.
  DevNode usb;
  usb.classGuid = GUID_DEVCLASS_USB;
  usb.hardwareIds = r.hardwareIds;
  usb.service = r.service;
  usb.description = r.kind == kov::UsbDriverKind::Class ? u"USB Printing Support"
                                                         : u"USB Printer (package driver)";
  usb.interfacePath = r.interfacePath;
  out->push_back(std::move(usb));
  // A printer devnode is added only when the record has printer hardware ids.
  if (!r.printerHardwareIds.empty()) {
    DevNode printer;
    printer.classGuid = GUID_DEVCLASS_PRINTER;
    printer.hardwareIds = r.printerHardwareIds;
    printer.description = r.portDescription;
    out->push_back(std::move(printer));
  }
}

// DevInst is a 1-based index into the list's nodes; DevInst 3 names nodes[2]. Zero is rejected, so
// a zero-filled SP_DEVINFO_DATA never matches a node.
const DevNode* NodeOf(const DeviceList& list, const SP_DEVINFO_DATA* data) {
  if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->DevInst == 0 ||
      data->DevInst > list.nodes.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &list.nodes[data->DevInst - 1];
}

void FillInfo(const DeviceList& list, std::size_t index, SP_DEVINFO_DATA* data) {
  data->ClassGuid = list.nodes[index].classGuid;
  // The inverse of NodeOf: node index 0 is handed out as DevInst 1.
  data->DevInst = static_cast<DWORD>(index + 1);
  data->Reserved = 0;
}

// Copies a property value out, the registry's way.
BOOL CopyProperty(DWORD type, const std::u16string& bytesAsUnits, LPDWORD regType, LPBYTE buffer,
                  DWORD size, LPDWORD required) {
  // The size is in bytes, and the value already holds its terminators. For example, "usbprint"
  // plus its NUL is 9 units, so 18 bytes.
  const DWORD needed = static_cast<DWORD>(bytesAsUnits.size() * sizeof(char16_t));
  // The type and required size are written before the buffer check. A first call with a null
  // buffer therefore learns the size and fails with ERROR_INSUFFICIENT_BUFFER.
  if (regType) *regType = type;
  if (required) *required = needed;
  if (buffer == nullptr || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, bytesAsUnits.data(), needed);
  return TRUE;
}

std::u16string GuidText(const GUID& g) {
  // The braced form is 38 characters plus the NUL, so 40 bytes hold it. The hex digits come out in
  // lower case.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return kov::Utf8ToUtf16(buf);
}

}  // namespace

// Reads the USB device table again on each call. Later table changes do not reach a list already
// made.
HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR, HWND, DWORD Flags) {
  const bool interfaces = (Flags & DIGCF_DEVICEINTERFACE) != 0;
  if (ClassGuid == nullptr && !(Flags & (DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto list = std::make_shared<DeviceList>();
  std::vector<DevNode> all;
  // With DIGCF_PRESENT, records whose present flag is false are skipped; without it, every record
  // contributes devnodes.
  for (const kov::UsbDeviceRecord& r : kov::LoadUsbDevices())
    if (r.present || !(Flags & DIGCF_PRESENT)) AddNodes(r, &all);
  // In interface mode, only nodes with an interface path survive, and only when the GUID is null
  // or the USB printer interface; any other interface GUID gives an empty list. In class mode, a
  // null ClassGuid only reaches here with DIGCF_ALLCLASSES, and the short-circuit then keeps
  // *ClassGuid from being read.
  for (DevNode& node : all) {
    bool keep;
    if (interfaces)
      keep = !node.interfacePath.empty() &&
             (ClassGuid == nullptr || *ClassGuid == GUID_DEVINTERFACE_USBPRINT);
    else
      keep = (Flags & DIGCF_ALLCLASSES) || node.classGuid == *ClassGuid;
    if (keep) list->nodes.push_back(std::move(node));
  }
  // An empty list still succeeds with a valid handle.
  SetLastError(ERROR_SUCCESS);
  return kov::detail::AddHandle(list);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  if (!FindList(DeviceInfoSet)) return FALSE;
  kov::detail::RemoveHandle(DeviceInfoSet);
  return TRUE;
}

// MemberIndex is 0-based, so the index equal to the node count is the first to fail with
// ERROR_NO_MORE_ITEMS.
BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                           PSP_DEVINFO_DATA DeviceInfoData) {
  auto list = FindList(DeviceInfoSet);
  if (!list) return FALSE;
  if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (MemberIndex >= list->nodes.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  FillInfo(*list, MemberIndex, DeviceInfoData);
  return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       DWORD Property, LPDWORD PropertyRegDataType,
                                       LPBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       LPDWORD RequiredSize) {
  auto list = FindList(DeviceInfoSet);
  if (!list) return FALSE;
  const DevNode* node = NodeOf(*list, DeviceInfoData);
  if (node == nullptr) return FALSE;
  std::u16string value;
  DWORD type = REG_SZ;
  switch (Property) {
    case SPDRP_HARDWAREID:
      if (node->hardwareIds.empty()) break;
      // Each id is NUL-terminated and one more NUL ends the list. Ids "A" and "B" become
      // "A\0B\0\0": 5 units, 10 bytes.
      for (const std::u16string& id : node->hardwareIds) value += id + u'\0';
      value += u'\0';
      type = REG_MULTI_SZ;
      break;
    case SPDRP_SERVICE:
      // A missing service or description leaves value empty. The same happens for an unknown
      // property, and both reach ERROR_INVALID_DATA below.
      if (!node->service.empty()) value = node->service + u'\0';
      break;
    case SPDRP_DEVICEDESC:
      if (!node->description.empty()) value = node->description + u'\0';
      break;
    case SPDRP_CLASSGUID:
      // Every node has a class GUID, so this property never fails for lack of data.
      value = GuidText(node->classGuid) + u'\0';
      break;
    default:
      break;
  }
  if (value.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return CopyProperty(type, value, PropertyRegDataType, PropertyBuffer, PropertyBufferSize,
                      RequiredSize);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  auto list = FindList(DeviceInfoSet);
  if (!list) return FALSE;
  if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr ||
      DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Either the whole list is searched, or only the one node that DeviceInfoData names.
  std::size_t first = 0, last = list->nodes.size();
  if (DeviceInfoData != nullptr) {
    if (NodeOf(*list, DeviceInfoData) == nullptr) return FALSE;
    first = DeviceInfoData->DevInst - 1;
    last = first + 1;
  }
  DWORD seen = 0;
  // Any other interface class finds nothing and fails with ERROR_NO_MORE_ITEMS even at index 0.
  if (*InterfaceClassGuid == GUID_DEVINTERFACE_USBPRINT) {
    for (std::size_t i = first; i < last; ++i) {
      if (list->nodes[i].interfacePath.empty()) continue;
      // MemberIndex counts only nodes that carry an interface, not devnodes. For example, with
      // nodes [USB with path, printer, USB without path, USB with path], index 1 lands on the
      // fourth node and stores Reserved 4.
      if (seen++ == MemberIndex) {
        DeviceInterfaceData->InterfaceClassGuid = GUID_DEVINTERFACE_USBPRINT;
        DeviceInterfaceData->Flags = SPINT_ACTIVE;
        DeviceInterfaceData->Reserved = i + 1;  // the devnode, for the detail call
        return TRUE;
      }
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,
                                      PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, LPDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData) {
  auto list = FindList(DeviceInfoSet);
  if (!list) return FALSE;
  if (DeviceInterfaceData == nullptr ||
      DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
      DeviceInterfaceData->Reserved == 0 || DeviceInterfaceData->Reserved > list->nodes.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reserved is the 1-based devnode number that SetupDiEnumDeviceInterfaces stored. Zero and
  // out-of-range values were rejected above.
  const std::size_t index = DeviceInterfaceData->Reserved - 1;
  const std::u16string& path = list->nodes[index].interfacePath;
  // The fixed part up to DevicePath plus the path and its NUL. A 20-unit path after a 4-byte
  // offset needs 4 + 42 = 46 bytes.
  const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                          (path.size() + 1) * sizeof(char16_t));
  if (RequiredSize) *RequiredSize = needed;
  // *RequiredSize is already set here. A null detail with size 0 is the size query; a null detail
  // with a nonzero size is a bad buffer.
  if (DeviceInterfaceDetailData == nullptr) {
    SetLastError(DeviceInterfaceDetailDataSize == 0 ? ERROR_INSUFFICIENT_BUFFER
                                                    : ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // cbSize must be the fixed structure's size, not the size of the buffer handed in.
  if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (DeviceInterfaceDetailDataSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(DeviceInterfaceDetailData->DevicePath, path.c_str(),
              (path.size() + 1) * sizeof(char16_t));
  // DeviceInfoData is checked only after the path was copied. A wrong cbSize here fails with the
  // path already written.
  if (DeviceInfoData != nullptr) {
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      SetLastError(ERROR_INVALID_USER_BUFFER);
      return FALSE;
    }
    FillInfo(*list, index, DeviceInfoData);
  }
  return TRUE;
}

namespace kov {

// Built from the machine settings' Windows directory. The folder is ensured to exist on every
// call.
std::u16string InfFolder() {
  const std::u16string folder = Utf8ToUtf16(ReadMachineSettings().windowsDirectory) + u"\\INF";
  EnsureWindowsDirectory(Utf16ToUtf8(folder));
  return folder;
}

std::u16string AddOemInf(std::string_view content) {
  const std::u16string folder = InfFolder();
  // Tries n from 0 upward and takes the first name whose .inf does not exist. With oem0.inf and
  // oem1.inf present, the answer is "oem2.inf". After 10000 tries it gives up with an empty name.
  for (int n = 0; n < 10000; ++n) {
    const std::u16string name = u"oem" + Utf8ToUtf16(std::to_string(n)) + u".inf";
    const std::string host = HostPath(Utf16ToUtf8(folder + u"\\" + name));
    // A name with no host path fails the whole call, not just this n.
    if (host.empty()) return std::u16string();
    if (detail::Exists(host)) continue;
    std::string pnf = host;
    // Swaps the trailing ".inf" for ".pnf". The compiled copy is written with the short text "PNF"
    // as its content.
    pnf.replace(pnf.size() - 4, 4, ".pnf");
    if (!detail::WriteFileAtomic(host, content) || !detail::WriteFileAtomic(pnf, "PNF"))
      return std::u16string();
    return name;
  }
  return std::u16string();
}

}  // namespace kov

BOOL SetupUninstallOEMInfW(LPCWSTR InfFileName, DWORD Flags, PVOID) {
  const std::u16string name = InfFileName ? std::u16string(InfFileName) : std::u16string();
  // A bare name has no '\', '/' or ':', is longer than four units, and ends in ".inf" in any case.
  // "oem3.inf" passes; "C:\oem3.inf" and ".inf" fail.
  const bool bare = !name.empty() && name.find_first_of(u"\\/:") == std::u16string::npos &&
                    name.size() > 4 &&
                    kov::U16EqualNoCase(std::u16string_view(name).substr(name.size() - 4), u".inf");
  // Any flag bit other than SUOI_FORCEDELETE makes the call fail.
  if (!bare || (Flags & ~SUOI_FORCEDELETE) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string path = kov::InfFolder() + u"\\" + name;
  const std::string host = kov::HostPath(kov::Utf16ToUtf8(path));
  if (host.empty() || !kov::detail::Exists(host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!(Flags & SUOI_FORCEDELETE)) {
    // Only present devices block removal, matched by comparing their driver INF name to
    // InfFileName without regard to case.
    for (const kov::UsbDeviceRecord& r : kov::LoadUsbDevices()) {
      if (r.present && kov::U16EqualNoCase(r.driverInf, name)) {
        SetLastError(ERROR_INF_IN_USE_BY_DEVICES);
        return FALSE;
      }
    }
  }
  std::u16string pnf = path;
  // The length check above guarantees at least five units, so replacing the last four is in range.
  pnf.replace(pnf.size() - 4, 4, u".pnf");
  // When the .inf cannot be deleted, the call fails with DeleteFileW's error and the .pnf is left
  // as it was.
  if (!DeleteFileW(path.c_str())) return FALSE;
  DeleteFileW(pnf.c_str());  // a missing compiled copy is no failure
  return TRUE;
}
