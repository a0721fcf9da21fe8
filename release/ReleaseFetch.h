// Fetching a release's files, and what each answer of a server means, in one place for the
// updater's FTP session and the release tool's stores: a file the server does not have is
// missing; one larger than its limit is too large; a transfer that did not finish (a 450 "file
// busy", a cut or stalled connection, any other failure) is broken, never "missing".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/ftp_client.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"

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
};

// A client logged in and changed into the release folder, as a source. A transfer that failed
// leaves the control connection out of step: every later request is broken, and the session
// must be opened anew.
class TFtpReleaseSource : public TReleaseSource {
 public:
  // largestFile bounds what SizeOf fetches from a server that does not answer SIZE.
  TFtpReleaseSource(TIdFTP& ftp, std::string address, int64_t largestFile)
      : fFtp(ftp), fAddress(std::move(address)), fLargestFile(largestFile) {}
  std::string Where(const String& name) const override { return fAddress + StringToUtf8(name); }
  std::optional<int64_t> SizeOf(const String& name) override;
  TFetched Fetch(const String& name, int64_t limit) override;
  bool OutOfStep() const { return fOutOfStep; }

 private:
  TIdFTP& fFtp;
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
};
TSignatureFile FetchSignatureFile(TReleaseSource& source, const String& releaseFileName);
