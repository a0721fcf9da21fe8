// A scriptable FTP server for tests, on loopback in a thread of the test: each case sets the
// replies it wants per command and what the data connection does, and afterwards reads the
// commands the client sent, in order.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_sockets.h"

struct FtpScript {
  std::string greeting = "220 Scripted server ready\r\n";
  std::map<std::string, std::string> replies = {
      {"USER", "331 Password required\r\n"}, {"PASS", "230 Logged in\r\n"}, {"TYPE", "200 Type set to I\r\n"},
      {"CWD", "250 Directory changed\r\n"},  {"RETR", "150 Opening data connection\r\n"},
      {"ABOR", "225 No transfer to abort\r\n"}, {"QUIT", "221 Bye\r\n"}, {"REST", "350 Restarting\r\n"},
  };
  std::string file;                         // what RETR sends
  // Whole files by name, sent instead of file; a ".sig" or delta (".from_") name not here gets 550.
  std::map<std::string, std::string> otherFiles;
  // Files of otherFiles sent only in part: the first bytes, then the data connection closes, or
  // with stall stays open and silent.
  struct TPartial {
    size_t bytes = 0;
    bool stall = false;
  };
  std::map<std::string, TPartial> partialFiles;
  // The reply to RETR of one file by name, in place of replies["RETR"].
  std::map<std::string, std::string> retrReplies;
  std::string pasvAddress = "127,0,0,1";    // announced in the 227 reply
  std::string finalReply = "226 Transfer complete\r\n";
  size_t chunk = 65536;                     // bytes per send on the data connection
  int chunkDelayMs = 0;
  size_t cutAfter = std::string::npos;      // close the data connection after this many bytes
  bool stallAfterCut = false;               // ...or keep it open, silent
  std::string sizeReply;                    // empty: "213 <size of file>"
  int sizeReplyDelayMs = 0;                 // SIZE is answered after this long
  int greetingByteDelayMs = 0;              // the greeting trickles in, one byte at a time
};

class ScriptedFtpServer {
 public:
  explicit ScriptedFtpServer(FtpScript script) : fScript(std::move(script)) {
    fListener = ListenOnLoopback(fPort);
    // One session after another: a client that gives one up opens the next.
    fThread = std::thread([this] {
      while (!fStop && Serve()) {
      }
    });
  }
  ~ScriptedFtpServer() {
    fStop = true;
    fThread.join();
    CloseTestSocket(fListener);
  }
  ScriptedFtpServer(const ScriptedFtpServer&) = delete;
  ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

  uint16_t Port() const { return fPort; }

