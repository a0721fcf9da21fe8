// Whether a certificate's names are for the host connected to: the one rule both TLS backends use.
#include <gtest/gtest.h>

#include "platform/net/tls_names.h"

namespace {

std::string Address(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

struct TNameCase {
  const char* host;
  TCertificateNames names;
  bool forHost;
};

TEST(CertificateNames, OnlyTheSubjectAlternativeNamesThatFitTheHostCount) {
  const std::string loopback = Address({127, 0, 0, 1});
  const TNameCase cases[] = {
      {"ftp.example.com", {{"ftp.example.com"}, {}}, true},
      {"FTP.Example.COM", {{"ftp.example.com"}, {}}, true},
      {"ftp.example.com", {{"other.example.com", "ftp.example.com"}, {}}, true},
      {"ftp.example.com", {{"ftp.example.co"}, {}}, false},
      {"ftp.example.com", {{"ftp.example.com."}, {}}, false},
      {"ftp.example.com", {{}, {}}, false},
      // A wildcard stands for one whole leftmost label, under a name that holds a dot.
      {"ftp.example.com", {{"*.example.com"}, {}}, true},
      {"a.ftp.example.com", {{"*.example.com"}, {}}, false},
      {"example.com", {{"*.example.com"}, {}}, false},
      {"example.com", {{"*.com"}, {}}, false},
      {"ftp.example.com", {{"f*.example.com"}, {}}, false},
      {"ftp.example.com", {{"ftp.*.com"}, {}}, false},
      // An address matches an address entry, byte for byte, and never a name.
      {"127.0.0.1", {{}, {loopback}}, true},
      {"127.0.0.1", {{"127.0.0.1"}, {}}, false},
      {"127.0.0.1", {{"*.0.0.1"}, {}}, false},
      {"127.0.0.2", {{}, {loopback}}, false},
      {"127.0.0.1", {{}, {Address({127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}, false},
      // Not a dotted address written in full: a name, which matches no address entry.
      {"127.000.0.1", {{}, {loopback}}, false},
      {"127.1", {{}, {loopback}}, false},
      {"", {{""}, {}}, false},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(CertificateIsForHost(c.names, c.host), c.forHost);
  }
}

}  // namespace
