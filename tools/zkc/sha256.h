// SHA-256, to show stream values by their digest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string Sha256Hex(const std::vector<uint8_t>& data);
