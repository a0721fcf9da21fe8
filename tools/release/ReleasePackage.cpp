/*
 * Turns a build of the main program into a release package. VersionOf takes the version from the
 * file's version resource. PackRelease reads the whole program, compresses it into one zlib stream
 * and, given a key, signs the version together with the digests of the compressed and raw bytes.
 * The raw program is kept in the package for making deltas later.
 */
#include "tools/release/ReleasePackage.h"

#include <zlib.h>

#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/rtl/zlib_streams.h"
#include "tools/release/WholeFile.h"
#include "tools/tool_main.h"

uint32_t VersionOf(const String& program) {
  if (!FileExists(program)) throw EUsageError{"no file " + StringToUtf8(program)};
  const std::optional<TFixedFileInfo> info = FixedFileInfoOf(program);
  if (!info) throw EUsageError{StringToUtf8(program) + " is not a program with a version resource"};
  // dwFileVersionMS holds major in its high 16 bits and minor in its low 16, so 1.6 is 65542.
  return info->dwFileVersionMS;
}

TReleasePackage PackRelease(const String& program, const std::optional<TSecretKey>& key) {
  TReleasePackage release;
  release.Version = VersionOf(program);
  // VersionOf runs first, so a missing file or one without a version fails as a usage error before
  // any reading.
  const std::unique_ptr<TMemoryStream> bytes = ReadWholeFile(program, INT64_MAX);
  const auto size = static_cast<size_t>(bytes->Size());

  TMemoryStream compressed;
  {
    // Window bits 15 give a zlib-wrapped stream. The block ends the compressor before compressed
    // is read, after Finish has flushed the final bytes.
    TZCompressionStream compressor(compressed, Z_BEST_COMPRESSION, 15, 8, Z_DEFAULT_STRATEGY);
    compressor.WriteBuffer(bytes->Memory(), size);
    compressor.Finish();
  }
  release.Compressed = compressed.Bytes();
  release.Program = bytes->Bytes();
  if (key) {
    // The signature covers both the compressed file and the program it inflates to.
    const std::string signature =
        SignRelease(static_cast<int32_t>(release.Version), DigestOf(release.Compressed.data(), release.Compressed.size()),
                    DigestOf(bytes->Memory(), size), *key);
    release.Signature.assign(signature.begin(), signature.end());
  }
  return release;
}
