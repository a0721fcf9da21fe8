#include "tools/release/FtpPublishClient.h"

void TFtpPublishClient::Store(const String& fileName, const uint8_t* data, size_t size) {
  OpenDataConnection();
  SendCmd("STOR", fileName);
  Expect({125, 150});
  BeginTransfer();
  DataConnection().Write(data, size);
  DataConnection().Finish();  // the end of the file, for the server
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
  BeginTransfer();
  TMemoryStream listing;
  MaxRetrieveSize = kMaxNameListBytes;
  ReceiveInto(listing);
  DataConnection().Close();
  Expect({226, 250});

  std::vector<String> names;
  const std::string_view text(reinterpret_cast<const char*>(listing.Memory()), static_cast<size_t>(listing.Size()));
  for (const std::string& name : ParseNameList(text)) names.push_back(Utf8ToString(name));
  return names;
}
