// FTP download throughput: our client (through DownloadFromFtp, one work event per block,
// the file kept in memory) against curl (the file kept in tmpfs), fetching the same file from
// the same loopback server, alternately.
// usage: ftp_throughput HOST PORT USER PASSWORD FOLDER FILE ROUNDS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/forms.h"
#include "bench/figures.h"
#include "bench/ftp_settings.h"
#include "updater/UnitMain.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD FOLDER FILE ROUNDS\n", argv[0]);
    return 2;
  }
  const std::string host = argv[1], user = argv[3], password = argv[4], folder = argv[5], file = argv[6];
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  const int rounds = std::atoi(argv[7]);

  UseFtpSettings(host, port, user, password, folder);

  // curl keeps the file in memory too (tmpfs), as our client keeps it in its stream.
  const std::string target = "/dev/shm/quorvex-bench-curl.bin";
  const std::string curl = "curl -s -o " + target + " 'ftp://" + user + ":" + password + "@" + host + ":" +
                           std::to_string(port) + folder + "Versions/" + file + "'";
  std::vector<double> ours, theirs;
  size_t bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    ours.push_back(Seconds([&] {
      double position = 0;
      auto stream = TFormMain::DownloadFromFtp(
          u"Versions", Utf8ToString(file), [](TObject*, TWorkMode, int64_t) {}, [](TObject*, TWorkMode) {},
          [&](TObject*, TWorkMode, int64_t count) {
            position = static_cast<double>(count);  // as the progress bar takes it
            Application->ProcessMessages();
          });
      bytes = static_cast<size_t>(stream->Size());
      (void)position;
    }));
    theirs.push_back(Seconds([&] {
      if (std::system(curl.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    }));
  }
  std::remove(target.c_str());
  const double mib = static_cast<double>(bytes) / (1 << 20);
  const double oursRate = mib / Median(ours), curlRate = mib / Median(theirs);
  std::printf("file: %.0f MiB, %d rounds, alternating\n", mib, rounds);
  std::printf("ours: median %.3f s, %.1f MiB/s\n", Median(ours), oursRate);
  std::printf("curl: median %.3f s, %.1f MiB/s\n", Median(theirs), curlRate);
  std::printf("ratio ours/curl: %.3f (target at least 1.0)\n", oursRate / curlRate);
  ZKCryptorEngine.reset();
  return bytes > 0 ? 0 : 1;
}
