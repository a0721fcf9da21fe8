// A small UI driver for the end-to-end tests and the demo, run under Wine beside the updater:
// it finds the updater's windows as any accessibility tool would, reads them and acts on them.
// Every wait has a limit, so that a window nobody answers fails the test instead of hanging it.
//   ui_driver wait-box SECONDS          print the text of the next message box, press OK
//   ui_driver no-box SECONDS            fail if a message box appears within the time
//   ui_driver wait-window CLASS SECONDS wait until a top-level window of CLASS exists
//   ui_driver read-window SECONDS       print the updater window's caption and its panels' and button's texts
//   ui_driver click-abort SECONDS       wait until the progress bar moves, print it, click Abort
//   ui_driver wait-progress PERCENT SECONDS
//                                       wait until the progress bar shows at least PERCENT, then
//                                       print the updater window's client area as client-rect does
//   ui_driver client-rect CLASS SECONDS print where a visible top-level window of CLASS shows its
//                                       client area on the screen, as WIDTHxHEIGHT+X+Y
//   ui_driver end-process PID SECONDS   ask that process's windows to close; end it if it has not
//                                       gone within the time (a process already gone is fine)
//   ui_driver wait-shell SECONDS        wait until the desktop's shell answers for its window list,
//                                       as it must before the updater can have it start a program
//                                       (in a new Wine prefix it answers only after a while)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/shell.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(hwnd, buffer, 1024);
  return buffer;
}

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

template <typename Found>
bool WaitFor(double seconds, Found found) {
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds * 1000);
  while (GetTickCount() < deadline) {
    if (found()) return true;
    Sleep(50);
  }
  return false;
}

HWND FindBox() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM result) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd)) {
          *reinterpret_cast<HWND*>(result) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindChild(HWND parent, const wchar_t* cls, const wchar_t* text) {
  HWND found = nullptr;
  struct Search {
    const wchar_t* cls;
    const wchar_t* text;
    HWND* found;
  } search{cls, text, &found};
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (_wcsicmp(cls, s->cls) == 0 && (!s->text || TextOf(hwnd) == s->text)) {
          *s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return found;
}

int WaitBox(double seconds) {
  HWND box = nullptr;
  if (!WaitFor(seconds, [&] { return (box = FindBox()) != nullptr; })) {
    Print("no message box within the limit");
    return 1;
  }
  Sleep(200);  // let it paint, for the screenshot the test takes
  wchar_t text[2048] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 2048);
  Print(Utf8(text));
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  WaitFor(10, [&] { return !IsWindow(box) || !IsWindowVisible(box); });
  return 0;
}

int NoBox(double seconds) {
  if (WaitFor(seconds, [] { return FindBox() != nullptr; })) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(FindBox(), 0xFFFF, text, 2048);
    Print("unexpected message box: " + Utf8(text));
    PostMessageW(FindBox(), WM_COMMAND, IDOK, 0);
    return 1;
  }
  return 0;
}

int ReadWindow(double seconds) {
  HWND form = nullptr, info = nullptr;
  if (!WaitFor(seconds, [&] {
        form = FindWindowW(L"TFormMain", nullptr);
        info = form ? FindChild(form, L"TPanel", nullptr) : nullptr;
        return info && IsWindowVisible(info);
      })) {
    Print("the updater window did not show its panels");
    return 1;
  }
  Print("caption: " + Utf8(TextOf(form)));
  for (HWND p = FindWindowExW(form, nullptr, L"TPanel", nullptr); p; p = FindWindowExW(form, p, L"TPanel", nullptr)) {
    if (!TextOf(p).empty()) Print("panel: " + Utf8(TextOf(p)));
    if (HWND button = FindChild(p, L"BUTTON", nullptr)) Print("button: " + Utf8(TextOf(button)));
  }
  return 0;
}

int ClickAbort(double seconds) {
  HWND form = nullptr, bar = nullptr, button = nullptr;
  if (!WaitFor(seconds, [&] {
        form = FindWindowW(L"TFormMain", nullptr);
        bar = form ? FindChild(form, PROGRESS_CLASSW, nullptr) : nullptr;
        button = form ? FindChild(form, L"BUTTON", nullptr) : nullptr;
        return bar && button && IsWindowVisible(bar) && SendMessageW(bar, PBM_GETPOS, 0, 0) > 0;
      })) {
    Print("the progress bar did not move");
    return 1;
  }
  // The high limit comes back as the result: a pointer would not cross into another process.
  const LRESULT high = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
  Print("progress: " + std::to_string(SendMessageW(bar, PBM_GETPOS, 0, 0)) + " of " + std::to_string(high));
  // The click as the button reports it to its parent.
  PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  return 0;
}

