#include "tools/release/FtpPublishClient.h"
#include "tools/release/StoreBackends.h"
#include "tools/tool_main.h"
#include "updater/UnitReleaseCheck.h"

namespace {

class TFtpStore : public TReleaseStore {
 public:
  explicit TFtpStore(TFtpAddress address) : fAddress(std::move(address)) {}
  ~TFtpStore() override { fFtp.Disconnect(); }

  void Open(const std::string& password) {
    fFtp.Host = Utf8ToString(fAddress.Host);
    fFtp.Port = fAddress.Port;
    fFtp.Username = Utf8ToString(fAddress.User);
    fFtp.Password = Utf8ToString(password);
    fFtp.TransferType = ftBinary;
    fFtp.Passive = true;
    try {
      fFtp.Connect();
    } catch (const std::exception& e) {
      throw EToolFailure{"could not log in to " + fAddress.Text() + ": " + e.what()};
    }
    try {
      fFtp.ChangeDir(Utf8ToString(fAddress.Folder));
    } catch (const std::exception& e) {
      throw EToolFailure{"the server has no folder " + fAddress.Folder + ": " + e.what()};
    }
  }

  std::string Where(const String& name) const override { return fAddress.Text() + StringToUtf8(name); }

  std::vector<String> Names() override { return fFtp.NameList(); }

  std::optional<int64_t> SizeOf(const String& name) override {
    const int64_t size = fFtp.Size(name);
    if (size >= 0) return size;
    if (fFtp.LastReplyCode() == 550) return std::nullopt;
    // A server without SIZE: the file itself says.
    const std::unique_ptr<TMemoryStream> bytes = Fetch(name, MaxProgramSize);
    if (!bytes) return std::nullopt;
    return bytes->Size();
  }

  std::unique_ptr<TMemoryStream> Fetch(const String& name, int64_t limit) override {
    auto bytes = std::make_unique<TMemoryStream>();
    fFtp.MaxRetrieveSize = limit;
    try {
      fFtp.Retrieve(name, *bytes, false);
    } catch (const EIdReplyRFCError& e) {
      if (e.ErrorCode() == 550) return nullptr;
      throw;
    }
    if (fFtp.LastReplyCode() == 450) return nullptr;
    bytes->SetPosition(0);
    return bytes;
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
  TFtpAddress fAddress;
  TFtpPublishClient fFtp;
};

}  // namespace

std::unique_ptr<TReleaseStore> OpenFtpStore(const TFtpAddress& address, const std::string& password) {
  auto store = std::make_unique<TFtpStore>(address);
  store->Open(password);
  return store;
}
