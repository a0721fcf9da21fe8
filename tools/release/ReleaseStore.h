// Where releases are published: a local folder, or a folder on an FTP server named
// ftp://user@host[:port]/path/. Both offer the few steps publishing, listing, verifying and
// withdrawing are made of, with the same meaning.
#pragma once

#include "platform/net/tls.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"
#include "release/ReleaseFetch.h"

// Fetching means what it means to the updater (TReleaseSource); the rest is the tool's own.
class TReleaseStore : public TReleaseSource {
 public:
  virtual std::vector<String> Names() = 0;
  // Writes the whole of bytes under name, replacing a file of that name; it is complete, and
  // in a folder on the disk, when this returns.
  virtual void Upload(const String& name, const std::vector<uint8_t>& bytes) = 0;
  // Puts from in the place of to, in one rename. An existing to is replaced in a folder; an FTP
  // server may refuse it instead: then, with deleteFirst, to is deleted and the rename tried again.
  virtual void Rename(const String& from, const String& to, bool deleteFirst) = 0;
  virtual void Remove(const String& name) = 0;
};

// An ftp:// destination as the command line gives it.
struct TFtpAddress {
  std::string User;
  std::string Host;
  uint16_t Port = 21;
  std::string Folder;  // as the server names it, "/" when none is given
  std::string Text() const;  // ftp://user@host:port/folder/, never with a password
};

bool IsFtpAddress(const std::string& destination);
// Fails with EUsageError, naming the form, for anything else.
TFtpAddress ParseFtpAddress(const std::string& destination);

// A usage error for an ftp:// destination that is none, before anything else is asked for; a
// folder is looked at when it is opened.
void CheckDestination(const std::string& destination);

// Opens destination: an ftp:// address (connecting with password), or a local folder that must
// exist. Fails with EUsageError for a destination that cannot be one.
std::unique_ptr<TReleaseStore> OpenReleaseStore(const std::string& destination, const std::string& ftpPassword,
                                                const std::optional<TTlsTrust>& ftpTls);
