// A stand-in for the main program Quorvex.exe, for demos and tests. It records the command
// line it was started with in started.txt beside itself, and its process id in started.pid
// (so that a test can end exactly the programs it caused to start), and the file name of the
// process that started it in started.parent, shows a top-level window
// of class "TFormEnter" and ends when that window is asked to close (WM_CLOSE).
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cwchar>

namespace {

// Appends a line, in UTF-8, to the file name beside this program.
void AppendLine(const wchar_t* name, const wchar_t* line) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  wchar_t* slash = wcsrchr(path, L'\\');
  if (!slash || slash - path + 1 + wcslen(name) >= MAX_PATH) return;
  wcscpy(slash + 1, name);
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char utf8[8192];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8 - 2, nullptr, nullptr);
  if (bytes > 0) {
    utf8[bytes - 1] = '\n';
    DWORD written = 0;
    WriteFile(file, utf8, static_cast<DWORD>(bytes), &written, nullptr);
  }
  CloseHandle(file);
}

// The file name of the process that started this one, so that a test can tell who did.
void RecordParent() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !parent; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && parent && !found; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) {
      AppendLine(L"started.parent", entry.szExeFile);
      found = true;
    }
  }
  CloseHandle(snapshot);
  if (!found) {
    wchar_t text[32] = L"gone ";
    _ultow(parent, text + 5, 10);
    AppendLine(L"started.parent", text);
  }
}

void RecordStart() {
  RecordParent();
  AppendLine(L"started.txt", GetCommandLineW());
  wchar_t pid[16];
  _ultow(GetCurrentProcessId(), pid, 10);
  AppendLine(L"started.pid", pid);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      RECT rect;
      GetClientRect(hwnd, &rect);
      DrawTextW(dc, L"Quorvex " QUORVEX_SAMPLE_VERSION_TEXT, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  RecordStart();
  WNDCLASSW cls{};
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = L"TFormEnter";
  RegisterClassW(&cls);
  const HWND hwnd = CreateWindowExW(0, L"TFormEnter", L"Quorvex " QUORVEX_SAMPLE_VERSION_TEXT, WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, 480, 240, nullptr, nullptr, instance, nullptr);
  ShowWindow(hwnd, show);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
