#include "platform/net/ftp_client.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/net/tls_names.h"

namespace {

[[noreturn]] void Refused(const TFtpReply& reply) {
  throw EIdReplyRFCError(reply.Code, Utf8ToString(reply.Lines.empty() ? std::string() : reply.Lines.back()));
}

bool OneOf(int code, std::initializer_list<int> accepted) {
  return std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

using TClock = std::chrono::steady_clock;

int MillisecondsFrom(TClock::time_point now, TClock::time_point until) {
  return static_cast<int>(std::max<int64_t>(
      1, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()));
}

// The two limits of a transfer: no silence longer than the silence limit, and no window of
// windowMs that brings fewer than minBytes. A read waits no longer than both allow.
class TTransferLimits {
 public:
  TTransferLimits(int silenceMs, int windowMs, int64_t minBytes)
      : fSilence(std::chrono::milliseconds(silenceMs)), fWindow(std::chrono::milliseconds(windowMs)),
        fMinBytes(minBytes), fLastArrival(TClock::now()), fWindowStart(fLastArrival) {}

  int NextWaitMs() const {
    return MillisecondsFrom(TClock::now(), std::min(fLastArrival + fSilence, fWindowStart + fWindow));
  }

  // After a read: what it brought (0 when it waited in vain). Raises when the silence limit, or
  // a window below the floor, has passed.
  void Arrived(size_t bytes) {
    const TClock::time_point now = TClock::now();
    if (bytes > 0) {
      fLastArrival = now;
      fInWindow += static_cast<int64_t>(bytes);
    } else if (now >= fLastArrival + fSilence) {
      throw ESocketTimeout(u"Read timed out");
    }
    if (now < fWindowStart + fWindow) return;
    if (fInWindow < fMinBytes) throw EIdException(u"The transfer is slower than the slowest accepted");
    fWindowStart = now;
    fInWindow = 0;
  }

 private:
  TClock::duration fSilence, fWindow;
  int64_t fMinBytes;
  TClock::time_point fLastArrival, fWindowStart;
  int64_t fInWindow = 0;
};

// Marks the client as waiting for a reply, or not, while its idle handler runs.
class TReplyWait {
 public:
  TReplyWait(bool& waiting, bool now) : fWaiting(waiting), fBefore(waiting) { fWaiting = now; }
  ~TReplyWait() { fWaiting = fBefore; }
  TReplyWait(const TReplyWait&) = delete;
  TReplyWait& operator=(const TReplyWait&) = delete;

 private:
  bool& fWaiting;
  bool fBefore;
};

}  // namespace

TIdFTP::~TIdFTP() {
  fData.Close();
  fControl.Close();
}

void TIdFTP::BeginWork(TWorkMode mode, int64_t countMax) {
  TWorkState& work = fWork[mode];
  if (++work.level != 1) return;
  work.max = countMax;
  work.count = 0;
  if (OnWorkBegin) OnWorkBegin(this, mode, countMax);
  Pumped();
}

void TIdFTP::EndWork(TWorkMode mode) {
  TWorkState& work = fWork[mode];
  if (work.level == 0) return;
  if (--work.level == 0 && OnWorkEnd) {
    OnWorkEnd(this, mode);
    Pumped();
  }
}

void TIdFTP::DoWork(TWorkMode mode, int64_t count) {
  TWorkState& work = fWork[mode];
  if (work.level == 0) return;
  work.count += count;
  if (OnWork) {
    OnWork(this, mode, work.count);
    Pumped();
  }
}

int TIdFTP::WaitBeforeIdle(int limitMs, bool waitingForReply) {
  if (!OnIdle) return limitMs;
  using namespace std::chrono;
  auto sinceMs = duration_cast<milliseconds>(steady_clock::now() - fLastPumped).count();
  if (sinceMs >= IdleSliceMs) {
    const TReplyWait waiting(fWaitingForReply, waitingForReply);
    OnIdle();
    Pumped();
    sinceMs = 0;
  }
  return static_cast<int>(std::min<int64_t>(limitMs, std::max<int64_t>(1, IdleSliceMs - sinceMs)));
}

void TIdFTP::SendCmd(const std::string& verb, const String& argument) {
  const std::string text = StringToUtf8(argument);
  // A line break in an argument would smuggle in a command of its own.
  if (text.find_first_of("\r\n") != std::string::npos) throw EIdException(u"Line break in an FTP command argument");
  const std::string line = text.empty() ? verb : verb + " " + text;
  if (OnTrace) OnTrace("> " + (verb == "PASS" ? verb + " ****" : line));
  fControl.SetWriteTimeout(WriteTimeoutMs);
  fControl.Write(line + "\r\n");
}

TFtpReply TIdFTP::GetReply(int timeoutMs) {
  std::vector<char> buffer(4096);
  // The limit holds for the whole reply, however slowly its bytes trickle in.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (auto reply = fReplies.Next()) {
      if (OnTrace)
        for (const std::string& line : reply->Lines) OnTrace("< " + line);
      if (reply->Code == 421) fControl.Close();  // the server is going away: no QUIT
      // Each line read counts as a block taken from input; raised once the reply is whole,
      // so that a handler that uses the connection finds it between replies.
      for (const std::string& line : reply->Lines) DoWork(wmRead, static_cast<int64_t>(line.size() + 2));
      fLastReplyCode = reply->Code;
      if (reply->Code == 421) Refused(*reply);
      return std::move(*reply);
    }
    if (!fControl.Connected()) throw ESocketError(u"Connection closed");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw ESocketTimeout(u"Read timed out");
    // A window that waits with the client still answers, as it does during a transfer.
    const int wait = WaitBeforeIdle(static_cast<int>(left.count()), true);
    if (!fControl.Connected()) throw ESocketError(u"Connection closed");
    size_t got = 0;
    try {
      got = fControl.Read(buffer.data(), buffer.size(), wait);
    } catch (const ESocketTimeout&) {
      if (wait >= left.count()) throw;
      continue;
    }
    if (got == 0) {
      fControl.Close();
      throw ESocketError(u"Connection closed gracefully");
    }
    fReplies.Feed(buffer.data(), got);
  }
}

