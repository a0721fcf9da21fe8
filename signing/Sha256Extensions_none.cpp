// Processors without SHA extensions that this code knows: the portable code serves alone.
#include "signing/Sha256.h"

bool ProcessorHasShaExtensions() { return false; }

TSha256 Sha256WithShaExtensions(const uint8_t*, size_t) { return TSha256{}; }
