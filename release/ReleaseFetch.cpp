/*
 * Fetches release files over an FTP client, turning each server answer into one of four fetch
 * states. Fetch and FetchProgram both run through Transfer. Fetch is the unshown path used for
 * signature files; FetchProgram is the shown path that raises the work events set by ShowWork. A
 * transfer that throws part-way marks the session out of step, after which every request answers
 * broken until Reopen swaps in a new client. FetchSignatureFile maps a fetch onto the signature
 * file's own states.
 */
#include "release/ReleaseFetch.h"

#include <optional>

#include "release/ReleaseFiles.h"
#include "release/ReleasePolicy.h"
#include "signing/ReleaseSignature.h"

namespace {

constexpr int kFileNotAvailable = 550;
constexpr int kFileBusy = 450;

}  // namespace

std::optional<int64_t> TFtpReleaseSource::SizeOf(const String& name) {
  // An out-of-step session cannot ask anything, so it answers as if there were no such file.
  if (fOutOfStep) return std::nullopt;
  const int64_t size = fFtp->Size(name);
  if (size >= 0) return size;
  // Reply 550 is the one answer taken as "no such file"; any other SIZE failure falls through to
  // fetching the file.
  if (fFtp->LastReplyCode() == kFileNotAvailable) return std::nullopt;
  // A server without SIZE: the file itself says, up to one byte past the largest file asked of it.
  const TFetched file = Fetch(name, fLargestFile);
  if (file.State != TFetchState::fsReceived && file.State != TFetchState::fsTooLarge) return std::nullopt;
  // A too-large answer comes from Transfer's exception path, which leaves the session out of step,
  // so the caller must Reopen before asking more.
  return file.Bytes->Size();
}

TFetched TReleaseSource::FetchProgram(const String& name, TTransferBudget& budget) {
  // The size is asked only when no watcher reported one, and -1 is reported when SizeOf has none.
  if (budget.Reported() < 0) budget.Report(SizeOf(name).value_or(-1));
  return Fetch(name, budget.Limit());
}

// The first client is opened here, so a failing opener fails the constructor. fFtp points into
// fOwned.
TFtpReleaseSource::TFtpReleaseSource(TOpener open, std::string address, int64_t largestFile)
    : fOpen(std::move(open)), fOwned(fOpen()), fFtp(fOwned.get()), fAddress(std::move(address)),
      fLargestFile(largestFile) {}

TFtpReleaseSource::~TFtpReleaseSource() {
  // A client borrowed through the other constructor has no fOwned and is left to its owner.
  if (fOwned) fOwned->Disconnect();
}

void TFtpReleaseSource::Reopen() {
  // A source built over a borrowed client has no opener and cannot reopen.
  if (!fOpen) throw EIdException(u"The session cannot be opened anew");
  fOwned->Disconnect();
  fRetired.push_back(std::move(fOwned));
  fOwned = fOpen();
  fFtp = fOwned.get();
  fOutOfStep = false;
}

// The handlers are only stored here. Transfer puts them on the client for each transfer, so a
// client made by Reopen gets them too.
void TFtpReleaseSource::ShowWork(TWorkBeginEvent begin, TWorkEndEvent end, TWorkEvent work, std::function<void()> idle) {
  fOnWorkBegin = std::move(begin);
  fOnWorkEnd = std::move(end);
  fOnWork = std::move(work);
  fOnIdle = std::move(idle);
}

TFetched TFtpReleaseSource::Fetch(const String& name, int64_t limit) {
  TTransferBudget budget(limit);
  return Transfer(name, budget, false);
}

TFetched TFtpReleaseSource::FetchProgram(const String& name, TTransferBudget& budget) {
  return Transfer(name, budget, true);
}