TFtpReply TIdFTP::Expect(std::initializer_list<int> accepted) {
  TFtpReply reply = GetReply(ReadTimeoutMs);
  if (!OneOf(reply.Code, accepted)) Refused(reply);
  return reply;
}

void TIdFTP::Connect() {
  if (Host.empty() || Port == 0) throw EIdException(u"A host and a port are needed to connect");
  fAborted = false;
  fReplies = TFtpReplyParser();
  if (Tls) {
    const std::string problem = TlsHostProblem(StringToUtf8(Host));
    if (!problem.empty()) throw ETlsError(Utf8ToString("TLS: " + problem + ", so no certificate can be checked against it"));
  }
  fControl.Connect(StringToUtf8(Host), Port, PumpedSlices(), ConnectTimeoutMs);
  TFtpReply greeting = GetReply(ReadTimeoutMs);
  if (greeting.Code >= 100 && greeting.Code < 200) greeting = GetReply(ReadTimeoutMs);
  if (greeting.Code != 220) Refused(greeting);
  if (Tls) SecureControlConnection();

  SendCmd("USER", Username);
  const TFtpReply user = Expect({230, 232, 331});
  if (user.Code == 331) {
    SendCmd("PASS", Password);
    const TFtpReply pass = Expect({230, 332});
    if (pass.Code == 332) Refused(pass);  // an account is wanted; none is configured
  }
  if (Tls) {
    // RFC 4217: no buffering of its own for TLS, and data connections protected.
    SendCmd("PBSZ", u"0");
    Expect({200});
    SendCmd("PROT", u"P");
    Expect({200});
  }
  SendCmd("TYPE", TransferType == ftBinary ? u"I" : u"A");
  Expect({200});
}

