/*
 * Decides whether a certificate's subject alternative names cover a host. The host is first
 * screened by TlsHostProblem; then a dotted IPv4 address written in full is compared as four raw
 * bytes with the IP entries, and any other name with each DNS entry, exactly or through a leading
 * wildcard, without regard to ASCII case.
 */
#include "platform/net/tls_names.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The four bytes of a dotted IPv4 address written in full ("127.0.0.1"), or nothing.
std::optional<std::string> DottedAddress(const std::string& host) {
  std::string bytes;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= host.size() || host[at] != '.') return std::nullopt;
      ++at;
    }
    size_t digits = 0;
    unsigned value = 0;
    while (at < host.size() && host[at] >= '0' && host[at] <= '9' && digits < 3) {
      value = value * 10 + static_cast<unsigned>(host[at] - '0');
      ++at;
      ++digits;
    }
    // Each number has one to three digits, at most 255, and no leading zero: "010" and "256" fail,
    // and in "1234.0.0.1" the fourth digit is left where a dot must be.
    if (digits == 0 || value > 255 || (digits > 1 && host[at - digits] == '0')) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  if (at != host.size()) return std::nullopt;
  return bytes;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

std::vector<std::string> Labels(const std::string& name) {
  // Starts with one empty label, so "a..b" gives "a", "", "b" and a trailing dot gives an empty
  // last label.
  std::vector<std::string> labels(1);
  for (const char c : name) {
    if (c == '.') {
      labels.emplace_back();
    } else {
      labels.back() += c;
    }
  }
  return labels;
}

bool IsNumericLabel(const std::string& label) {
  // After "0x" hexadecimal digits count too; "0x" alone leaves an empty range, which all_of
  // accepts, so it counts as numeric.
  const bool hex = label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X');
  const size_t from = hex ? 2 : 0;
  if (label.empty()) return false;
  return std::all_of(label.begin() + static_cast<std::ptrdiff_t>(from), label.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  });
}

// "*.example.com": the star alone as the first label, then at least two labels, none empty.
bool WildcardMatches(const std::string& pattern, const std::string& host) {
  // For "*.example.com" rest is "example" and "com"; host "ftp.example.com" matches, while
  // "a.b.example.com" does not because the star covers exactly one label, and ".example.com" fails
  // because the dot must not come first.
  const std::vector<std::string> rest = Labels(pattern.substr(2));
  if (rest.size() < 2 || std::any_of(rest.begin(), rest.end(), [](const std::string& label) {
        return label.empty() || label.find('*') != std::string::npos;
      }))
    return false;
  const size_t dot = host.find('.');
  return dot != std::string::npos && dot > 0 && SameName(host.substr(dot + 1), pattern.substr(2));
}

bool NameMatches(const std::string& pattern, const std::string& host) {
  if (pattern.empty() || host.empty()) return false;
  if (pattern.rfind("*.", 0) == 0) return WildcardMatches(pattern, host);
  return pattern.find('*') == std::string::npos && SameName(pattern, host);
}

}  // namespace

bool CertificateIsForHost(const TCertificateNames& names, const std::string& host) {
  if (!TlsHostProblem(host).empty()) return false;
  // A dotted host is compared only with IP entries, never with DNS names; 16-byte IPv6 entries
  // never equal its 4 bytes.
  if (const auto address = DottedAddress(host))
    return std::find(names.Addresses.begin(), names.Addresses.end(), *address) != names.Addresses.end();
  return std::any_of(names.Dns.begin(), names.Dns.end(),
                     [&](const std::string& pattern) { return NameMatches(pattern, host); });
}

bool IsDottedAddress(const std::string& host) { return DottedAddress(host).has_value(); }

std::string TlsHostProblem(const std::string& host) {
  if (host.empty()) return "no host is given";
  // A resolver reads a name ending in a number as an address, in whichever form it is written.
  std::vector<std::string> labels = Labels(host);
  // "1.2.3.4." is judged by "4" and, not being a dotted address, is refused.
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  // An empty answer means checkable: the last label is not a number, or the host is a full dotted
  // address; "127.1" and "2130706433" get the reason.
  if (!IsNumericLabel(labels.back()) || DottedAddress(host)) return std::string();
  return "the host " + host +
         " is neither a name nor an IPv4 address written in full (four numbers 0-255 without leading zeros)";
}

std::string TlsVersionName(unsigned version) {
  switch (version) {
    case 0x0301: return "TLS 1.0";
    case 0x0302: return "TLS 1.1";
    case 0x0303: return "TLS 1.2";
    case 0x0304: return "TLS 1.3";
  }
  char text[24];
  std::snprintf(text, sizeof text, "TLS (0x%04x)", version);
  return text;
}
