#include "platform/net/tls_names.h"

#include <algorithm>
#include <cstdio>
#include <optional>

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

bool NameMatches(const std::string& pattern, const std::string& host) {
  if (pattern.empty() || host.empty()) return false;
  if (pattern.rfind("*.", 0) != 0) return pattern.find('*') == std::string::npos && SameName(pattern, host);
  // "*.example.com": one label, then the rest, which must itself hold a dot (no "*.com").
  const std::string rest = pattern.substr(1);
  if (rest.find('*') != std::string::npos || rest.find('.', 1) == std::string::npos) return false;
  const size_t dot = host.find('.');
  return dot != std::string::npos && dot > 0 && SameName(host.substr(dot), rest);
}

}  // namespace

bool CertificateIsForHost(const TCertificateNames& names, const std::string& host) {
  if (const auto address = DottedAddress(host))
    return std::find(names.Addresses.begin(), names.Addresses.end(), *address) != names.Addresses.end();
  return std::any_of(names.Dns.begin(), names.Dns.end(),
                     [&](const std::string& pattern) { return NameMatches(pattern, host); });
}

bool IsDottedAddress(const std::string& host) { return DottedAddress(host).has_value(); }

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
