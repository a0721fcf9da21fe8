// The FTP commands that change a server's files, for the release tool only: the updater's own
// client reads and never writes. Each fails with the server's reply (EIdReplyRFCError) or the
// connection's error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/ftp_client.h"

class TFtpPublishClient : public TIdFTP {
 public:
  // The most a name list may hold; a folder that lists more is not one the tool manages.
  static constexpr int64_t kMaxNameListBytes = int64_t{1} << 20;

  // STOR: the whole of bytes under fileName, replacing a file of that name.
  void Store(const String& fileName, const uint8_t* data, size_t size);
  // RNFR and RNTO; whether an existing newName is replaced is the server's choice.
  void Rename(const String& oldName, const String& newName);
  // DELE.
  void Delete(const String& fileName);
  // NLST of the current folder: its names, without any path. An empty folder may answer
  // 450 or 550: no names. Sets MaxRetrieveSize to kMaxNameListBytes. A secure listing that ends
  // without close_notify is cut (ETransferCut), unless it is empty and STAT says so too.
  std::vector<String> NameList();

 private:
  // Whether STAT of the current folder, which lists it over the control connection, lists nothing.
  bool FolderListsNothing();
};
