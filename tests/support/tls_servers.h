// The TLS tests' view of the servers the ctest fixture "tlsservers" starts
// (tests/integration/tls_servers.sh): each server's port, what they serve, and the test CA.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/net/tls.h"

inline const std::string kTlsServersDir = QUORVEX_TLS_DIR;

// A file's bytes, whole; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The port of one of the fixture's servers ("good", "other-ca", ...); 0 when it is not running.
inline uint16_t TlsServerPort(const std::string& server) {
  std::ifstream in(kTlsServersDir + "/" + server + ".port");
  unsigned port = 0;
  in >> port;
  return static_cast<uint16_t>(port);
}

// A file the servers serve from pub/Versions.
inline std::filesystem::path TlsServedFile(const std::string& name) {
  return kTlsServersDir + "/root/pub/Versions/" + name;
}

// The trust of an updater built with the fixture's CA.
inline TTlsTrust TlsTestTrust() { return TTlsTrust{ReadWholeFile(kTlsServersDir + "/pki/ca.pem")}; }
