// DownloadFromFtp against the scripted FTP server: the commands sent and their order, the work
// events, and what the stream holds when a step is refused, the transfer breaks off or stalls,
// or an abort comes from inside a work event.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "tests/support/ftp_settings.h"
#include "tests/support/scripted_ftp_server.h"
#include "updater/UnitMain.h"

namespace {

struct WorkEvent {
  std::string kind;  // "begin", "work", "end"
  TWorkMode mode;
  int64_t value;
};

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

class DownloadFromFtp : public ::testing::Test {
 protected:
  void SetUp() override {
    ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(u"test key");
    settings.Ftp.DataReadTimeoutMs = 2000;
  }
  void TearDown() override {
    fServer.reset();
    ZKCryptorEngine.reset();
  }

  // The scripted server for this test, and the settings that lead the download to it.
  ScriptedFtpServer& Serve(const FtpScript& script, const String& path = u"/pub/") {
    fServer = std::make_unique<ScriptedFtpServer>(script);
    TFtpSettings settings;
    settings.Port = fServer->Port();
    settings.Path = path;
    PutFtpSettings(*ZKCryptorEngine, settings);
    return *fServer;
  }
  static void SetText(const String& key, const String& value) {
    auto param = std::make_unique<TZKCryptorParam>(cptString);
    param->SetStringParam(value);
    ZKCryptorEngine->Params.AddOrSetValue(key, std::move(param));
  }

  // Runs the download with handlers that record the events; onWork may act inside the event.
  std::string Download(std::function<void(TIdFTP&, int64_t)> onWork = nullptr,
                       std::function<void(TIdFTP&)> onBegin = nullptr) {
    auto stream = TFormMain::DownloadFromFtp(
        u"Versions", u"Quorvex_65542",
        [&](TObject* sender, TWorkMode mode, int64_t max) {
          events.push_back({"begin", mode, max});
          if (onBegin) onBegin(*static_cast<TIdFTP*>(sender));
        },
        [&](TObject*, TWorkMode mode) { events.push_back({"end", mode, 0}); },
        [&](TObject* sender, TWorkMode mode, int64_t count) {
          events.push_back({"work", mode, count});
          if (onWork) onWork(*static_cast<TIdFTP*>(sender), count);
        },
        nullptr, settings);
    EXPECT_NE(stream, nullptr);
    return std::string(stream->Memory(), stream->Memory() + stream->Size());
  }

  TUpdaterSettings settings;

  std::vector<std::string> Kinds() const {
    std::vector<std::string> kinds;
    for (const auto& e : events)
      if (kinds.empty() || kinds.back() != e.kind) kinds.push_back(e.kind);
    return kinds;
  }

  // Work begin once with wmRead and 0 first, work end once last, counts rising in between.
  void ExpectOneReadWork() const {
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().kind, "begin");
    EXPECT_EQ(events.front().mode, wmRead);
    EXPECT_EQ(events.front().value, 0);
    EXPECT_EQ(events.back().kind, "end");
    EXPECT_EQ(events.back().mode, wmRead);
    int64_t last = 0;
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, "work");
      EXPECT_EQ(events[i].mode, wmRead);
      EXPECT_GT(events[i].value, last);
      last = events[i].value;
    }
  }

  int64_t LastCount() const {
    int64_t last = 0;
    for (const auto& e : events)
      if (e.kind == "work") last = e.value;
    return last;
  }

  std::vector<WorkEvent> events;
  std::unique_ptr<ScriptedFtpServer> fServer;
};

TEST_F(DownloadFromFtp, RetrievesTheFileByteForByteWithOneReadWork) {
  FtpScript script;
  script.file = RandomBytes(300000, 1);
  script.chunk = 7000;
  ScriptedFtpServer& server = Serve(script);
  EXPECT_EQ(Download(), script.file);
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER quorvex", "PASS s3cret", "TYPE I", "CWD /pub/Versions",
                                                         "PASV", "RETR Quorvex_65542", "QUIT"}));
  ExpectOneReadWork();
  EXPECT_GT(LastCount(), 300000) << "reply lines count too";
  EXPECT_LT(LastCount(), 300000 + 200);
}

