// The install path as the updater runs it: MakeDZStream told the signed size (libdeflate) or not
// (zlib), then the program files' install (Quorvex.new written, flushed to the disk, moved over
// Quorvex.exe), against plain zlib inflating into a buffer of the right size, writing the file
// and syncing it, in the same folder and the same run. Natively and on the Windows build.
//   install_throughput PROGRAM COMPRESSED FOLDER ROUNDS   seconds, alternating, as medians
//   install_throughput PROGRAM COMPRESSED FOLDER memory   the install path's memory, alone in
//                                                         its process
// FOLDER is absolute and ends in a path separator.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_io.h"
#include "bench/figures.h"
#include "platform/os/file_stream.h"
#include "platform/os/process_memory.h"
#include "updater/UnitMain.h"
#include "updater/UnitProgramFiles.h"

namespace {


// What a script would do: zlib into a buffer of the right size, the file written and synced.
double Reference(TMemoryStream& compressed, size_t size, const String& folder) {
  return Seconds([&] {
    const std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
    uLongf got = static_cast<uLongf>(size);
    if (uncompress(out.get(), &got, compressed.Memory(), static_cast<uLong>(compressed.Size())) != Z_OK || got != size)
      std::fprintf(stderr, "the reference did not inflate\n");
    TFileStream file(folder + u"reference.exe", TFileMode::fmCreate);
    file.WriteBuffer(out.get(), size);
    file.Flush();
  });
}

// The updater's way; signedSize -1 when there is no signature.
double InstallPath(TMemoryStream& compressed, int64_t signedSize, const String& folder) {
  return Seconds([&] {
    bool complete = false;
    auto program = TFormMain::MakeDZStream(compressed, complete, signedSize);
    if (!complete) std::fprintf(stderr, "the install path did not inflate\n");
    TMainProgramFiles(folder, ReleasePolicyOfTheBuild().MaxProgramSize, SystemFileLayer(),
                      TUpdateLog(folder + u"install_throughput", SystemFileLayer()))
        .Install(*program);
  });
}


}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PROGRAM COMPRESSED FOLDER ROUNDS|memory\n", argv[0]);
    return 2;
  }
  const String folder = Utf8ToString(argv[3]);
  const uint64_t before = CurrentMemoryBytes();
  std::unique_ptr<TMemoryStream> compressed = ReadWhole(Utf8ToString(argv[2]));
  const int64_t size = TFileStream(Utf8ToString(argv[1]), TFileMode::fmOpenRead).Size();

  if (std::string(argv[4]) == "memory") {
    InstallPath(*compressed, size, folder);
    const double allowed = MiB(static_cast<uint64_t>(compressed->Size() + size)) + 16;
    std::printf("memory of the install path: %.1f MiB, the process peaking at %.1f MiB from %.1f MiB before it\n",
                MiB(PeakMemoryBytes() - before), MiB(PeakMemoryBytes()), MiB(before));
    std::printf("  (target at most compressed + inflated + 16 = %.1f MiB)\n", allowed);
    return 0;
  }
  const int rounds = std::max(1, std::atoi(argv[4]));
  std::vector<double> reference, signedPath, unsignedPath;
  for (int round = 0; round < rounds; ++round) {
    reference.push_back(Reference(*compressed, static_cast<size_t>(size), folder));
    signedPath.push_back(InstallPath(*compressed, size, folder));
    unsignedPath.push_back(InstallPath(*compressed, -1, folder));
  }
  const double plain = Median(reference);
  std::printf("program: %.1f MiB, compressed %.1f MiB, %d rounds, alternating\n", MiB(static_cast<uint64_t>(size)),
              MiB(static_cast<uint64_t>(compressed->Size())), rounds);
  std::printf("plain zlib, write and sync:              median %.3f s\n", plain);
  std::printf("install path, signed size (libdeflate):  median %.3f s, ratio %.3f (target at most 1.0)\n",
              Median(signedPath), Median(signedPath) / plain);
  std::printf("install path, no signature (zlib):       median %.3f s, ratio %.3f\n", Median(unsignedPath),
              Median(unsignedPath) / plain);
  return 0;
}
