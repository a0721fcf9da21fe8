/*
 * Starts programs and reaches the Windows shell. ShellExecuteOpen starts a file from this process
 * itself. ShellExecuteAsDesktopUser instead hands the start to the desktop's shell over COM, on a
 * worker bounded by a deadline, so that the program is started by the shell's process with the
 * signed-in user's rights. That route walks from ShellWindows to the desktop's folder view and its
 * IShellDispatch2, and retries while the shell does not answer yet. SecureComForThisProcess sets
 * COM security for the whole process and describes in text what took effect.
 */
#include "platform/os/shell.h"

#include <windows.h>
#include <exdisp.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlguid.h>
#include <servprov.h>

#include "platform/os/deadline_call.h"
#include "platform/os/win32/com_objects.h"
#include "platform/os/win32/owned_handle.h"
#include "platform/os/win32/wide.h"

#include <utility>

namespace {

TProgramStart Failed(const std::string& step, HRESULT result) {
  // Results are returned as text, never thrown, so each caller can log the step that failed.
  return {false, "the shell could not be reached: " + step + " " + HResultText(result)};
}

// The desktop's shell object, reached through its folder view: the shell of the user signed in
// on this desktop, which runs with that user's own rights.
TProgramStart DesktopShell(TComPtr<IShellDispatch2>& shell) {
  // Windows' shell registers its window list as a local server. Wine registers none; there the
  // list comes through any context, and the check at the end still holds.
  TComPtr<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.OutVoid());
  // The fallback is taken only when no local server is registered; any other failure is reported
  // as it is.
  if (hr == REGDB_E_CLASSNOTREG)
    hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.OutVoid());
  if (FAILED(hr) || !windows) return Failed("CoCreateInstance(ShellWindows)", hr);
  TVariant desktop, noRoot;
  desktop.SetInt(CSIDL_DESKTOP);
  LONG window = 0;
  TComPtr<IDispatch> found;
  hr = windows->FindWindowSW(&desktop.Get(), &noRoot.Get(), SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, found.Out());
  // S_FALSE (no desktop window) fails as well; S_OK without an object is reported as E_NOINTERFACE
  // so the text never shows a success code.
  if (hr != S_OK || !found) return Failed("FindWindowSW(SWC_DESKTOP)", hr == S_OK ? E_NOINTERFACE : hr);
  TComPtr<IServiceProvider> services;
  hr = found->QueryInterface(IID_IServiceProvider, services.OutVoid());
  if (FAILED(hr) || !services) return Failed("IServiceProvider", hr);
  TComPtr<IShellBrowser> browser;
  hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.OutVoid());
  if (FAILED(hr) || !browser) return Failed("QueryService(SID_STopLevelBrowser)", hr);
  TComPtr<IShellView> view;
  hr = browser->QueryActiveShellView(view.Out());
  if (FAILED(hr) || !view) return Failed("QueryActiveShellView", hr);
  TComPtr<IDispatch> background;
  hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid());
  if (FAILED(hr) || !background) return Failed("GetItemObject(SVGIO_BACKGROUND)", hr);
  TComPtr<IShellFolderViewDual> folderView;
  hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.OutVoid());
  if (FAILED(hr) || !folderView) return Failed("IShellFolderViewDual", hr);
  TComPtr<IDispatch> application;
  hr = folderView->get_Application(application.Out());
  if (FAILED(hr) || !application) return Failed("get_Application", hr);
  TComPtr<IShellDispatch2> dispatch;
  hr = application->QueryInterface(IID_IShellDispatch2, dispatch.OutVoid());
  if (FAILED(hr) || !dispatch) return Failed("IShellDispatch2", hr);
  // Only a proxy answers for IClientSecurity: the object lives in the shell's process, so what
  // it starts is not started by this one.
  TComPtr<IClientSecurity> remote;
  hr = dispatch->QueryInterface(IID_IClientSecurity, remote.OutVoid());
  // An in-process object here would start programs as this process, which this route exists to
  // avoid.
  if (FAILED(hr) || !remote) return Failed("the shell object is not in the shell's process", hr);
  // shell is set only after every check has passed.
  shell = std::move(dispatch);
  return {true, std::string()};
}

// A shell that is starting (after a sign-in, or a restart of Explorer) answers a moment later.
TProgramStart ReachDesktopShell(TComPtr<IShellDispatch2>& shell, unsigned waitMs) {
  // With waitMs 0 the shell is asked once; with 1000 and kShellReachRetryMs of 250, it is asked
  // about five times.
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  TProgramStart reached = DesktopShell(shell);
  while (!reached.Started && GetTickCount64() < deadline) {
    Sleep(kShellReachRetryMs);
    reached = DesktopShell(shell);
  }
  return reached;
}

}  // namespace

