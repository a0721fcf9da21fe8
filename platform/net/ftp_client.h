// The FTP client, standing in for Indy's TIdFTP: connect with automatic login, binary type,
// passive retrieval of one file into a stream, size query, abort, disconnect, and the work
// events with their per-direction nesting. Every step sends one command and checks its reply
// against the step's accepted set. Every wait for the server, the connects included, has a named
// limit of ours and is waited in slices that run OnIdle.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/net/ftp_reply.h"
#include "platform/net/connection.h"
#include "platform/rtl/streams.h"

enum TWorkMode { wmRead, wmWrite };
enum TIdFTPTransferType { ftASCII, ftBinary };

// A secure data connection that ended without close_notify before the whole of what was asked
// for had come: anyone on the path may have ended it.
class ETransferCut : public EIdException {
 public:
  using EIdException::EIdException;
};

using TWorkBeginEvent = std::function<void(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCountMax)>;
using TWorkEvent = std::function<void(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TObject* ASender, TWorkMode AWorkMode)>;
// A line of the control connection: "> " and a command sent, or "< " and a reply line received.
using TFtpTraceEvent = std::function<void(const std::string& line)>;

// How long each wait of a session may take, and the slowest transfer it accepts.
struct TFtpTimeLimits {
  int ConnectTimeoutMs = TSocket::kConnectTimeoutMs;  // for each connection's connect
  int ReadTimeoutMs = 60000;      // for a whole reply, from when it is awaited
  int DataReadTimeoutMs = 60000;  // how long a data connection may stay silent
  int WriteTimeoutMs = 60000;     // how long a send may wait for room
  // A transfer must bring at least MinBytesPerWindow in every RateWindowMs, or it ends: a
  // server that sends a byte now and then, each within the silence limit, would otherwise hold
  // the updater for as long as it likes. 4 KiB/s is an eighth of what a slow but real link of a
  // few hundred kbit/s brings (300 kbit/s is 37 KiB/s), so such a link still completes.
  int RateWindowMs = 60000;
  int64_t MinBytesPerWindow = int64_t{4096} * 60;
  // At most this long between two runs of OnIdle while the client works: within a frame.
  int IdleSliceMs = 8;
};

class TIdFTP : public TObject {
 public:
  static constexpr int kQuitReplyTimeoutMs = 100;
  // After ABOR, how long the second of the server's two answers is waited for; not all send it.
  static constexpr int kAbortSecondReplyTimeoutMs = 2000;
  static constexpr size_t kBlockSize = 32768;  // the most the data connection gives per work event
  // The most one read of the data connection takes, within the room the buffer already has;
  // what it brings is then taken block by block. Fewer, larger reads cost far less.
  static constexpr size_t kReadAheadSize = size_t{1} << 20;

  TIdFTP() = default;
  ~TIdFTP() override;

  String Host;
  uint16_t Port = 21;
  String Username;
  String Password;
  TIdFTPTransferType TransferType = ftASCII;
  bool Passive = false;
  int ConnectTimeoutMs = TFtpTimeLimits().ConnectTimeoutMs;
  int ReadTimeoutMs = TFtpTimeLimits().ReadTimeoutMs;
  int DataReadTimeoutMs = TFtpTimeLimits().DataReadTimeoutMs;
  int WriteTimeoutMs = TFtpTimeLimits().WriteTimeoutMs;
  int RateWindowMs = TFtpTimeLimits().RateWindowMs;
  int64_t MinBytesPerWindow = TFtpTimeLimits().MinBytesPerWindow;
  int IdleSliceMs = TFtpTimeLimits().IdleSliceMs;
  // The most a retrieval takes in; a file that sends more stops it with EIdException. -1: no limit.
  int64_t MaxRetrieveSize = -1;
  // The size the file is expected to have, -1 unknown. Within MaxRetrieveSize, the destination
  // is given room for it (and the one byte that tells a longer file) at once, so that a large
  // download is never moved; room that cannot be had fails the retrieval.
  int64_t ExpectedSize = -1;
  // The size the file is known to have (a signature states it, or the server reported it over
  // the secure control connection), -1 unknown. A secure data connection that ends without
  // close_notify was cut, unless exactly this many bytes came.
  int64_t ConfirmedSize = -1;
  // When set, the session is explicit FTPS (AUTH TLS, PBSZ 0, PROT P): once greeted, nothing is
  // sent before the server has proved itself for Host with a certificate of these CAs, and every
  // data connection is secured too (resuming the control connection's session). A server that
  // refuses AUTH TLS ends the session; there is no way back to plain. Nothing the server sent
  // before the handshake is read after it, and a host that a certificate cannot be checked
  // against (see TlsHostProblem) ends the session before it is connected.
  std::optional<TTlsTrust> Tls;

