// The install path: inflating a 256 MiB program with MakeDZStream and writing it as the updater
// does, against a plain zlib inflate of the same data into a buffer sized in advance, in the
// same run. A child process measures the peak memory of the install path alone.
//   install_throughput [ROUNDS]
//   install_throughput --child COMPRESSED OUTPUT   (used by the parent)
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/os/file_stream.h"
#include "updater/UnitMain.h"

namespace {

constexpr size_t kProgramSize = 256u << 20;

// Compressible like a program: runs of structure with noise between them.
std::vector<uint8_t> MakeProgram() {
  std::vector<uint8_t> program(kProgramSize);
  std::mt19937 random(42);
  for (size_t i = 0; i < program.size(); ++i)
    program[i] = (i / 4096) % 3 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i * 31 / 7);
  return program;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

double PlainInflate(const std::vector<uint8_t>& compressed, size_t expected) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> out(expected);
  uLongf size = static_cast<uLongf>(expected);
  uncompress(out.data(), &size, compressed.data(), static_cast<uLong>(compressed.size()));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TInstallTimes {
  double inflate;
  double total;  // inflate and write
};

TInstallTimes InstallPath(const std::vector<uint8_t>& compressed, const String& output) {
  TMemoryStream download;
  download.WriteBuffer(compressed.data(), compressed.size());
  const auto start = std::chrono::steady_clock::now();
  bool complete = false;
  auto program = TFormMain::MakeDZStream(download, complete);
  const auto inflated = std::chrono::steady_clock::now();
  {
    TFileStream file(output, TFileMode::fmCreate);
    file.WriteBuffer(program->Memory(), static_cast<size_t>(program->Size()));
  }
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(inflated - start).count(), std::chrono::duration<double>(end - start).count()};
}

// MakeDZStream told the inflated size, as a signed release tells it: libdeflate's way.
double InflateKnownSizeTime(const std::vector<uint8_t>& compressed, size_t expected) {
  TMemoryStream download;
  download.WriteBuffer(compressed.data(), compressed.size());
  const auto start = std::chrono::steady_clock::now();
  bool complete = false;
  auto program = TFormMain::MakeDZStream(download, complete, static_cast<int64_t>(expected));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!complete || program->Size() != static_cast<int64_t>(expected)) std::printf("the known-size inflate failed\n");
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") {
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<uint8_t> compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long before = PeakKiB();
    TMemoryStream download;  // as the transfer leaves it: the compressed file in memory
    download.WriteBuffer(compressed.data(), compressed.size());
    compressed.clear();
    compressed.shrink_to_fit();
    bool complete = false;
    auto program = TFormMain::MakeDZStream(download, complete);
    {
      TFileStream file(Utf8ToString(argv[3]), TFileMode::fmCreate);
      file.WriteBuffer(program->Memory(), static_cast<size_t>(program->Size()));
    }
    std::printf("%ld %ld\n", before, PeakKiB());
    return complete ? 0 : 1;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::vector<uint8_t> program = MakeProgram();
  const std::vector<uint8_t> compressed = Compress(program);
  const std::string dir = "/tmp/quorvex-bench-install";
  std::system(("mkdir -p " + dir).c_str());
  const String output = Utf8ToString(dir + "/Quorvex.exe");

  std::vector<double> plain, ours, oursInflate, knownSize;
  for (int round = 0; round < rounds; ++round) {
    plain.push_back(PlainInflate(compressed, program.size()));
    knownSize.push_back(InflateKnownSizeTime(compressed, program.size()));
    const TInstallTimes times = InstallPath(compressed, output);
    oursInflate.push_back(times.inflate);
    ours.push_back(times.total);
  }
  const double mib = static_cast<double>(program.size()) / (1 << 20);
  std::printf("program: %.0f MiB, compressed %.1f MiB, %d rounds, alternating\n", mib,
              static_cast<double>(compressed.size()) / (1 << 20), rounds);
  std::printf("plain zlib inflate:        median %.3f s\n", Median(plain));
  std::printf("MakeDZStream alone:        median %.3f s, ratio to plain %.3f\n", Median(oursInflate),
              Median(oursInflate) / Median(plain));
  std::printf("MakeDZStream, signed size: median %.3f s, ratio to plain zlib %.3f (libdeflate)\n", Median(knownSize),
              Median(knownSize) / Median(plain));
  std::printf("MakeDZStream + write file: median %.3f s\n", Median(ours));
  std::printf("ratio ours/plain: %.3f (target at most 1.10; the write goes to the disk under /tmp)\n",
              Median(ours) / Median(plain));

  {
    std::ofstream out(dir + "/download.z", std::ios::binary);
    out.write(reinterpret_cast<const char*>(compressed.data()), static_cast<std::streamsize>(compressed.size()));
  }
  const std::string command = std::string("\"") + argv[0] + "\" --child " + dir + "/download.z " + dir + "/child.exe";
  FILE* child = popen(command.c_str(), "r");
  long before = 0, peak = 0;
  if (child && std::fscanf(child, "%ld %ld", &before, &peak) == 2) {
    const double sum = static_cast<double>(compressed.size() + program.size()) / (1 << 20);
    const double allowed = 1.5 * sum + 16;
    std::printf("peak memory of the install path: %.1f MiB (process peak %.1f MiB before it)\n", peak / 1024.0,
                before / 1024.0);
    std::printf("compressed + inflated: %.1f MiB; allowed 1.5 x that + 16 MiB = %.1f MiB; ratio %.3f\n", sum, allowed,
                peak / 1024.0 / allowed);
  }
  if (child) pclose(child);
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
