// The sample main program's builds kept as fixtures.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline const std::string kPeFixtures = std::string(QUORVEX_FIXTURES_DIR) + "/pe/";

// The bytes of tests/fixtures/pe/Quorvex-<version>.exe.
inline std::string FixtureText(const std::string& version) {
  std::ifstream in(kPeFixtures + "Quorvex-" + version + ".exe", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
