#include "tools/release/ReleasePackage.h"

#include <zlib.h>

#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/rtl/zlib_streams.h"
#include "tools/tool_main.h"

uint32_t VersionOf(const String& program) {
  if (!FileExists(program)) throw EUsageError{"no file " + StringToUtf8(program)};
  const std::optional<TFixedFileInfo> info = FixedFileInfoOf(program);
  if (!info) throw EUsageError{StringToUtf8(program) + " is not a program with a version resource"};
  return info->dwFileVersionMS;
}

TReleasePackage PackRelease(const String& program, const std::optional<TSecretKey>& key) {
  TReleasePackage release;
  release.Version = VersionOf(program);
  TFileStream in(program, TFileMode::fmOpenRead);
  std::vector<uint8_t> bytes(static_cast<size_t>(in.Size()));
  in.SetPosition(0);
  if (in.Read(bytes.data(), bytes.size()) != bytes.size()) throw EToolFailure{"could not read " + StringToUtf8(program)};

  TMemoryStream compressed;
  {
    TZCompressionStream compressor(compressed, Z_BEST_COMPRESSION, 15, 8, Z_DEFAULT_STRATEGY);
    compressor.WriteBuffer(bytes.data(), bytes.size());
    compressor.Finish();
  }
  release.Compressed.assign(compressed.Memory(), compressed.Memory() + compressed.Size());
  if (key) {
    const std::string signature =
        SignRelease(static_cast<int32_t>(release.Version), DigestOf(release.Compressed.data(), release.Compressed.size()),
                    DigestOf(bytes.data(), bytes.size()), *key);
    release.Signature.assign(signature.begin(), signature.end());
  }
  return release;
}
