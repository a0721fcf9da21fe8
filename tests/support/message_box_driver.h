// Stands in for the user in Windows tests: a thread that finds this process's message boxes
// (dialog class "#32770"), records their text and presses OK; a slow user reads each box for a
// while first, and may look around before pressing OK.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait.h"
#include "platform/rtl/system.h"

class MessageBoxDriver {
 public:
  explicit MessageBoxDriver(int readingMs = 0, std::function<void(const std::string&)> beforeOk = nullptr)
      : fReadingMs(readingMs), fBeforeOk(std::move(beforeOk)), fThread([this] { Watch(); }) {}
  ~MessageBoxDriver() {
    fStop = true;
    fThread.join();
  }
  MessageBoxDriver(const MessageBoxDriver&) = delete;
  MessageBoxDriver& operator=(const MessageBoxDriver&) = delete;

  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fTexts;
  }
  // Boxes that went away before the user pressed OK.
  std::vector<std::string> ClosedBeforeOk() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fClosedBeforeOk;
  }

 private:
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM self) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (process == GetCurrentProcessId() && std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd))
      reinterpret_cast<MessageBoxDriver*>(self)->Answer(hwnd);
    return TRUE;
  }

  void Answer(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    const std::string read = StringToUtf8(String(reinterpret_cast<const char16_t*>(text)));
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fTexts.push_back(read);
    }
    Sleep(static_cast<DWORD>(fReadingMs));
    if (fBeforeOk) fBeforeOk(read);
    if (!IsWindow(box) || !IsWindowVisible(box)) {
      std::lock_guard<std::mutex> lock(fMutex);
      fClosedBeforeOk.push_back(read);
      return;
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // Wait until it has gone, so that it is not answered twice.
    WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 2000, 10);
  }

  void Watch() {
    while (!fStop) {
      EnumWindows(Visit, reinterpret_cast<LPARAM>(this));
      Sleep(30);
    }
  }

  int fReadingMs;
  std::function<void(const std::string&)> fBeforeOk;
  std::atomic<bool> fStop{false};
  std::mutex fMutex;
  std::vector<std::string> fTexts;
  std::vector<std::string> fClosedBeforeOk;
  std::thread fThread;
};