  // The commands received, each as "VERB argument".
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fCommands;
  }
  std::vector<std::string> Verbs() {
    std::vector<std::string> verbs;
    for (const std::string& c : Commands()) verbs.push_back(c.substr(0, c.find(' ')));
    return verbs;
  }

 private:
  TestSocketHandle Accept(TestSocketHandle listener) {
    for (int i = 0; i < 200 && !fStop; ++i)
      if (WaitReadable({listener}, 50) == 0) return accept(listener, nullptr, nullptr);
    return kNoTestSocket;
  }

  // Reads one command line; empty when the client has gone or the server is stopping.
  bool ReadLine(TestSocketHandle s, std::string& line) {
    while (!fStop) {
      const size_t end = fPending.find("\r\n");
      if (end != std::string::npos) {
        line = fPending.substr(0, end);
        fPending.erase(0, end + 2);
        return true;
      }
      if (WaitReadable({s}, 50) != 0) continue;
      char buffer[4096];
      const int n = static_cast<int>(recv(s, buffer, sizeof buffer, 0));
      if (n <= 0) return false;
      fPending.append(buffer, static_cast<size_t>(n));
    }
    return false;
  }

  void Record(const std::string& line) {
    std::lock_guard<std::mutex> lock(fMutex);
    fCommands.push_back(line);
  }

  std::string Reply(const std::string& verb) {
    const auto it = fScript.replies.find(verb);
    return it == fScript.replies.end() ? "502 Command not implemented\r\n" : it->second;
  }

  // Sends the file on the data connection while watching the control one for ABOR; the cut
  // applies to the main file, and to other files as partialFiles says.
  void Transfer(TestSocketHandle control, TestSocketHandle data, const std::string& file, bool mainFile,
                const FtpScript::TPartial* partial) {
    const size_t limit = mainFile  ? std::min(file.size(), fScript.cutAfter)
                         : partial ? std::min(file.size(), partial->bytes)
                                   : file.size();
    const bool stall = mainFile ? fScript.stallAfterCut : partial && partial->stall;
    size_t sent = 0;
    bool aborted = false;
    while (!fStop) {
      if (WaitReadable({control}, 0) == 0) {
        std::string line;
        if (!ReadLine(control, line)) break;  // the client has gone
        Record(line);
        if (line.rfind("ABOR", 0) == 0) {
          aborted = true;
          break;
        }
      }
      if (sent < limit) {
        const std::string piece = file.substr(sent, std::min(fScript.chunk, limit - sent));
        if (!SendAll(data, piece)) break;
        sent += piece.size();
        if (fScript.chunkDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(fScript.chunkDelayMs));
        continue;
      }
      if (!stall) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CloseTestSocket(data);
    if (aborted) {
      SendAll(control, "426 Transfer aborted\r\n226 ABOR command successful\r\n");
    } else {
      SendAll(control, fScript.finalReply);
    }
  }

  void SendGreeting(TestSocketHandle control) {
    if (fScript.greetingByteDelayMs == 0) {
      SendAll(control, fScript.greeting);
      return;
    }
    for (size_t i = 0; i < fScript.greeting.size() && !fStop; ++i) {
      if (!SendAll(control, fScript.greeting.substr(i, 1))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(fScript.greetingByteDelayMs));
    }
  }

  // A file the server does not have: a signature or a delta not among otherFiles.
  bool Missing(const std::string& name) const {
    if (fScript.otherFiles.count(name)) return false;
    return (name.size() > 4 && name.substr(name.size() - 4) == ".sig") || name.find(".from_") != std::string::npos;
  }

  // One session; false when no client came.
  bool Serve() {
    const TestSocketHandle control = Accept(fListener);
    if (control == kNoTestSocket) return false;
    SendGreeting(control);
    TestSocketHandle dataListener = kNoTestSocket;
    std::string line;
    while (ReadLine(control, line)) {
      Record(line);
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "PASV" && !fScript.replies.count("PASV")) {
        uint16_t dataPort = 0;
        if (dataListener != kNoTestSocket) CloseTestSocket(dataListener);
        dataListener = ListenOnLoopback(dataPort);
        SendAll(control, "227 Entering Passive Mode (" + fScript.pasvAddress + "," + std::to_string(dataPort / 256) +
                             "," + std::to_string(dataPort % 256) + ")\r\n");
      } else if (verb == "SIZE") {
        if (fScript.sizeReplyDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(fScript.sizeReplyDelayMs));
        const std::string name = line.size() > 5 ? line.substr(5) : std::string();
        const auto other = fScript.otherFiles.find(name);
        SendAll(control, Missing(name)                      ? "550 No such file\r\n"
                         : other != fScript.otherFiles.end() ? "213 " + std::to_string(other->second.size()) + "\r\n"
                         : fScript.sizeReply.empty()         ? "213 " + std::to_string(fScript.file.size()) + "\r\n"
                                                             : fScript.sizeReply);
      } else if (verb == "RETR") {
        const std::string name = line.size() > 5 ? line.substr(5) : std::string();
        const auto other = fScript.otherFiles.find(name);
        const bool missing = Missing(name);
        const auto scripted = fScript.retrReplies.find(name);
        const std::string reply = scripted != fScript.retrReplies.end() ? scripted->second
                                  : missing                             ? "550 No such file\r\n"
                                                                        : Reply(verb);
        SendAll(control, reply);
        if (reply[0] == '1' && dataListener != kNoTestSocket) {
          const TestSocketHandle data = Accept(dataListener);
          const bool mainFile = other == fScript.otherFiles.end();
          const auto partial = fScript.partialFiles.find(name);
          if (data != kNoTestSocket)
            Transfer(control, data, mainFile ? fScript.file : other->second, mainFile,
                     partial == fScript.partialFiles.end() ? nullptr : &partial->second);
        }
      } else {
        const std::string reply = Reply(verb);
        SendAll(control, reply);
        if (verb == "QUIT" || reply.rfind("421", 0) == 0) break;
      }
    }
    if (dataListener != kNoTestSocket) CloseTestSocket(dataListener);
    CloseTestSocket(control);
    return true;
  }

  FtpScript fScript;
  TestSocketHandle fListener = kNoTestSocket;
  uint16_t fPort = 0;
  std::thread fThread;
  std::atomic<bool> fStop{false};
  std::mutex fMutex;
  std::vector<std::string> fCommands;
  std::string fPending;
};
