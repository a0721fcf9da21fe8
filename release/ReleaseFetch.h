// Fetching a release's files, and what each answer of a server means, in one place for the
// updater's FTP session and the release tool's stores: a file the server does not have is
// missing; one larger than its limit is too large; a transfer that did not finish (a 450 "file
// busy", a cut or stalled connection, any other failure) is broken, never "missing".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/ftp_client.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"
#include "release/TransferBudget.h"

enum class TFetchState {
  fsReceived,
  fsMissing,
  fsTooLarge,
  fsBroken,
};

struct TFetched {
  TFetchState State = TFetchState::fsBroken;
  std::unique_ptr<TMemoryStream> Bytes;  // the whole file, at position 0, when received
  std::string Reason;                    // why it is broken
};

// Where releases are fetched from: a folder on an FTP server, or one on the disk.
class TReleaseSource {
 public:
  virtual ~TReleaseSource() = default;
  // Where a file is, for messages: a path, or an ftp:// address without password.
  virtual std::string Where(const String& name) const = 0;
  // The file's size; none when there is no such file.
  virtual std::optional<int64_t> SizeOf(const String& name) = 0;
  // The file, within limit bytes.
  virtual TFetched Fetch(const String& name, int64_t limit) = 0;
  // A program's transfer (a delta, a full file), within budget; the size the source reports
  // limits it too (asked here unless a watcher reported it already). A source that shows its
  // transfers raises their work events around it.
  virtual TFetched FetchProgram(const String& name, TTransferBudget& budget);
  // A failed transfer left the session unable to ask more: Reopen opens it anew.
  virtual bool OutOfStep() const { return false; }
  virtual void Reopen() {}
  // The source was told to stop (the user's abort): nothing more is asked of it.
  virtual bool Stopped() const { return false; }
};

// A client logged in and changed into the release folder, as a source. A transfer that failed
// leaves the control connection out of step: every later request is broken, and the session
// must be opened anew. Its program transfers are shown: the client's read work opens and closes
// around each, and its work-begin handler may report the size through the budget.
class TFtpReleaseSource : public TReleaseSource {
 public:
  // Makes a client logged in and changed into the release folder, or fails.
  using TOpener = std::function<std::unique_ptr<TIdFTP>()>;

  // Over a client its owner opened, and opens anew when it is out of step.
  TFtpReleaseSource(TIdFTP& ftp, std::string address, int64_t largestFile)
      : fFtp(&ftp), fAddress(std::move(address)), fLargestFile(largestFile) {}
  // Over clients that open makes, the first at once; Reopen makes the next.
  TFtpReleaseSource(TOpener open, std::string address, int64_t largestFile);
  ~TFtpReleaseSource() override;

  std::string Where(const String& name) const override { return fAddress + StringToUtf8(name); }
  std::optional<int64_t> SizeOf(const String& name) override;
  TFetched Fetch(const String& name, int64_t limit) override;
  TFetched FetchProgram(const String& name, TTransferBudget& budget) override;
  bool OutOfStep() const override { return fOutOfStep; }
  void Reopen() override;
  bool Stopped() const override { return fFtp->Aborted(); }
  // The work events of the program transfers, and what runs while they wait for data; the
  // signature files raise none.
  void ShowWork(TWorkBeginEvent begin, TWorkEndEvent end, TWorkEvent work, std::function<void()> idle = nullptr);

 private:
  TFetched Transfer(const String& name, TTransferBudget& budget, bool shown);

  TOpener fOpen;
  std::unique_ptr<TIdFTP> fOwned;
  // A client given up for a new session stays, disconnected, until the source goes: a watcher
  // that still knows it may ask it to abort.
  std::vector<std::unique_ptr<TIdFTP>> fRetired;
  TWorkBeginEvent fOnWorkBegin;
  TWorkEndEvent fOnWorkEnd;
  TWorkEvent fOnWork;
  std::function<void()> fOnIdle;
  TIdFTP* fFtp;
  std::string fAddress;
  int64_t fLargestFile;
  bool fOutOfStep = false;
};

// Raised when the server refuses to change into the release folder: it is missing, or the
// account may not enter it. The vendor's to mend.
class EReleaseFolderRefused : public Exception {
 public:
  using Exception::Exception;
};
// CWD into folder; EReleaseFolderRefused, with the server's reply as its message, when it is refused.
void ChangeToReleaseFolder(TIdFTP& ftp, const String& folder);

// The signature file beside a release file, as it was fetched.
struct TSignatureFile {
  enum TState {
    sfNotFetched,  // the transfer did not finish: a broken download
    sfMissing,     // the server has no such file
    sfTooLarge,    // more than MaxSignatureFileSize
    sfReceived,
  };
  TState State = sfNotFetched;
  std::string Text;
  std::string Reason;  // why it was not fetched
  bool ConnectionFailed = false;  // not fetched, as no session could be opened
};
TSignatureFile FetchSignatureFile(TReleaseSource& source, const String& releaseFileName);