TFetched TFtpReleaseSource::Transfer(const String& name, TTransferBudget& budget, bool shown) {
  TFetched fetched;
  // State stays at its default, fsBroken.
  if (fOutOfStep) {
    fetched.Reason = "the session ended after a file larger than its limit";
    return fetched;
  }
  fetched.Bytes = std::make_unique<TMemoryStream>();
  // A program's bytes never move as they arrive: the window would wait for each copy.
  if (!shown || !fetched.Bytes->ReserveAddressSpace(TReleasePolicy::RoomFor(budget.Limit())))
    fetched.Bytes->LimitGrowth(TReleasePolicy::RoomFor(budget.Limit()));
  // Clearing the handlers keeps unshown fetches, such as signature files, from raising work
  // events.
  fFtp->OnWorkBegin = shown ? fOnWorkBegin : nullptr;
  fFtp->OnWorkEnd = shown ? fOnWorkEnd : nullptr;
  fFtp->OnWork = shown ? fOnWork : nullptr;
  fFtp->OnIdle = fOnIdle;  // every wait, shown or not, leaves the window answering
  budget.Apply(*fFtp);
  bool retrieved = false;
  {
    // A work-begin handler that fails leaves the work open, and its error leaves the session.
    std::optional<TWorkSpan> work;
    if (shown) work.emplace(*fFtp, wmRead);
    // The work-begin handler may have reported a size, so the budget is applied again. The limit
    // read next then reflects the report.
    if (budget.Reported() >= 0) budget.Apply(*fFtp);
    const int64_t limit = budget.Limit();
    try {
      fFtp->Retrieve(name, *fetched.Bytes, shown);
      retrieved = true;
    } catch (const EIdReplyRFCError& e) {
      // The server answered, so the connection stays in step.
      fetched.State = e.ErrorCode() == kFileNotAvailable ? TFetchState::fsMissing : TFetchState::fsBroken;
      fetched.Reason = e.what();
    } catch (const std::exception& e) {
      // Bytes past the limit mean the growth cap cut the transfer short.
      fetched.State = fetched.Bytes->Size() > limit ? TFetchState::fsTooLarge : TFetchState::fsBroken;
      fetched.Reason = e.what();
      // The transfer was cut short: the server's answer to it is still to come.
      fOutOfStep = true;
    }
  }  // the read work ends here, on every path, before what came is judged
  if (!retrieved) return fetched;
  if (fFtp->Aborted()) {
    fetched.Reason = "the transfer was aborted";
    return fetched;
  }
  // A 450 can arrive without an exception, so it is checked after a retrieve that otherwise
  // succeeded.
  if (fFtp->LastReplyCode() == kFileBusy) {
    fetched.State = TFetchState::fsBroken;
    fetched.Reason = "the server answered 450: the file is busy, and the transfer did not finish";
    return fetched;
  }
  fetched.State = TFetchState::fsReceived;
  // Rewound so that readers start from the first byte.
  fetched.Bytes->SetPosition(0);
  return fetched;
}

// Called again whenever the budget changes before a retrieve, so the client sees its current
// values.
void TTransferBudget::Apply(TIdFTP& ftp) const {
  ftp.MaxRetrieveSize = Limit();
  ftp.ExpectedSize = Room();
  ftp.ConfirmedSize = Confirmed();
}

void ChangeToReleaseFolder(TIdFTP& ftp, const String& folder) {
  try {
    ftp.ChangeDir(folder);
  } catch (const EIdReplyRFCError& e) {
    throw EReleaseFolderRefused(Utf8ToString(e.what()));
  }
}

TSignatureFile FetchSignatureFile(TReleaseSource& source, const String& releaseFileName) {
  TSignatureFile signature;
  // ConnectionFailed is never set here, only the fetch state, the reason and the text.
  const TFetched file = source.Fetch(SignatureFileName(releaseFileName), static_cast<int64_t>(MaxSignatureFileSize));
  switch (file.State) {
    case TFetchState::fsMissing: signature.State = TSignatureFile::sfMissing; break;
    case TFetchState::fsTooLarge: signature.State = TSignatureFile::sfTooLarge; break;
    case TFetchState::fsBroken:
      signature.State = TSignatureFile::sfNotFetched;
      signature.Reason = file.Reason;
      break;
    case TFetchState::fsReceived:
      signature.State = TSignatureFile::sfReceived;
      signature.Text.assign(reinterpret_cast<const char*>(file.Bytes->Memory()), static_cast<size_t>(file.Bytes->Size()));
      break;
  }
  return signature;
}