void TIdFTP::SecureControlConnection() {
  SendCmd("AUTH", u"TLS");
  Expect({234});
  // What came after the 234 came before the server proved itself, from whoever is on the path:
  // read after the handshake, it would pass for the server's replies.
  if (fReplies.HoldsBytes()) {
    fReplies = TFtpReplyParser();  // not even the QUIT that follows reads them
    throw ETlsError(u"TLS: more came after the server's 234 to AUTH TLS, before the handshake");
  }
  fControl.StartTls(*Tls, StringToUtf8(Host), nullptr, ReadTimeoutMs, PumpedSlices());
  if (OnSecured) OnSecured(TlsPeer());
}

TSliceWait TIdFTP::PumpedSlices() {
  return [this](int limitMs) { return WaitBeforeIdle(limitMs, true); };
}

TTlsPeer TIdFTP::TlsPeer() const { return fControl.Tls() ? fControl.Tls()->Peer() : TTlsPeer(); }

void TIdFTP::BeginTransfer() {
  if (!fControl.Secure() || !fData.Connected()) return;
  try {
    fData.StartTls(*Tls, StringToUtf8(Host), &fControl, DataReadTimeoutMs, PumpedSlices());
  } catch (const ESocketError&) {
    fData.Close();
    if (!fAborted) throw;  // an Abort in the handshake closed the connection: the transfer ends as aborted
  }
}

void TIdFTP::ChangeDir(const String& directory) {
  SendCmd("CWD", directory);
  Expect({200, 250, 257});
}

int64_t TIdFTP::Size(const String& fileName) {
  SendCmd("SIZE", fileName);
  const TFtpReply reply = GetReply(ReadTimeoutMs);
  if (reply.Code != 213) return -1;
  return ParseSizeReply(reply.Text()).value_or(-1);
}

void TIdFTP::Retrieve(const String& fileName, TMemoryStream& dest, bool resume) {
  const TWorkSpan work(*this, wmRead);

  if (fAborted || !OpenDataConnection()) return;
  dest.Seek(0, TSeekOrigin::soEnd);
  int64_t restAt = 0;
  if (!RequestFile(fileName, dest, resume, restAt)) return;
  ReceiveInto(dest, ConfirmedSize >= restAt ? ConfirmedSize - restAt : -1);
  fData.Close();
  if (fAborted) {
    ReadAbortAnswer();
    return;
  }
  Expect({226, 225, 250});
}

// PASV, and the data connection to the control connection's peer: the announced address is
// not trusted, only its port.
bool TIdFTP::OpenDataConnection() {
  SendCmd("PASV");
  const TFtpReply pasv = Expect({227});
  const auto address = ParsePassiveReply(pasv.Text());
  if (!address) Refused(pasv);
  if (fAborted) return false;
  fData.Connect(fControl.PeerAddress(), address->Port, PumpedSlices(), ConnectTimeoutMs);
  fData.SetWriteTimeout(WriteTimeoutMs);
  if (!fAborted) return true;
  fData.Close();  // an Abort during the connect: no transfer is begun
  return false;
}

// REST when resuming, then RETR. False when the server answers 450: the file is not sent, and
// the retrieval ends without a failure.
bool TIdFTP::RequestFile(const String& fileName, TMemoryStream& dest, bool resume, int64_t& restAt) {
  if (resume && dest.Size() > 0) {
    SendCmd("REST", IntToStr(dest.Size()));
    Expect({350});
    restAt = dest.Size();
  }
  if (ExpectedSize >= 0 && (MaxRetrieveSize < 0 || ExpectedSize <= MaxRetrieveSize))
    dest.Reserve(static_cast<size_t>(dest.Size() + ExpectedSize + 1));
  SendCmd("RETR", fileName);
  const TFtpReply retr = GetReply(ReadTimeoutMs);
  if (retr.Code == 450) {
    fData.Close();
    return false;
  }
  if (!OneOf(retr.Code, {125, 150, 154})) {
    fData.Close();
    Refused(retr);
  }
  BeginTransfer();
  return true;
}

