// SHA-256 of a buffer, as fast as the processor allows: with its SHA extensions where it has
// them (several times faster than portable code on the sizes of a program), libsodium's
// portable code otherwise. Both give the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using TSha256 = std::array<uint8_t, 32>;

TSha256 Sha256Of(const uint8_t* data, size_t size);

// The two ways, each on its own, for the tests that hold them to each other.
bool ProcessorHasShaExtensions();
TSha256 Sha256WithShaExtensions(const uint8_t* data, size_t size);  // only where the processor has them
TSha256 PortableSha256(const uint8_t* data, size_t size);
