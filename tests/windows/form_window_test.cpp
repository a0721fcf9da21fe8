// The main window on the Windows backend, as real windows: geometry at 96 DPI, the caption
// in the registry's language, child windows that tools can find and read. A screenshot of
// the window is saved for people to look at.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "platform/os/application_file.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/ui/forms.h"
#include "platform/ui/style_manager.h"
#include "tests/support/updater_stage.h"
#include "tests/support/registry_plant.h"
#include "tests/support/temp_folder.h"
#include "updater/UnitMain.h"

namespace {

void SaveScreenshot(HWND hwnd, const std::string& name) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);  // as the screen shows it
  BITMAPINFOHEADER info{sizeof info, width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const int stride = (width * 3 + 3) & ~3;
  std::string pixels(static_cast<size_t>(stride) * height, '\0');
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  CreateDirectoryW(L"" QUORVEX_SCREENSHOT_DIR_W, nullptr);
  std::ofstream out(std::string(QUORVEX_SCREENSHOT_DIR) + "/" + name + ".bmp", std::ios::binary);
  BITMAPFILEHEADER header{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof info + pixels.size()), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof info};
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

void Pump() {
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    Sleep(10);
  }
}

String WindowText(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return String(reinterpret_cast<const char16_t*>(buffer));
}

class FormWindow : public UpdaterStage {
 protected:
  void SetUp() override {
    UpdaterStage::SetUp();
    TStyleManager::TrySetStyle(u"Light", false);
  }
  TFormMain* ShowHeldForm() {
    TFormMain* form = CreateHeldForm();
    form->Show();
    Pump();
    return form;
  }
  // The held form with its bar shown, at 0 of max; the bar's window.
  HWND ShowBar(TFormMain*& form, double max) {
    form = ShowHeldForm();
    form->PanelBottom->Show();
    form->cxProgressBar->Properties().SetMin(0);
    form->cxProgressBar->Properties().SetMax(max);
    form->cxProgressBar->SetPosition(0);
    Pump();
    const HWND panelBottom = FindWindowExW(FindWindowW(L"TFormMain", nullptr), nullptr, L"TPanel", L"");
    return FindWindowExW(panelBottom, nullptr, PROGRESS_CLASSW, nullptr);
  }
};

TEST_F(FormWindow, ShowsAtDesignSizeWithTheCaptionOfTheRegistryLanguage) {
  PlantValue(u"SOFTWARE\\Zantorvik\\Quorvex\\Interface", u"LanguageIndex", registry_api::kRegDword, Hex("02 00 00 00"));
  ShowHeldForm();
  const HWND hwnd = FindWindowW(L"TFormMain", nullptr);
  ASSERT_NE(hwnd, nullptr);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right - client.left, 801);
  EXPECT_EQ(client.bottom - client.top, 157);
  EXPECT_EQ(StringToUtf8(WindowText(hwnd)), "Обновление {Quorvex}");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  SaveScreenshot(hwnd, "form-waiting-ru");
}

TEST_F(FormWindow, ChildWindowsCanBeFoundAndTheProgressBarRead) {
  TFormMain* form = ShowHeldForm();
  form->PanelInfo->Show();
  form->PanelBottom->Show();
  form->cxProgressBar->Properties().SetMin(0);
  form->cxProgressBar->Properties().SetMax(2000);
  form->cxProgressBar->SetPosition(500);
  form->SetWait(true);
  Pump();
  const HWND hwnd = FindWindowW(L"TFormMain", nullptr);
  ASSERT_NE(hwnd, nullptr);

  HWND panelInfo = nullptr, panelBottom = nullptr;
  for (HWND p = FindWindowExW(hwnd, nullptr, L"TPanel", nullptr); p; p = FindWindowExW(hwnd, p, L"TPanel", nullptr)) {
    if (WindowText(p) == u"Downloading...") panelInfo = p;
    else panelBottom = p;
  }
  ASSERT_NE(panelInfo, nullptr);
  ASSERT_NE(panelBottom, nullptr);
  RECT r;
  GetWindowRect(panelInfo, &r);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right - r.left, 795);
  EXPECT_EQ(r.bottom - r.top, 38);

  const HWND button = FindWindowExW(panelBottom, nullptr, L"BUTTON", nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(WindowText(button), u"Abort");
  const HWND bar = FindWindowExW(panelBottom, nullptr, PROGRESS_CLASSW, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 500);
  PBRANGE range{};
  SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 2000);
  EXPECT_EQ(SendMessageW(bar, PBM_GETBARCOLOR, 0, 0), RGB(0, 0, 0)) << "a black bar";
  EXPECT_EQ(SendMessageW(bar, PBM_GETBKCOLOR, 0, 0), RGB(255, 255, 255)) << "on white";
  EXPECT_NE(FindWindowExW(hwnd, nullptr, L"TActivityIndicator", nullptr), nullptr);

  // A click on the real button reaches the form's handler.
  SendMessageW(button, BM_CLICK, 0, 0);
  Pump();
  EXPECT_TRUE(form->Abort());
  SaveScreenshot(hwnd, "form-downloading");
}

// The messages the progress control receives, counted by a window procedure put in its place.
struct BarMessages {
  static inline WNDPROC original = nullptr;
  static inline int setRange = 0, setPos = 0;
  static LRESULT CALLBACK Count(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PBM_SETRANGE32) ++setRange;
    if (message == PBM_SETPOS) ++setPos;
    return CallWindowProcW(original, hwnd, message, wParam, lParam);
  }
};

