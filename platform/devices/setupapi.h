// The device installation calls the installer makes, over the USB device
// table (usb_devices.h), and the OEM INF folder ("<Windows>\INF").
//
// A USB device is one devnode ("USB\VID_..."; setup class USB). A device on
// the USB printer class driver adds a second devnode, its printer
// ("USBPRINT\..."; setup class Printer), and carries the USB printer
// interface GUID_DEVINTERFACE_USBPRINT on its USB devnode. A device list is a
// snapshot taken when it is made.
#pragma once

#include <string>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

using HDEVINFO = void*;

constexpr DWORD DIGCF_DEFAULT = 0x01;
constexpr DWORD DIGCF_PRESENT = 0x02;
constexpr DWORD DIGCF_ALLCLASSES = 0x04;
constexpr DWORD DIGCF_PROFILE = 0x08;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

constexpr DWORD SPDRP_DEVICEDESC = 0x00;
constexpr DWORD SPDRP_HARDWAREID = 0x01;
constexpr DWORD SPDRP_SERVICE = 0x04;
constexpr DWORD SPDRP_CLASSGUID = 0x08;

constexpr DWORD SPINT_ACTIVE = 0x01;
constexpr DWORD SUOI_FORCEDELETE = 0x01;

constexpr LONG ERROR_INVALID_USER_BUFFER = 1784;
constexpr LONG ERROR_INVALID_FLAGS = 1004;
// Setup's own codes (customer bit and facility).
constexpr DWORD ERROR_INF_IN_USE_BY_DEVICES = 0xE000023D;

// {28d78fad-5a12-11d1-ae5b-0000f803a8c2}
constexpr GUID GUID_DEVINTERFACE_USBPRINT = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};
// Setup classes: USB {36fc9e60-c465-11cf-8056-444553540000}, Printer
// {4d36e979-e325-11ce-bfc1-08002be10318}.
constexpr GUID GUID_DEVCLASS_USB = {
    0x36fc9e60, 0xc465, 0x11cf, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID GUID_DEVCLASS_PRINTER = {
    0x4d36e979, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

struct SP_DEVINFO_DATA {
  DWORD cbSize;  // sizeof(SP_DEVINFO_DATA)
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DATA)
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

// Variable length: cbSize is the fixed part's size (8), the path follows.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;
  WCHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;

// ClassGuid null needs DIGCF_ALLCLASSES or DIGCF_DEVICEINTERFACE (else
// ERROR_INVALID_PARAMETER). With DIGCF_DEVICEINTERFACE the GUID is an
// interface class and the list holds the devices that expose it; otherwise a
// setup class. Enumerator and parent window are ignored. Failure:
// INVALID_HANDLE_VALUE.
HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR Enumerator, HWND hwndParent,
                              DWORD Flags);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
// Past the end: FALSE with ERROR_NO_MORE_ITEMS. A wrong cbSize:
// ERROR_INVALID_USER_BUFFER.
BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                           PSP_DEVINFO_DATA DeviceInfoData);
// SPDRP_HARDWAREID (REG_MULTI_SZ), SPDRP_SERVICE (REG_SZ), SPDRP_DEVICEDESC
// (REG_SZ), SPDRP_CLASSGUID (REG_SZ). A too small buffer: FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size in *RequiredSize; a property the
// device lacks: ERROR_INVALID_DATA.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       DWORD Property, LPDWORD PropertyRegDataType,
                                       LPBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       LPDWORD RequiredSize);
// The interfaces of class InterfaceClassGuid, of one device (DeviceInfoData)
// or of the whole list.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// Detail null and size 0 ask for the size (FALSE, ERROR_INSUFFICIENT_BUFFER,
// *RequiredSize). A detail whose cbSize is not 8: ERROR_INVALID_USER_BUFFER.
// DeviceInfoData, when given, receives the interface's device.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,
                                      PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, LPDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData);

// Removes "<Windows>\INF\<name>" and its compiled ".pnf". InfFileName must be
// a bare "oem*.inf" name (else ERROR_INVALID_PARAMETER; a missing file
// ERROR_FILE_NOT_FOUND). A present device whose driver came from it keeps it
// (ERROR_INF_IN_USE_BY_DEVICES) unless Flags has SUOI_FORCEDELETE.
BOOL SetupUninstallOEMInfW(LPCWSTR InfFileName, DWORD Flags, PVOID Reserved);

namespace kov {
// The INF folder in Windows form ("C:\Windows\INF"), created when missing.
std::u16string InfFolder();
// Places an OEM INF as Windows' driver store would ("oem<n>.inf", the lowest
// free n, with a ".pnf" beside it); answers its name, empty on failure.
std::u16string AddOemInf(std::string_view content);
}  // namespace kov
