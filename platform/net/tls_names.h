// Whether a certificate is for the host a client connected to: one rule for both TLS backends.
// Only the subject alternative names count (never the subject's common name): a name matches
// without regard to case, a wildcard "*" stands alone as the leftmost label of a name with at
// least two labels after it and stands for exactly one label (never of an address), and an
// address given as dotted IPv4 matches only an IP address entry. A host that a resolver would
// take as an address in another form ("127.1", "010.0.0.1", "0x7f.0.0.1", "2130706433") matches
// nothing: it is neither a name nor an address written in full.
#pragma once

#include <string>
#include <vector>

struct TCertificateNames {
  std::vector<std::string> Dns;        // dNSName entries, as written
  std::vector<std::string> Addresses;  // iPAddress entries, their raw 4 or 16 bytes
};

bool CertificateIsForHost(const TCertificateNames& names, const std::string& host);

// Whether host is a dotted IPv4 address written in full, which names no server (no SNI).
bool IsDottedAddress(const std::string& host);

// Why a certificate cannot be checked against host, or empty when it can: a host whose last
// label is a number (decimal, or 0x hexadecimal) must be four numbers 0-255 without leading zeros.
std::string TlsHostProblem(const std::string& host);

// "TLS 1.2" from the protocol's version number (0x0303); "TLS (0x0305)" for one unknown.
std::string TlsVersionName(unsigned version);