  void SetTimeLimits(const TFtpTimeLimits& limits) {
    ConnectTimeoutMs = limits.ConnectTimeoutMs;
    ReadTimeoutMs = limits.ReadTimeoutMs;
    DataReadTimeoutMs = limits.DataReadTimeoutMs;
    WriteTimeoutMs = limits.WriteTimeoutMs;
    RateWindowMs = limits.RateWindowMs;
    MinBytesPerWindow = limits.MinBytesPerWindow;
    IdleSliceMs = limits.IdleSliceMs;
  }

  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;
  // Called while the client works, whenever IdleSliceMs have passed since it or a work handler
  // last ran: in every wait for a reply or for data, however the time goes (a silent server, or
  // many quick exchanges), so that a window pumped from it answers within a frame. The time limits
  // run on as they would. An Abort it calls during a reply only marks the client aborted.
  std::function<void()> OnIdle;
  // Each command and reply line, for a log. The password is never in it: "PASS ****".
  TFtpTraceEvent OnTrace;
  // The control connection is secure: what the server proved, for a log.
  std::function<void(const TTlsPeer& peer)> OnSecured;

  // Connects and logs in, then sets the transfer type. An empty host or a port of 0 fails
  // before anything is sent.
  void Connect();
  bool Connected() const { return fControl.Connected(); }
  // What the server proved on the control connection; empty in a plain session.
  TTlsPeer TlsPeer() const;
  void ChangeDir(const String& directory);
  // Appends the file to dest, each block read straight into its memory; resume is honoured
  // by starting at dest's size. Stops with EIdException once more than MaxRetrieveSize came.
  // A 450 to RETR ends it without a failure and without the file: LastReplyCode tells.
  void Retrieve(const String& fileName, TMemoryStream& dest, bool resume);
  // The code of the last reply received (0 before any).
  int LastReplyCode() const { return fLastReplyCode; }
  // The size a 213 reply gives, or -1; fails only when the connection does.
  int64_t Size(const String& fileName);
  // Stops a retrieval: ABOR, and the data connection closed. Before a data connection exists
  // it is remembered, so that the retrieval does not go on to fetch the file.
  void Abort();
  // An abort was asked for in this session.
  bool Aborted() const { return fAborted; }
  // QUIT when connected, its reply awaited briefly and ignored. Never fails.
  void Disconnect();

  void BeginWork(TWorkMode mode, int64_t countMax = 0);
  void EndWork(TWorkMode mode);
  void DoWork(TWorkMode mode, int64_t count);

 protected:
  // The steps a session is made of, for clients that add commands of their own (the release
  // tool's uploads); this client itself only reads.
  void SendCmd(const std::string& verb, const String& argument = String());
  TFtpReply GetReply(int timeoutMs);
  TFtpReply Expect(std::initializer_list<int> accepted);
  // PASV and the data connection; false when an abort came first.
  bool OpenDataConnection();
  // After the server's 1xx to a transfer's command: the data connection's TLS, in a secure session.
  void BeginTransfer();
  // Reads the data connection until it ends, within MaxRetrieveSize. A secure one that ends
  // without close_notify fails with ETransferCut, unless wholeSize (-1: none) bytes came.
  void ReceiveInto(TMemoryStream& dest, int64_t wholeSize = -1);
  TConnection& DataConnection() { return fData; }

 private:
  // False when the server answered 450; restAt: where the transfer starts in the file.
  bool RequestFile(const String& fileName, TMemoryStream& dest, bool resume, int64_t& restAt);
  void ReadAbortAnswer();
  // How long a wait may last before OnIdle is due, at most limitMs; OnIdle runs first when due.
  int WaitBeforeIdle(int limitMs, bool waitingForReply);
  void Pumped() { fLastPumped = std::chrono::steady_clock::now(); }

  void SecureControlConnection();
  // The waits of a connect or a TLS handshake, in slices that pump the window; an Abort in them
  // only marks.
  TSliceWait PumpedSlices();

  TConnection fControl;
  TConnection fData;
  TFtpReplyParser fReplies;
  bool fAborted = false;
  bool fWaitingForReply = false;  // in OnIdle, during a wait for a reply
  std::chrono::steady_clock::time_point fLastPumped;  // OnIdle or a work handler last ran
  int fLastReplyCode = 0;

  struct TWorkState {
    int level = 0;
    int64_t max = 0;
    int64_t count = 0;
  };
  TWorkState fWork[2];
};

// The client's work in one direction, begun here and ended when the span goes, on every path. A
// work-begin handler that fails leaves the span unmade, so no work end follows it.
class TWorkSpan {
 public:
  TWorkSpan(TIdFTP& ftp, TWorkMode mode, int64_t countMax = 0) : fFtp(ftp), fMode(mode) { ftp.BeginWork(mode, countMax); }
  ~TWorkSpan() noexcept(false) { fFtp.EndWork(fMode); }  // a work-end handler's failure goes on up
  TWorkSpan(const TWorkSpan&) = delete;
  TWorkSpan& operator=(const TWorkSpan&) = delete;

 private:
  TIdFTP& fFtp;
  TWorkMode fMode;
};