TWindowHandle FindWindowByClass(const String& className) {
  return reinterpret_cast<TWindowHandle>(FindWindowW(Wide(className), nullptr));
}

bool PostCloseMessage(TWindowHandle window) {
  return PostMessageW(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0) != 0;
}

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  // A token that cannot be read counts as elevated, so callers take the cautious path.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;  // unknown: assume the worst
  const TOwnedHandle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(owned.Get(), TokenElevation, &elevation, sizeof elevation, &size)) return true;
  return elevation.TokenIsElevated != 0;
}

TProgramStart ShellExecuteOpen(const String& fileName, const String& parameters) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", Wide(fileName), parameters.empty() ? nullptr : Wide(parameters),
                                         nullptr, SW_SHOW);
  const auto code = reinterpret_cast<INT_PTR>(result);
  // ShellExecuteW reports success as a value above 32; smaller values are error codes.
  return {code > 32, "ShellExecuteW returned " + std::to_string(static_cast<long long>(code))};
}

namespace {

// The route itself, on the worker, in an apartment of the worker's own.
TProgramStart StartThroughTheShell(const String& fileName, const String& parameters) {
  // The apartment belongs to the worker thread and is released when this function returns.
  const TComApartment apartment;
  if (!apartment.Usable()) return Failed("CoInitializeEx", apartment.Result());
  TComPtr<IShellDispatch2> shell;
  const TProgramStart reached = ReachDesktopShell(shell, kShellReachTimeoutMs);
  if (!reached.Started) return reached;
  TVariant file, arguments, noFolder, verb, show;
  // arguments stays empty when there are no parameters.
  if (!file.SetString(Wide(fileName)) || !verb.SetString(L"open") ||
      (!parameters.empty() && !arguments.SetString(Wide(parameters))))
    return {false, "no memory for the shell's arguments"};
  show.SetInt(SW_SHOW);
  const HRESULT hr =
      shell->ShellExecute(file.Get().bstrVal, arguments.Get(), noFolder.Get(), verb.Get(), show.Get());
  return {SUCCEEDED(hr), "IShellDispatch2::ShellExecute returned " + HResultText(hr)};
}

}  // namespace

TProgramStart ShellExecuteAsDesktopUser(const String& fileName, const String& parameters, unsigned limitMs) {
  const std::optional<TProgramStart> start = CallWithDeadline<TProgramStart>(
      [fileName, parameters] { return StartThroughTheShell(fileName, parameters); }, limitMs);
  if (start) return *start;
  // A missing result means only that no answer came within the limit; the shell may still start
  // the program later.
  return {false, "the start was not confirmed within " + std::to_string(limitMs) +
                     " ms: the shell did not answer, and the request may already be queued in it"};
}

std::string SecureComForThisProcess() {
  // Static, so COM stays initialised on this thread for the rest of the run.
  static const TComApartment apartment;  // this thread's, for the run
  if (!apartment.Usable()) return "COM could not be initialised: " + HResultText(apartment.Result());
  // This sets security for the whole process; its failure is reported in the text but does not
  // stop the global options step.
  const HRESULT secured = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                               RPC_C_IMP_LEVEL_IDENTIFY, nullptr,
                                               EOAC_NO_CUSTOM_MARSHAL | EOAC_DISABLE_AAA, nullptr);
  std::string text = SUCCEEDED(secured) ? "COM security set: no custom marshalers, no activation as the activator"
                                        : "COM security not set: " + HResultText(secured);
  TComPtr<IGlobalOptions> options;
  if (FAILED(CoCreateInstance(CLSID_GlobalOptions, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalOptions,
                              options.OutVoid())) ||
      !options)
    return text + "; this system has no global COM options";
  // The result of Set is not trusted; the Query below decides what is reported.
  options->Set(COMGLB_UNMARSHALING_POLICY, COMGLB_UNMARSHALING_POLICY_STRONG);
  // Some systems take the setting and keep nothing of it: what holds is asked afterwards.
  ULONG_PTR policy = 0;
  const bool strong = SUCCEEDED(options->Query(COMGLB_UNMARSHALING_POLICY, &policy)) &&
                      policy == COMGLB_UNMARSHALING_POLICY_STRONG;
  return text + (strong ? "; the strong unmarshaling policy holds" : "; this system lacks the strong unmarshaling policy");
}

TProgramStart WaitForDesktopShell(unsigned waitMs) {
  const TComApartment apartment;
  // The apartment is this calling thread's, for the duration of the wait.
  if (!apartment.Usable()) return Failed("CoInitializeEx", apartment.Result());
  TComPtr<IShellDispatch2> shell;
  return ReachDesktopShell(shell, waitMs);
}
