// The download as the shipped program does it: DownloadFromFtp with the updater's window shown,
// its progress bar moved and its messages pumped once per block. Prints, per round, the seconds
// the transfer took and the longest gap between two passes of message pumping; the script that
// runs it measures curl against the same server in between, so that Wine's start is not counted.
// usage: window_download HOST PORT USER PASSWORD FOLDER FILE ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/forms.h"
#include "platform/ui/style_manager.h"
#include "bench/ftp_settings.h"
#include "updater/UnitMain.h"

namespace {

using TClock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD FOLDER FILE ROUNDS\n", argv[0]);
    return 2;
  }
  const String file = Utf8ToString(argv[6]);
  const int rounds = std::atoi(argv[7]);
  Application->Initialize();
  TStyleManager::TrySetStyle(u"Light", false);
  TFormMainDescription design = FormMainDescription();
  design.TimerStart.Enabled = false;  // no decision: the transfer alone is measured
  TFormMain* form = Application->CreateForm<TFormMain>(design);
  form->Show();
  Application->ProcessMessages();

  UseFtpSettings(argv[1], static_cast<uint16_t>(std::atoi(argv[2])), argv[3], argv[4], argv[5]);
  form->SetAppName(file);  // what the decision would have named

  for (int round = 0; round < rounds; ++round) {
    double longestGapMs = 0;
    const auto start = TClock::now();
    // Gaps are measured between passes of pumping, from the first one on: connecting and
    // logging in pump nothing.
    std::optional<TClock::time_point> lastPump;
    const auto pumped = [&] {
      const auto now = TClock::now();
      if (lastPump) longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - *lastPump).count());
      lastPump = now;
    };
    auto stream = TFormMain::DownloadFromFtp(
        u"Versions", file,
        // The window's own handlers, as the download tick gives them.
        [&](TObject* sender, TWorkMode mode, int64_t max) {
          form->OnWorkBegin(sender, mode, max);
          pumped();
        },
        [&](TObject* sender, TWorkMode mode) {
          form->OnWorkEnd(sender, mode);
          pumped();
        },
        [&](TObject* sender, TWorkMode mode, int64_t count) {
          form->OnWork(sender, mode, count);
          pumped();
        });
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    std::printf("%.4f %lld %.2f\n", seconds, static_cast<long long>(stream->Size()), longestGapMs);
    std::fflush(stdout);
  }
  ZKCryptorEngine.reset();
  Application->DestroyForms();
  return 0;
}
