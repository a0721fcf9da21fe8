// Hostile bytes from an FTP server: the reply parser, fed in pieces of any size, either yields
// well-formed replies or fails cleanly; the PASV and SIZE readers never step outside the text;
// each reply line goes into the update log as one line of clean text within its limit. The same
// bytes as a name list give names without line breaks or folders, and a release's version is
// read only from a name that is written exactly as the release tool writes it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net/ftp_reply.h"
#include "platform/rtl/log_text.h"
#include "release/ReleaseFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  for (const std::string& name : ParseNameList(std::string_view(text, length))) {
    if (name.empty() || name.find_first_of("/\n") != std::string::npos) std::abort();
    const String unicode = Utf8ToString(name);
    if (const auto version = ReleaseFileVersion(unicode); version && ReleaseFileName(*version) != unicode) std::abort();
  }
  TFtpReplyParser parser;
  try {
    for (size_t at = 0; at < length; at += piece) {
      parser.Feed(text + at, std::min(piece, length - at));
      while (auto reply = parser.Next()) {
        if (reply->Code < 100 || reply->Code > 599 || reply->Lines.empty()) std::abort();
        if (auto pasv = ParsePassiveReply(reply->Text())) {
          if (pasv->Port == 0) std::abort();
          for (int part : pasv->Address)
            if (part < 0 || part > 255) std::abort();
        }
        if (auto bytes = ParseSizeReply(reply->Text()); bytes && *bytes < 0) std::abort();
        for (const std::string& line : reply->Lines) {
          const std::string logged = LogText(line, 100);
          if (logged.size() > 100 || LogText(logged, 100) != logged) std::abort();
          for (const char c : logged)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
      }
    }
  } catch (const EIdReplyRFCError&) {
  }
  return 0;
}
