#include "tools/release/FtpPublishClient.h"

#include <optional>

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
  std::optional<ETransferCut> cutEmpty;
  try {
    ReceiveInto(listing);
  } catch (const ETransferCut& e) {
    // pyftpdlib ends an empty listing before its side of TLS is set up, so without close_notify:
    // that the folder is empty is then asked over the control connection, which TLS protects.
    if (listing.Size() != 0) throw;
    cutEmpty = e;
  }
  DataConnection().Close();
  Expect({226, 250});
  if (cutEmpty && !FolderListsNothing()) throw *cutEmpty;

  std::vector<String> names;
  const std::string_view text(reinterpret_cast<const char*>(listing.Memory()), static_cast<size_t>(listing.Size()));
  for (const std::string& name : ParseNameList(text)) names.push_back(Utf8ToString(name));
  return names;
}

bool TFtpPublishClient::FolderListsNothing() {
  SendCmd("STAT", u".");
  const TFtpReply reply = GetReply(ReadTimeoutMs);
  // "213-Status of ...", the folder's lines, "213 End of status."
  return (reply.Code == 211 || reply.Code == 212 || reply.Code == 213) && reply.Lines.size() <= 2;
}