// Reads the data connection until it ends, straight into dest's memory: up to kReadAheadSize a
// read, taken a block at a time with one work event each. A block's work may abort, closing the
// data connection: what arrived after that block is not taken.
void TIdFTP::ReceiveInto(TMemoryStream& dest, int64_t wholeSize) {
  const int64_t start = dest.Size();
  TTransferLimits limits(DataReadTimeoutMs, RateWindowMs, MinBytesPerWindow);
  while (fData.Connected()) {
    // Within the room the buffer has, so that it is not moved while room is left.
    const size_t room = dest.Capacity() - static_cast<size_t>(dest.Size());
    size_t step = room > 0 ? std::min(room, kReadAheadSize) : kBlockSize;
    // One byte past the limit is enough to tell that the file is too large.
    if (MaxRetrieveSize >= 0)
      step = static_cast<size_t>(std::min<int64_t>(step, MaxRetrieveSize + 1 - (dest.Size() - start)));
    size_t got = 0;
    // OnIdle may abort, closing the data connection.
    const int wait = WaitBeforeIdle(limits.NextWaitMs(), false);
    if (!fData.Connected()) break;
    try {
      got = fData.Read(dest.BeginWriteInPlace(step), step, wait);
    } catch (const ESocketTimeout&) {
      limits.Arrived(0);  // the silence limit, or a window's end
      continue;
    }
    if (got == 0) {
      // A FIN ends TCP for anyone on the path; only close_notify ends TLS for the server.
      const int64_t received = dest.Size() - start;
      if (fData.CutShort() && received != wholeSize)
        throw ETransferCut(Utf8ToString("TLS: the data connection ended without close_notify after " +
                                        std::to_string(received) + " bytes: the transfer was cut"));
      break;
    }
    limits.Arrived(got);
    if (MaxRetrieveSize >= 0 && dest.Size() - start + static_cast<int64_t>(got) > MaxRetrieveSize) {
      dest.EndWriteInPlace(got);
      fData.Close();
      throw EIdException(u"The file is larger than expected");
    }
    for (size_t taken = 0; taken < got && (taken == 0 || fData.Connected());) {
      const size_t block = std::min(kBlockSize, got - taken);
      dest.EndWriteInPlace(block);
      taken += block;
      DoWork(wmRead, static_cast<int64_t>(block));
    }
  }
}

// After ABOR during a transfer a server answers for the transfer (426, or 226 when it had
// ended) and for the ABOR itself (226 or 225); the second answer is not always sent.
void TIdFTP::ReadAbortAnswer() {
  TFtpReply first = GetReply(ReadTimeoutMs);
  if (first.Code >= 400 && first.Code < 500) {
    try {
      first = GetReply(kAbortSecondReplyTimeoutMs);
    } catch (const ESocketTimeout&) {
      return;
    }
  }
  if (!OneOf(first.Code, {225, 226, 426})) Refused(first);
}

void TIdFTP::Abort() {
  const bool transferring = fData.Connected();
  fAborted = true;
  // Asked from a window pumped while a reply is awaited: the exchange under way ends as it
  // would, and the client does nothing more (a transfer it was about to start is not begun).
  if (fWaitingForReply) {
    fData.Close();
    return;
  }
  try {
    if (fControl.Connected()) SendCmd("ABOR");
  } catch (...) {
    fData.Close();  // the transfer stops even when the server cannot be told
    throw;
  }
  if (transferring) {
    fData.Close();
  } else if (fControl.Connected()) {
    GetReply(ReadTimeoutMs);
  }
}

void TIdFTP::Disconnect() {
  fData.Close();
  if (!fControl.Connected()) return;
  try {
    SendCmd("QUIT");
    GetReply(kQuitReplyTimeoutMs);
  } catch (...) {
    // Leaving: what the server says, or fails to say, changes nothing.
  }
  fControl.Close();
}
