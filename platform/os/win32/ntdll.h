// Internal to the Windows backends: the native calls that act relative to a held folder's
// handle, found in ntdll, which every process has loaded before any code of its own runs (so it
// adds no import and no DLL search). Each is null where the system lacks it.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <type_traits>

// From the driver headers, which a program does not include.
inline constexpr ULONG kFileRemoteDevice = 0x00000010;
inline constexpr int kFileFsDeviceInformation = 4;
struct TFileFsDeviceInformation {
  ULONG DeviceType;
  ULONG Characteristics;
};
struct TFileRenameInformation {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  WCHAR FileName[1];
};
inline constexpr ULONG kFileOpen = 1, kFileCreate = 2, kFileOpenIf = 3;
inline constexpr ULONG kFileWriteThrough = 0x00000002, kFileSynchronousIoNonAlert = 0x00000020;

struct TNtDll {
  NTSTATUS(NTAPI* CreateFile)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG,
                              ULONG, ULONG, PVOID, ULONG);
  NTSTATUS(NTAPI* SetInformationFile)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
  NTSTATUS(NTAPI* QueryVolumeInformationFile)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
  ULONG(NTAPI* StatusToDosError)(NTSTATUS);
};

inline const TNtDll& NtDll() {
  static const TNtDll functions = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto find = [ntdll](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
          reinterpret_cast<void*>(ntdll ? GetProcAddress(ntdll, name) : nullptr));
    };
    TNtDll found{};
    find(found.CreateFile, "NtCreateFile");
    find(found.SetInformationFile, "NtSetInformationFile");
    find(found.QueryVolumeInformationFile, "NtQueryVolumeInformationFile");
    find(found.StatusToDosError, "RtlNtStatusToDosError");
    return found;
  }();
  return functions;
}

// The Win32 error code of a native status, as GetLastError would give it.
inline DWORD DosErrorOf(NTSTATUS status) {
  return NtDll().StatusToDosError ? NtDll().StatusToDosError(status) : ERROR_GEN_FAILURE;
}
