// Making the new program from what arrived, as the updater does it, natively and on the Windows
// build: from the delta (decoded against the installed program, then its size and SHA-256
// checked) against from the full file (inflated with the signed size, then checked the same way),
// in the same run. In memory mode, alone in its process: what applying the delta holds.
//   delta_apply OLD DELTA_SIGNATURE FULL DELTA ROUNDS|memory
// The program's size and SHA-256 come from the delta's signature file, as the updater has them.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_io.h"
#include "bench/figures.h"
#include "platform/os/file_stream.h"
#include "platform/os/process_memory.h"
#include "release/ReleaseDelta.h"
#include "updater/UnitMain.h"

namespace {


bool Checked(const TMemoryStream& program, const TReleaseDigest& signedProgram) {
  return DigestOf(program.Memory(), static_cast<size_t>(const_cast<TMemoryStream&>(program).Size())) == signedProgram;
}

double FromDelta(TMemoryStream& old, TMemoryStream& delta, const TReleaseDigest& signedProgram) {
  return Seconds([&] {
    std::string why;
    const auto program = ApplyDelta(old.Memory(), static_cast<size_t>(old.Size()), delta.Memory(),
                                    static_cast<size_t>(delta.Size()), signedProgram.Size, why);
    if (!program || !Checked(*program, signedProgram)) std::fprintf(stderr, "the delta did not apply: %s\n", why.c_str());
  });
}

double FromFull(TMemoryStream& full, const TReleaseDigest& signedProgram) {
  return Seconds([&] {
    bool complete = false;
    const auto program = TFormMain::MakeDZStream(full, complete, static_cast<int64_t>(signedProgram.Size));
    if (!complete || !Checked(*program, signedProgram)) std::fprintf(stderr, "the full file did not inflate\n");
  });
}


}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s OLD DELTA_SIGNATURE FULL DELTA ROUNDS|memory\n", argv[0]);
    return 2;
  }
  const uint64_t before = CurrentMemoryBytes();
  const auto old = ReadWhole(Utf8ToString(argv[1]));
  const auto signatureFile = ReadWhole(Utf8ToString(argv[2]));
  const std::optional<TReleaseSignature> signature = ParseDeltaSignature(
      std::string(reinterpret_cast<const char*>(signatureFile->Memory()), static_cast<size_t>(signatureFile->Size())));
  if (!signature) {
    std::fprintf(stderr, "%s is no signature file\n", argv[2]);
    return 2;
  }
  const TReleaseDigest signedProgram = signature->Program;
  const auto delta = ReadWhole(Utf8ToString(argv[4]));
  if (std::string(argv[5]) == "memory") {
    FromDelta(*old, *delta, signedProgram);
    const double allowed = MiB(static_cast<uint64_t>(old->Size() + delta->Size()) + signedProgram.Size) + 16;
    std::printf("memory of applying the delta: %.1f MiB, the process peaking at %.1f MiB from %.1f MiB before it\n",
                MiB(PeakMemoryBytes() - before), MiB(PeakMemoryBytes()), MiB(before));
    std::printf("  (target at most old + delta + new + 16 = %.1f MiB)\n", allowed);
    return 0;
  }
  const auto full = ReadWhole(Utf8ToString(argv[3]));
  const int rounds = std::max(1, std::atoi(argv[5]));
  std::vector<double> fromDelta, fromFull;
  for (int round = 0; round < rounds; ++round) {
    fromDelta.push_back(FromDelta(*old, *delta, signedProgram));
    fromFull.push_back(FromFull(*full, signedProgram));
  }
  std::printf("program %.1f MiB; delta %.3f MiB, full file %.1f MiB; %d rounds, alternating\n", MiB(signedProgram.Size),
              MiB(static_cast<uint64_t>(delta->Size())), MiB(static_cast<uint64_t>(full->Size())), rounds);
  std::printf("from the full file (libdeflate, checked): median %.3f s\n", Median(fromFull));
  std::printf("from the delta (zstd, checked):           median %.3f s, ratio %.3f\n", Median(fromDelta),
              Median(fromDelta) / Median(fromFull));
  return 0;
}