TEST_F(DownloadFromFtp, FolderIsThePathAndTheFolderNameWithNothingBetween) {
  const struct {
    const char16_t* path;
    const char* cwd;
  } cases[] = {{u"/pub/", "CWD /pub/Versions"}, {u"/pub", "CWD /pubVersions"}, {u"", "CWD Versions"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd);
    FtpScript script;
    script.file = "x";
    ScriptedFtpServer& server = Serve(script, c.path);
    EXPECT_EQ(Download(), "x");
    EXPECT_EQ(server.Commands().at(3), c.cwd);
  }
}

// Replies that end the retrieval: the stream holds what arrived, and QUIT is still sent.
TEST_F(DownloadFromFtp, RefusedStepsAreSwallowed) {
  const struct {
    const char* name;
    std::function<void(FtpScript&)> arrange;
    std::string stream;
    std::vector<std::string> kinds;  // the work events, runs folded
    std::vector<std::string> verbs;
  } cases[] = {
      {"RETR 450", [](FtpScript& s) { s.replies["RETR"] = "450 File busy\r\n"; }, "",
       {"begin", "work", "end"}, {"USER", "PASS", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
      {"RETR 550", [](FtpScript& s) { s.replies["RETR"] = "550 No such file\r\n"; }, "",
       {"begin", "work", "end"}, {"USER", "PASS", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
      {"426 after a short transfer",
       [](FtpScript& s) {
         s.cutAfter = 1000;
         s.finalReply = "426 Connection closed; transfer aborted\r\n";
       },
       "first-1000", {"begin", "work", "end"}, {"USER", "PASS", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
      {"332 after PASS", [](FtpScript& s) { s.replies["PASS"] = "332 Need account for login\r\n"; }, "", {},
       {"USER", "PASS", "QUIT"}},
      {"530 after PASS", [](FtpScript& s) { s.replies["PASS"] = "530 Login incorrect\r\n"; }, "", {},
       {"USER", "PASS", "QUIT"}},
      {"TYPE refused", [](FtpScript& s) { s.replies["TYPE"] = "504 Not for that type\r\n"; }, "", {},
       {"USER", "PASS", "TYPE", "QUIT"}},
      {"CWD refused", [](FtpScript& s) { s.replies["CWD"] = "550 No such folder\r\n"; }, "", {},
       {"USER", "PASS", "TYPE", "CWD", "QUIT"}},
      {"USER logs in at once", [](FtpScript& s) { s.replies["USER"] = "230 Welcome\r\n"; }, "whole",
       {"begin", "work", "end"}, {"USER", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
      {"1xx greeting", [](FtpScript& s) { s.greeting = "120 Ready in a moment\r\n220 Ready\r\n"; }, "whole",
       {"begin", "work", "end"}, {"USER", "PASS", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
      {"multi-line greeting", [](FtpScript& s) { s.greeting = "220-Welcome\r\n  to the server\r\n220 Ready\r\n"; },
       "whole", {"begin", "work", "end"}, {"USER", "PASS", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
      {"421 greeting", [](FtpScript& s) { s.greeting = "421 Too many users\r\n"; }, "", {}, {}},
      {"421 to CWD", [](FtpScript& s) { s.replies["CWD"] = "421 Shutting down\r\n"; }, "", {},
       {"USER", "PASS", "TYPE", "CWD"}},
      {"PASV refused", [](FtpScript& s) { s.replies["PASV"] = "500 No\r\n"; }, "", {"begin", "work", "end"},
       {"USER", "PASS", "TYPE", "CWD", "PASV", "QUIT"}},
      {"not a reply", [](FtpScript& s) { s.greeting = "hello there\r\n"; }, "", {}, {"QUIT"}},
      {"final reply refused", [](FtpScript& s) { s.finalReply = "551 Storage trouble\r\n"; }, "whole",
       {"begin", "work", "end"}, {"USER", "PASS", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
      {"PASV address elsewhere", [](FtpScript& s) { s.pasvAddress = "10,255,255,1"; }, "whole",
       {"begin", "work", "end"}, {"USER", "PASS", "TYPE", "CWD", "PASV", "RETR", "QUIT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    FtpScript script;
    script.file = c.stream == "first-1000" ? RandomBytes(5000, 2) : "whole";
    c.arrange(script);
    ScriptedFtpServer& server = Serve(script);
    const std::string got = Download();
    EXPECT_EQ(got, c.stream == "first-1000" ? script.file.substr(0, 1000) : c.stream);
    EXPECT_EQ(Kinds(), c.kinds);
    if (!c.kinds.empty()) ExpectOneReadWork();
    EXPECT_EQ(server.Verbs(), c.verbs);
  }
}

TEST_F(DownloadFromFtp, StalledDataConnectionEndsAsAFailureAfterItsLimit) {
  FtpScript script;
  script.file = RandomBytes(4000, 3);
  script.cutAfter = 1500;
  script.stallAfterCut = true;
  ScriptedFtpServer& server = Serve(script);
  settings.Ftp.DataReadTimeoutMs = 300;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Download(), script.file.substr(0, 1500));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the stall did not hang";
  ExpectOneReadWork();
  EXPECT_EQ(server.Verbs().back(), "QUIT");
}

TEST_F(DownloadFromFtp, ReplyThatTricklesInGetsItsLimitInAllNotPerRead) {
  FtpScript script;
  script.greetingByteDelayMs = 100;  // each byte well within the limit, the whole reply not
  ScriptedFtpServer server(script);
  TIdFTP ftp;
  ftp.Host = u"127.0.0.1";
  ftp.Port = server.Port();
  ftp.ReadTimeoutMs = 600;
  EXPECT_THROW(ftp.Connect(), ESocketTimeout);
}

// One reply may not hold more than its limit, however it is split into lines: more is a protocol
// error, and the parser never holds more than the limit and one read.
TEST_F(DownloadFromFtp, GreetingOverItsLimitIsRefused) {
  for (const size_t lineBytes : {size_t{0}, size_t{60}, size_t{60000}}) {
    FtpScript script;
    const std::string line = "220-" + std::string(lineBytes, 'x') + "\r\n";
    script.greeting.clear();
    while (script.greeting.size() < TFtpReplyParser::kMaxReplyBytes + 100000) script.greeting += line;
    script.greeting += "220 ready\r\n";
    ScriptedFtpServer server(script);
    TIdFTP ftp;
    ftp.Host = u"127.0.0.1";
    ftp.Port = server.Port();
    EXPECT_THROW(ftp.Connect(), EIdReplyRFCError) << lineBytes;
  }
  TFtpReplyParser parser;
  const std::string lines(4096, '\n');
  parser.Feed("220-", 4);
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) {
          parser.Feed(lines.data(), lines.size());
          ASSERT_LE(parser.HeldCapacity(), TFtpReplyParser::kMaxReplyBytes + 2 * lines.size());
          while (parser.Next()) {
          }
        }
      },
      EIdReplyRFCError);
}

// A peer that reads nothing stops a write within the write limit.
TEST_F(DownloadFromFtp, WriteToAStalledReaderEndsWithinItsLimit) {
  uint16_t port = 0;
  const TestSocketHandle listener = ListenOnLoopback(port);
  TSocket socket;
  socket.Connect("127.0.0.1", port);
  const TestSocketHandle peer = accept(listener, nullptr, nullptr);
  socket.WriteTimeoutMs = 300;
  const std::string block(1 << 20, 'x');
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) socket.Write(block);
      },
      ESocketTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  CloseTestSocket(peer);
  CloseTestSocket(listener);
}

TEST_F(DownloadFromFtp, RetrievalStopsOnceMoreThanItsLimitArrived) {
  FtpScript script;
  script.file = RandomBytes(300000, 4);
  Serve(script);
  EXPECT_TRUE(Download(nullptr, [](TIdFTP& ftp) { ftp.MaxRetrieveSize = 10000; }) == script.file.substr(0, 10001))
      << "one byte past the limit tells, and no more is taken";
  ExpectOneReadWork();
}

TEST_F(DownloadFromFtp, AbortFromInsideAWorkEventStopsTheTransferWithoutAnError) {
  FtpScript script;
  script.file = RandomBytes(2000000, 4);
  script.chunk = 8192;
  script.chunkDelayMs = 2;
  ScriptedFtpServer& server = Serve(script);
  bool aborted = false;
  const std::string got = Download([&](TIdFTP& ftp, int64_t count) {
    if (!aborted && count > 50000) {
      aborted = true;
      ftp.Abort();
    }
  });
  EXPECT_TRUE(aborted);
  EXPECT_LT(got.size(), script.file.size());
  EXPECT_EQ(got, script.file.substr(0, got.size()));
  ExpectOneReadWork();
  const auto verbs = server.Verbs();
  EXPECT_NE(std::find(verbs.begin(), verbs.end(), "ABOR"), verbs.end());
  EXPECT_EQ(verbs.back(), "QUIT");
}

TEST_F(DownloadFromFtp, AbortBeforeTheDataConnectionWaitsForOneReplyAndFetchesNothing) {
  FtpScript script;
  script.file = RandomBytes(100000, 5);
  ScriptedFtpServer& server = Serve(script);
  EXPECT_EQ(Download(nullptr, [](TIdFTP& ftp) { ftp.Abort(); }), "");
  EXPECT_EQ(server.Verbs(), (std::vector<std::string>{"USER", "PASS", "TYPE", "CWD", "ABOR", "QUIT"}));
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"begin", "work", "end"})) << "the ABOR reply counts";
}

TEST_F(DownloadFromFtp, SizeFromTheWorkBeginHandler) {
  const struct {
    const char* name;
    std::string reply;
    int64_t size;
  } cases[] = {{"213", "", 12345},
               {"refused", "550 Could not get file size\r\n", -1},
               {"unreadable", "213 lots\r\n", -1},
               {"multi-line", "213-Size follows\r\n213 777\r\n", 777}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    FtpScript script;
    script.file = RandomBytes(12345, 6);
    script.sizeReply = c.reply;
    ScriptedFtpServer& server = Serve(script);
    int64_t size = 0;
    EXPECT_EQ(Download(nullptr, [&](TIdFTP& ftp) { size = ftp.Size(u"Quorvex_65542"); }), script.file);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(server.Commands().at(4), "SIZE Quorvex_65542");
    EXPECT_EQ(events.at(1).kind, "work") << "the SIZE reply raises work inside the begin handler";
  }
}

// Settings the download cannot use fetch nothing and raise no work: a missing host fails before
// anything is sent, the rest fail quietly, and a line break never reaches the server as a command.
TEST_F(DownloadFromFtp, SettingsItCannotUseFetchNothing) {
  const struct {
    const char* name;
    std::function<void()> spoil;
    bool itemNotFound;                // raises "Item not found" before anything is sent
    std::vector<std::string> verbs;  // what the server hears
  } cases[] = {
      {"missing host", [] { ZKCryptorEngine->Params.Remove(u"FTP_Host"); }, true, {}},
      {"missing path", [] { ZKCryptorEngine->Params.Remove(u"Ftp_Path"); }, false, {"USER", "PASS", "TYPE", "QUIT"}},
      {"port of another type", [] { SetText(u"FTP_Port", u"2121"); }, false, {}},  // reads as 0
      {"empty host", [] { SetText(u"FTP_Host", u""); }, false, {}},
      {"line break in the user name", [] { SetText(u"FTP_Username", u"quorvex\r\nDELE Quorvex_65542"); }, false,
       {"QUIT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    ScriptedFtpServer& server = Serve(FtpScript());
    c.spoil();
    if (c.itemNotFound) {
      try {
        Download();
        ADD_FAILURE() << "no error";
      } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"Item not found");
      }
    } else {
      EXPECT_EQ(Download(), "");
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(server.Verbs(), c.verbs);
  }
}

// With room in the buffer the client reads what has arrived in one go, but takes it a block at a
// time: every work event carries at most one block, and an abort leaves out what followed it.
TEST_F(DownloadFromFtp, ReadsAheadButRaisesWorkForAtMostOneBlockAtATime) {
  FtpScript script;
  script.file = RandomBytes(2000000, 10);
  script.chunk = script.file.size();
  const auto expectSize = [&](TIdFTP& ftp) { ftp.ExpectedSize = static_cast<int64_t>(script.file.size()); };
  {
    Serve(script);
    EXPECT_TRUE(Download(nullptr, expectSize) == script.file);
    for (size_t i = 2; i + 1 < events.size(); ++i)  // from the second work event on
      EXPECT_LE(events[i].value - events[i - 1].value, static_cast<int64_t>(TIdFTP::kBlockSize));
  }
  events.clear();
  Serve(script);
  int replies = 0;
  int64_t repliesCount = 0, takenAtAbort = -1;
  const std::string got = Download(
      [&](TIdFTP& ftp, int64_t count) {
        if (replies < 2) {  // the replies to PASV and RETR come first
          ++replies;
          repliesCount = count;
        } else if (takenAtAbort < 0) {
          takenAtAbort = count - repliesCount;
          ftp.Abort();
        }
      },
      expectSize);
  EXPECT_GT(takenAtAbort, 0);
  EXPECT_EQ(static_cast<int64_t>(got.size()), takenAtAbort) << "only the block whose work aborted is kept";
  EXPECT_TRUE(got == script.file.substr(0, got.size()));
}

// A download's buffer is address space reserved once and committed as data comes: with the size
// known before the transfer it is committed at once, without it step by step; either way it
// holds at most one step more than arrived.
TEST_F(DownloadFromFtp, ABufferHoldsAtMostOneStepMoreThanArrived) {
  FtpScript script;
  script.file = RandomBytes(3000001, 8);
  for (const bool expected : {true, false}) {
    SCOPED_TRACE(expected ? "expected size" : "no expected size");
    Serve(script);
    auto stream = TFormMain::DownloadFromFtp(
        u"Versions", u"Quorvex_65542",
        [&](TObject* sender, TWorkMode, int64_t) {
          if (expected) static_cast<TIdFTP*>(sender)->ExpectedSize = static_cast<int64_t>(script.file.size());
        },
        nullptr, nullptr);
    ASSERT_EQ(stream->Size(), static_cast<int64_t>(script.file.size()));
    EXPECT_GE(stream->Capacity(), script.file.size() + 1);
    EXPECT_LE(stream->Capacity(), script.file.size() + TReservedMemory::kCommitStep);
  }
}

#ifndef __SANITIZE_ADDRESS__  // the sanitiser ends the process where the system would refuse
TEST_F(DownloadFromFtp, ABufferThatCannotBeHadIsARefusedDownload) {
  FtpScript script;
  script.file = RandomBytes(1000, 9);
  Serve(script);
  settings.Release.MaxProgramSize = int64_t{1} << 60;  // a limit no machine can give room for
  auto stream = TFormMain::DownloadFromFtp(
      u"Versions", u"Quorvex_65542",
      [&](TObject* sender, TWorkMode, int64_t) { static_cast<TIdFTP*>(sender)->ExpectedSize = int64_t{1} << 59; },
      nullptr, nullptr, nullptr, settings);
  EXPECT_EQ(stream->Size(), 0) << "nothing arrived";
}
#endif

}  // namespace
