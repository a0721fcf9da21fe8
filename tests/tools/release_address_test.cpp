// ftp:// destinations of the release tool: what each part becomes, and the forms refused with a
// usage error before anything is sent.
#include <gtest/gtest.h>

#include "tools/release/ReleaseStore.h"
#include "tools/tool_main.h"

namespace {

TEST(FtpAddress, PartsAsTheServerIsAskedForThem) {
  const struct {
    const char* text;
    const char* user;
    const char* host;
    uint16_t port;
    const char* folder;
  } cases[] = {
      {"ftp://publisher@ftp.example.com/pub/Versions/", "publisher", "ftp.example.com", 21, "/pub/Versions/"},
      {"ftp://publisher@127.0.0.1:2121/pub/Versions", "publisher", "127.0.0.1", 2121, "/pub/Versions/"},
      {"ftp://me%40home@host", "me@home", "host", 21, "/"},
      {"ftp://u@host/a%20b/", "u", "host", 21, "/a b/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TFtpAddress address = ParseFtpAddress(c.text);
    EXPECT_EQ(address.User, c.user);
    EXPECT_EQ(address.Host, c.host);
    EXPECT_EQ(address.Port, c.port);
    EXPECT_EQ(address.Folder, c.folder);
  }
  EXPECT_EQ(ParseFtpAddress("ftp://u@h/x/").Text(), "ftp://u@h:21/x/");
}

TEST(FtpAddress, FormsThatAreNoDestinationAreUsageErrors) {
  for (const char* text : {"ftp://host/pub/", "ftp://@host/", "ftp://u@/pub/", "ftp://u@:21/", "ftp://u@host:0/",
                           "ftp://u@host:65536/", "ftp://u@host:21x/", "ftp://u:secret@host/", "ftp://u@host/a%0d%0aDELE x/",
                           "ftp://u@host/%zz/", "ftp://u@host/%4/"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseFtpAddress(text), EUsageError);
  }
}

}  // namespace
