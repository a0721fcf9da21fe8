#include "release/ReleasePolicy.h"
#include "tools/release/FtpPublishClient.h"
#include "tools/release/StoreBackends.h"
#include "tools/tool_main.h"

namespace {

class TFtpStore : public TReleaseStore {
 public:
  TFtpStore(TFtpAddress address, std::string password, std::optional<TTlsTrust> tls)
      : fAddress(std::move(address)), fPassword(std::move(password)) {
    fFtp.Tls = std::move(tls);
    fFtp.OnSecured = [](const TTlsPeer& peer) {
      WriteStdErr("quorvex-release: " + peer.Version + ", the FTP server's certificate: " + peer.Subject + "\n");
    };
  }
  ~TFtpStore() override { fFtp.Disconnect(); }

  void Open() {
    fFtp.Host = Utf8ToString(fAddress.Host);
    fFtp.Port = fAddress.Port;
    fFtp.Username = Utf8ToString(fAddress.User);
    fFtp.Password = Utf8ToString(fPassword);
    fFtp.TransferType = ftBinary;
    fFtp.Passive = true;
    try {
      fFtp.Connect();
    } catch (const std::exception& e) {
      throw EToolFailure{"could not log in to " + fAddress.Text() + ": " + e.what()};
    }
    try {
      ChangeToReleaseFolder(fFtp, Utf8ToString(fAddress.Folder));
    } catch (const std::exception& e) {
      throw EToolFailure{"the server has no folder " + fAddress.Folder + ": " + e.what()};
    }
    fSource.emplace(fFtp, fAddress.Text(), ReleasePolicyOfTheBuild().MaxProgramSize);
  }

  std::string Where(const String& name) const override { return fAddress.Text() + StringToUtf8(name); }

  std::vector<String> Names() override {
    Session();
    return fFtp.NameList();
  }

  std::optional<int64_t> SizeOf(const String& name) override { return Session().SizeOf(name); }

  TFetched Fetch(const String& name, int64_t limit) override { return Session().Fetch(name, limit); }

  // The budget goes through whole: the size the server reported confirms a secure transfer.
  TFetched FetchProgram(const String& name, TTransferBudget& budget) override {
    if (budget.Reported() < 0) budget.Report(SizeOf(name).value_or(-1));
    return Session().FetchProgram(name, budget);
  }

  void Upload(const String& name, const std::vector<uint8_t>& bytes) override {
    fFtp.Store(name, bytes.data(), bytes.size());
  }

  void Rename(const String& from, const String& to, bool deleteFirst) override {
    try {
      fFtp.Rename(from, to);
    } catch (const EIdReplyRFCError&) {
      if (!deleteFirst || !SizeOf(to)) throw;
      // This server keeps an existing name: it goes first, and updaters may be refused until
      // the rename below is done.
      fFtp.Delete(to);
      fFtp.Rename(from, to);
    }
  }

  void Remove(const String& name) override { fFtp.Delete(name); }

 private:
  // What the server's answers mean is the release core's; a session that a failed transfer put
  // out of step is opened anew, so that one bad file does not spoil the files after it.
  TFtpReleaseSource& Session() {
    if (fSource->OutOfStep()) {
      fFtp.Disconnect();
      Open();
    }
    return *fSource;
  }

  TFtpAddress fAddress;
  std::string fPassword;
  TFtpPublishClient fFtp;
  std::optional<TFtpReleaseSource> fSource;  // the session Open made
};

}  // namespace

std::unique_ptr<TReleaseStore> OpenFtpStore(const TFtpAddress& address, const std::string& password,
                                            const std::optional<TTlsTrust>& tls) {
  auto store = std::make_unique<TFtpStore>(address, password, tls);
  store->Open();
  return store;
}
