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
      {"ftp.example.com", {{"*.example.com."}, {}}, false},
      {"ftp.example.", {{"*.example."}, {}}, false},
      {"ftp..com", {{"*..com"}, {}}, false},
      {"ftp.example.com", {{"**.example.com"}, {}}, false},
      // An address matches an address entry, byte for byte, and never a name.
      {"127.0.0.1", {{}, {loopback}}, true},
      {"127.0.0.1", {{"127.0.0.1"}, {}}, false},
      {"127.0.0.1", {{"*.0.0.1"}, {}}, false},
      {"127.0.0.2", {{}, {loopback}}, false},
      {"127.0.0.1", {{}, {Address({127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}, false},
      // An address in another form a resolver accepts matches nothing, neither as an address
      // nor as a name.
      {"127.000.0.1", {{"127.000.0.1"}, {loopback}}, false},
      {"127.1", {{"127.1"}, {loopback}}, false},
      {"010.0.0.1", {{"*.0.0.1", "010.0.0.1"}, {}}, false},
      {"0x7f.0.0.1", {{"*.0.0.1"}, {loopback}}, false},
      {"2130706433", {{"2130706433"}, {loopback}}, false},
      {"ftp.example.1", {{"ftp.example.1", "*.example.1"}, {}}, false},
      // A name whose last label holds a letter is a name.
      {"ftp.example.1a", {{"ftp.example.1a"}, {}}, true},
      {"", {{""}, {}}, false},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(CertificateIsForHost(c.names, c.host), c.forHost);
  }
}

// A host that a resolver reads as an address must be one written in full, or TLS cannot be
// checked against it; names, however odd, are names.
TEST(CertificateNames, AHostEndingInANumberMustBeADottedAddressWrittenInFull) {
  const struct {
    const char* host;
    bool refused;
  } cases[] = {
      {"127.0.0.1", false}, {"10.0.0.255", false}, {"ftp.example.com", false}, {"localhost", false},
      {"ftp.example.1a", false}, {"0xname.example.com", false},
      {"127.1", true},      {"1.2.3", true},       {"2130706433", true},        {"010.0.0.1", true},
      {"0x7f.0.0.1", true}, {"127.0.0.0x1", true}, {"127.000.0.1", true},       {"256.0.0.1", true},
      {"127.0.0.1.", true}, {"ftp.example.0x1f", true}, {"1.2.3.4.5", true},    {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const std::string problem = TlsHostProblem(c.host);
    EXPECT_EQ(!problem.empty(), c.refused) << problem;
  }
  EXPECT_EQ(TlsHostProblem("127.1"),
            "the host 127.1 is neither a name nor an IPv4 address written in full (four numbers 0-255 without "
            "leading zeros)");
}

}  // namespace