// Where the window shows its client area on the screen, as WIDTHxHEIGHT+X+Y.
int PrintClientRect(HWND hwnd) {
  RECT client{};
  POINT origin{0, 0};
  if (!GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin)) {
    Print("could not read the window's place");
    return 1;
  }
  Print(std::to_string(client.right) + "x" + std::to_string(client.bottom) + "+" + std::to_string(origin.x) + "+" +
        std::to_string(origin.y));
  return 0;
}

int WaitProgress(double percent, double seconds) {
  HWND form = nullptr;
  if (!WaitFor(seconds, [&] {
        form = FindWindowW(L"TFormMain", nullptr);
        const HWND bar = form ? FindChild(form, PROGRESS_CLASSW, nullptr) : nullptr;
        if (!bar || !IsWindowVisible(bar)) return false;
        const LRESULT high = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
        return high > 0 && SendMessageW(bar, PBM_GETPOS, 0, 0) * 100.0 >= percent * static_cast<double>(high);
      })) {
    Print("the progress bar did not reach " + std::to_string(percent) + "%");
    return 1;
  }
  return PrintClientRect(form);
}

HWND FindVisibleWindow(const wchar_t* cls) {
  const HWND hwnd = std::wstring(cls) == L"#32770" ? FindBox() : FindWindowW(cls, nullptr);
  return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

int ClientRect(const wchar_t* cls, double seconds) {
  HWND hwnd = nullptr;
  if (!WaitFor(seconds, [&] { return (hwnd = FindVisibleWindow(cls)) != nullptr; })) {
    Print("no visible window of class " + Utf8(cls));
    return 1;
  }
  Sleep(300);  // let it paint
  return PrintClientRect(hwnd);
}

int EndProcess(DWORD pid, double seconds) {
  const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  if (!process) return 0;
  EnumWindows(
      [](HWND hwnd, LPARAM target) -> BOOL {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == static_cast<DWORD>(target)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return TRUE;
      },
      static_cast<LPARAM>(pid));
  int result = 0;
  if (WaitForSingleObject(process, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) {
    Print("process " + std::to_string(pid) + " did not close; ending it");
    result = TerminateProcess(process, 1) ? 0 : 1;
  }
  CloseHandle(process);
  return result;
}

// The shell as the updater asks for it, so that the updater finds it answering.
int WaitShell(double seconds) {
  GetDesktopWindow();  // Wine starts its desktop's shell on the first need of the desktop
  const TProgramStart shell = WaitForDesktopShell(static_cast<unsigned>(seconds * 1000));
  if (!shell.Started) Print("the desktop's shell did not answer: " + shell.Result);
  return shell.Started ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"wait-box" && argc == 3) return WaitBox(_wtof(argv[2]));
  if (command == L"no-box" && argc == 3) return NoBox(_wtof(argv[2]));
  if (command == L"wait-window" && argc == 4)
    return WaitFor(_wtof(argv[3]), [&] { return FindWindowW(argv[2], nullptr) != nullptr; }) ? 0 : 1;
  if (command == L"read-window" && argc == 3) return ReadWindow(_wtof(argv[2]));
  if (command == L"click-abort" && argc == 3) return ClickAbort(_wtof(argv[2]));
  if (command == L"wait-progress" && argc == 4) return WaitProgress(_wtof(argv[2]), _wtof(argv[3]));
  if (command == L"client-rect" && argc == 4) return ClientRect(argv[2], _wtof(argv[3]));
  if (command == L"wait-shell" && argc == 3) return WaitShell(_wtof(argv[2]));
  if (command == L"end-process" && argc == 4)
    return EndProcess(static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)), _wtof(argv[3]));
  Print("usage: ui_driver wait-box|no-box|read-window|click-abort SECONDS | wait-window CLASS SECONDS"
        " | wait-progress PERCENT SECONDS | client-rect CLASS SECONDS | end-process PID SECONDS | wait-shell SECONDS");
  return 2;
}
