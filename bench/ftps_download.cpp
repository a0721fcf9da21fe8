// What TLS costs the updater, natively and on the Windows build under Wine.
//   ftps_download fetch HOST PORT FOLDER FILE [CA_FILE]
//     one download through DownloadFromFtp, over FTPS when CA_FILE is given: "SECONDS BYTES"
//   ftps_download sessions HOST PLAIN_PORT TLS_PORT FOLDER FILE CA_FILE DB_PORT DB_FINGERPRINT ROUNDS
//     what the handshakes add to a whole update: a session that fetches FILE (small) and the
//     database's answer, each with TLS and without, alternately; the medians and their difference
// The FTP account is quorvex/s3cret; the database's is the test server's quorvex_tls account, which
// logs in over TLS only, and quorvex for the plain answer.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/ftp_settings.h"
#include "platform/db/uni_dac.h"
#include "updater/UnitMain.h"

namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One session as the updater opens it, fetching file: its bytes.
int64_t Fetch(const std::string& host, uint16_t port, const std::string& folder, const std::string& file,
              const std::optional<TTlsTrust>& tls) {
  UseFtpSettings(host, port, "quorvex", "s3cret", folder);
  TUpdaterSettings settings;
  settings.FtpTls = tls;
  settings.Release.Trust = TReleaseTrust();
  TReleaseSessionPlan plan;
  plan.FileName = Utf8ToString(file);
  TReleaseSession session(std::move(plan), settings.Release);
  const auto stream = TFormMain::DownloadFromFtp(
      u"Versions", Utf8ToString(file), [](TObject*, TWorkMode, int64_t) {}, [](TObject*, TWorkMode) {},
      [](TObject*, TWorkMode, int64_t) { Application->ProcessMessages(); }, &session, settings);
  ZKCryptorEngine.reset();
  return stream->Size();
}

// The database's answer, as the updater asks for it.
void AskDatabase(const std::string& host, uint16_t port, const std::string& fingerprint) {
  TUniConnectionSettings db;
  db.Server = Utf8ToString(host);
  db.Port = port;
  db.Database = u"quorvex";
  db.Username = fingerprint.empty() ? u"quorvex" : u"quorvex_tls";
  const std::string password = fingerprint.empty() ? "quorvex" : "Tl-4mQ-z8";
  db.EncipheredPassword.assign(password.begin(), password.end());
  if (!fingerprint.empty()) db.TlsFingerprints = {fingerprint};
  TUniConnection connection(db);
  TUniQuery query;
  query.SetConnection(&connection);
  query.SetSQL(u"SELECT 65542 AS lastversion");
  query.Open();
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s fetch HOST PORT FOLDER FILE [CA_FILE]\n"
               "       %s sessions HOST PLAIN_PORT TLS_PORT FOLDER FILE CA_FILE DB_PORT DB_FINGERPRINT ROUNDS\n",
               program, program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 5 && args.size() <= 6 && args[0] == "fetch") {
    const auto port = static_cast<uint16_t>(std::atoi(args[2].c_str()));
    std::optional<TTlsTrust> tls;
    if (args.size() == 6) tls = TTlsTrust{ReadAll(args[5])};
    int64_t bytes = 0;
    const double seconds = Seconds([&] { bytes = Fetch(args[1], port, args[3], args[4], tls); });
    std::printf("%.6f %lld\n", seconds, static_cast<long long>(bytes));
    return bytes > 0 ? 0 : 1;
  }
  if (args.size() == 10 && args[0] == "sessions") {
    const std::string& host = args[1];
    const auto plainPort = static_cast<uint16_t>(std::atoi(args[2].c_str()));
    const auto tlsPort = static_cast<uint16_t>(std::atoi(args[3].c_str()));
    const TTlsTrust trust{ReadAll(args[6])};
    const auto dbPort = static_cast<uint16_t>(std::atoi(args[7].c_str()));
    const int rounds = std::atoi(args[9].c_str());
    std::vector<double> plain, secure;
    for (int round = 0; round < rounds; ++round) {
      plain.push_back(Seconds([&] {
        Fetch(host, plainPort, args[4], args[5], std::nullopt);
        AskDatabase(host, dbPort, "");
      }));
      secure.push_back(Seconds([&] {
        Fetch(host, tlsPort, args[4], args[5], trust);
        AskDatabase(host, dbPort, args[8]);
      }));
    }
    std::printf("%.6f %.6f %.6f\n", Median(plain), Median(secure), Median(secure) - Median(plain));
    return 0;
  }
  return Usage(argv[0]);
}
