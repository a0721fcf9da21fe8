// The download as the shipped program does it: DownloadFromFtp with the updater's window shown,
// its progress bar moved and its messages pumped once per block and while the server is silent.
// Prints, per round, the seconds the transfer took, the bytes, the longest time the window took
// to answer (a thread of its own sends it WM_NULL every 5 ms throughout the transfer, as Windows
// does to tell a window that does not respond), and the seconds that the window's share alone
// takes: one pass of the bar and of message pumping per block, without the network, with the
// passes gated by the queue's status and with every pass a full look. The script that runs it
// measures curl against the same server in between, so that Wine's start is not counted.
// With QUORVEX_BENCH_UNGATED set, the download's passes are all full looks, as before the gate.
// usage: window_download HOST PORT USER PASSWORD FOLDER FILE ROUNDS [LOCAL_COPY]
// With LOCAL_COPY (the served file, as this program sees it) the download is a signed one: a key
// made here signs the file, its signature is put beside it, and the updater trusts that key, so
// that the signed size is committed at once as the updater does it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "bench/ftp_settings.h"
#include "platform/os/shell.h"
#include "platform/ui/forms.h"
#include "platform/ui/style_manager.h"
#include "platform/ui/ui_backend.h"
#include "release/ReleaseFiles.h"
#include "release/ReleaseSession.h"
#include "signing/ReleaseSignature.h"
#include "updater/UnitMain.h"

namespace {

using TClock = std::chrono::steady_clock;

// The longest time the window took to answer WM_NULL while it was watched; -1 where no window
// of the system's can be asked (the headless backend).
class TAnswerWatch {
 public:
  // Returns once the watch's thread has been answered once: Wine makes a thread's message queue
  // at its first message, which is not the window's delay.
  explicit TAnswerWatch(TWindowHandle window) : fWindow(window) {
#ifdef _WIN32
    fThread = std::thread([this] { Watch(); });
    while (!fReady) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#endif
  }
  ~TAnswerWatch() { Stop(); }
  TAnswerWatch(const TAnswerWatch&) = delete;
  TAnswerWatch& operator=(const TAnswerWatch&) = delete;

  // The window keeps answering until the watch has ended: a probe sent as the transfer ended
  // is answered at once, not at its time-out.
  double Stop() {
    fStop = true;
    while (!fEnded && fThread.joinable()) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fThread.joinable()) fThread.join();
    return fLongestMs;
  }

 private:
#ifdef _WIN32
  void Watch() {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(reinterpret_cast<HWND>(fWindow), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    fStart = TClock::now();
    fReady = true;
    while (!fStop) {
      const auto sent = TClock::now();
      SendMessageTimeoutW(reinterpret_cast<HWND>(fWindow), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
      const double ms = std::chrono::duration<double, std::milli>(TClock::now() - sent).count();
      if (ms > fLongestMs) {
        fLongestMs = ms;
        fLongestAtMs = std::chrono::duration<double, std::milli>(sent - fStart).count();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fEnded = true;
  }
#endif

  TWindowHandle fWindow;
  std::thread fThread;
  std::atomic<bool> fStop{false};
  std::atomic<bool> fEnded{false};
  std::atomic<bool> fReady{false};
  std::atomic<double> fLongestMs{-1};
  std::atomic<double> fLongestAtMs{0};
  TClock::time_point fStart = TClock::now();

 public:
  double LongestAtMs() const { return fLongestAtMs; }
};

std::vector<uint8_t> ReadLocal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Signs the file at localCopy as the release named file (Quorvex_<n>) with a key made here, puts
// the signature beside it, and has settings trust that key.
bool SignLocalCopy(const std::string& localCopy, const String& file, TUpdaterSettings& settings) {
  const std::optional<uint32_t> version = ReleaseFileVersion(file);
  const std::vector<uint8_t> bytes = ReadLocal(localCopy);
  if (!version || bytes.empty()) return false;
  const TKeyPair key = NewKeyPair();
  const TReleaseDigest digest = DigestOf(bytes.data(), bytes.size());
  std::ofstream(localCopy + ".sig", std::ios::binary) << SignRelease(static_cast<int32_t>(*version), digest, digest, key.Secret);
  settings.Release.Trust = TReleaseTrust{true, {key.Public}};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 && argc != 9) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD FOLDER FILE ROUNDS [LOCAL_COPY]\n", argv[0]);
    return 2;
  }
  const String file = Utf8ToString(argv[6]);
  const int rounds = std::atoi(argv[7]);
  TUpdaterSettings settings;
  if (argc == 9 && !SignLocalCopy(argv[8], file, settings)) {
    std::fprintf(stderr, "cannot sign %s as %s\n", argv[8], argv[6]);
    return 2;
  }
  Application->Initialize();
  TStyleManager::TrySetStyle(u"Light", false);
  TFormMainDescription design = FormMainDescription();
  design.TimerStart.Enabled = false;  // no decision: the transfer alone is measured
  TFormMain* form = Application->CreateForm<TFormMain>(design, settings);
  form->Show();
  Application->ProcessMessages();

  UseFtpSettings(argv[1], static_cast<uint16_t>(std::atoi(argv[2])), argv[3], argv[4], argv[5]);
  form->SetAppName(file);  // what the decision would have named

  // What the window's share of a transfer costs at least: one pass of the work event's bar and
  // message pumping per block of a 256 MiB file, without the network.
  const auto pumpingSeconds = [form](bool gated) {
    UiBackend().GateEmptyPasses(gated);
    constexpr int kBlocks = (256 << 20) / 32768;
    const auto start = TClock::now();
    form->OnWorkBegin(nullptr, wmRead, int64_t(256) << 20);
    for (int block = 1; block <= kBlocks; ++block) form->OnWork(nullptr, wmRead, int64_t(block) * 32768);
    form->OnWorkEnd(nullptr, wmRead);
    return std::chrono::duration<double>(TClock::now() - start).count();
  };
  const double gatedPassesSeconds = pumpingSeconds(true);
  const double fullPassesSeconds = pumpingSeconds(false);
  UiBackend().GateEmptyPasses(std::getenv("QUORVEX_BENCH_UNGATED") == nullptr);

  for (int round = 0; round < rounds; ++round) {
    TReleaseSessionPlan plan;
    plan.FileName = file;
    TReleaseSession session(std::move(plan), settings.Release);
    TAnswerWatch watch(FindWindowByClass(u"TFormMain"));
    const auto start = TClock::now();
    auto stream = TFormMain::DownloadFromFtp(
        u"Versions", file,
        // The window's own handlers, as the download tick gives them.
        [&](TObject* sender, TWorkMode mode, int64_t max) { form->OnWorkBegin(sender, mode, max); },
        [&](TObject* sender, TWorkMode mode) { form->OnWorkEnd(sender, mode); },
        [&](TObject* sender, TWorkMode mode, int64_t count) { form->OnWork(sender, mode, count); }, &session,
        settings);
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    const double longestAnswerMs = watch.Stop();
    std::fprintf(stderr, "longest answer %.1f ms, asked %.1f ms after the start of %.1f ms\n", longestAnswerMs,
                 watch.LongestAtMs(), seconds * 1000);
    if (!session.Outcome().Failure.empty()) std::fprintf(stderr, "%s\n", session.Outcome().Failure.c_str());
    std::printf("%.4f %lld %.2f %.4f %.4f\n", seconds, static_cast<long long>(stream->Size()), longestAnswerMs,
                gatedPassesSeconds, fullPassesSeconds);
    std::fflush(stdout);
  }
  ZKCryptorEngine.reset();
  Application->DestroyForms();
  return 0;
}
