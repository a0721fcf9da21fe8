// A local file read whole into memory, as the release tool reads programs, key files and the
// releases in a folder.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"

// The file's bytes, or null when it holds more than limit bytes. Fails as TFileStream does when
// it cannot be opened, and with EToolFailure "could not read FILE" when it cannot be read whole.
std::unique_ptr<TMemoryStream> ReadWholeFile(const String& fileName, int64_t limit);
