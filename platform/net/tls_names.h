// Whether a certificate is for the host a client connected to: one rule for both TLS backends.
// Only the subject alternative names count (never the subject's common name): a name matches
// without regard to case, a leftmost "*" label stands for exactly one label of a name (never of
// an address), and an address given as dotted IPv4 matches only an IP address entry.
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

// "TLS 1.2" from the protocol's version number (0x0303); "TLS (0x0305)" for one unknown.
std::string TlsVersionName(unsigned version);