// A bar costs what it shows: the range goes once, a position only when it moves the bar by a
// pixel; the control lags the form's exact position by less than a pixel, ends full, and shows
// the exact position when its panel hides.
TEST_F(FormWindow, ProgressBarIsToldOnlyWhatMovesIt) {
  const int64_t max = 1000000;
  TFormMain* form = nullptr;
  const HWND bar = ShowBar(form, static_cast<double>(max));
  ASSERT_NE(bar, nullptr);
  RECT client{};
  GetClientRect(bar, &client);
  const int64_t width = client.right - client.left;
  ASSERT_GT(width, 100);
  BarMessages::original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarMessages::Count)));

  for (int64_t position = 100; position <= max; position += 100) {
    form->cxProgressBar->SetPosition(static_cast<double>(position));
    const int64_t shown = SendMessageW(bar, PBM_GETPOS, 0, 0);
    ASSERT_LE(shown, position);
    ASSERT_LT(position - shown, max / width + 1) << "less than a pixel behind at " << position;
  }
  EXPECT_EQ(BarMessages::setRange, 0) << "the range did not change";
  EXPECT_LE(BarMessages::setPos, width + 1) << "10000 positions, one message per pixel at most";
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), max) << "the bar ends full";

  form->cxProgressBar->SetPosition(500001);
  form->PanelBottom->Hide();
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 500001) << "exact once the panel hides";
  SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BarMessages::original));
}

// The colour the bar shows at a share of its width, half way down.
COLORREF BarPixel(HWND bar, double share) {
  RECT client{};
  GetClientRect(bar, &client);
  const HDC dc = GetDC(bar);
  const COLORREF color = GetPixel(dc, static_cast<int>(client.right * share), client.bottom / 2);
  ReleaseDC(bar, dc);
  return color;
}

// What the bar draws for a new position, at once or when the frame ends, and what it paints when
// it is shown again, is the position in the bar's colours: black up to it, white after it.
TEST_F(FormWindow, ProgressBarShowsItsPositionInItsColours) {
  TFormMain* form = nullptr;
  const HWND bar = ShowBar(form, 1000);
  ASSERT_NE(bar, nullptr);
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);

  form->cxProgressBar->SetPosition(500);
  Pump();
  EXPECT_EQ(BarPixel(bar, 0.45), black) << "drawn up to the position";
  EXPECT_EQ(BarPixel(bar, 0.55), white);
  form->cxProgressBar->SetPosition(700);
  form->cxProgressBar->SetPosition(300);  // within the same frame: drawn when the frame ends
  Pump();
  EXPECT_EQ(BarPixel(bar, 0.25), black);
  EXPECT_EQ(BarPixel(bar, 0.45), white) << "a bar that goes back is drawn back";

  form->PanelBottom->Hide();
  form->cxProgressBar->SetPosition(800);
  form->PanelBottom->Show();
  Pump();
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 800);
  EXPECT_EQ(BarPixel(bar, 0.75), black) << "painted whole when shown";
  EXPECT_EQ(BarPixel(bar, 0.85), white);
}

// The text is drawn at the form's character height: lfHeight = -MulDiv(11, dpi, 96), in the
// form's face, and every child answers WM_GETFONT with it (a positive height would be a cell
// height, about two points smaller).
TEST_F(FormWindow, ButtonAndBothPanelsUseTheFormsFontAtItsCharacterHeight) {
  TFormMain* form = ShowHeldForm();
  form->PanelInfo->Show();
  form->PanelBottom->Show();
  Pump();
  const HWND hwnd = FindWindowW(L"TFormMain", nullptr);
  ASSERT_NE(hwnd, nullptr);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const HWND panelInfo = FindWindowExW(hwnd, nullptr, L"TPanel", L"Downloading...");
  const HWND panelBottom = FindWindowExW(hwnd, nullptr, L"TPanel", L"");
  ASSERT_NE(panelInfo, nullptr);
  ASSERT_NE(panelBottom, nullptr);
  const HWND button = FindWindowExW(panelBottom, nullptr, L"BUTTON", nullptr);
  ASSERT_NE(button, nullptr);
  const std::pair<const char*, HWND> windows[] = {
      {"form", hwnd}, {"info panel", panelInfo}, {"bottom panel", panelBottom}, {"button", button}};
  for (const auto& [name, window] : windows) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << name;
    LOGFONTW logFont{};
    ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont)) << name;
    EXPECT_EQ(logFont.lfHeight, -MulDiv(11, dpi, 96)) << name;
    EXPECT_EQ(std::wstring(logFont.lfFaceName), L"Segoe UI Semibold") << name;
  }
}

// The program file carries its manifest and version resource.
TEST(ProgramResources, ManifestAndVersionReadBackFromTheBuiltProgram) {
  const wchar_t* program = L"" QUORVEX_PROGRAM_W;
  const HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  const HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(info, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
  const std::string manifest(data, SizeofResource(module, info));
  for (const char* expected : {"level=\"requireAdministrator\"", "uiAccess=\"false\"", "<dpiAware", "true/pm",
                               "PerMonitorV2", "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"",
                               "e2011457-1546-43c5-a5fe-008deee3d3f0", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
    EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
  EXPECT_NE(FindResourceW(module, L"LIGHT", L"VCLSTYLE"), nullptr);
  FreeLibrary(module);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(program, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  for (const wchar_t* name : {L"\\StringFileInfo\\040904B0\\ProductName", L"\\StringFileInfo\\040904B0\\FileDescription"}) {
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), name, reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(text), L"QuorvexUpdater");
  }
}

}  // namespace
