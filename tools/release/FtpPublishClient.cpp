#include "tools/release/FtpPublishClient.h"

void TFtpPublishClient::Store(const String& fileName, const uint8_t* data, size_t size) {
  OpenDataConnection();
  SendCmd("STOR", fileName);
  Expect({125, 150});
  DataConnection().Write(data, size);
  DataConnection().Close();  // the end of the file, for the server
  Expect({226, 250});
}

void TFtpPublishClient::Rename(const String& oldName, const String& newName) {
  SendCmd("RNFR", oldName);
  Expect({350});
  SendCmd("RNTO", newName);
  Expect({250});
}

void TFtpPublishClient::Delete(const String& fileName) {
  SendCmd("DELE", fileName);
  Expect({250});
}

std::vector<String> TFtpPublishClient::NameList() {
  OpenDataConnection();
  SendCmd("NLST");
  const TFtpReply reply = GetReply(ReadTimeoutMs);
  if (reply.Code == 450 || reply.Code == 550) {
    DataConnection().Close();
    return {};
  }
  if (reply.Code != 125 && reply.Code != 150) {
    DataConnection().Close();
    throw EIdReplyRFCError(reply.Code, Utf8ToString(reply.Text()));
  }
  TMemoryStream listing;
  MaxRetrieveSize = kMaxNameListBytes;
  ReceiveInto(listing);
  DataConnection().Close();
  Expect({226, 250});

  std::vector<String> names;
  const std::string text(reinterpret_cast<const char*>(listing.Memory()), static_cast<size_t>(listing.Size()));
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Some servers list "folder/name": only the name counts.
    const size_t slash = line.find_last_of('/');
    if (slash != std::string::npos) line.erase(0, slash + 1);
    if (!line.empty()) names.push_back(Utf8ToString(line));
    start = end + 1;
  }
  return names;
}
