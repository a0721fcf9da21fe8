// Hostile bytes against the parameter store. The first byte picks the layer:
//   even: a plain body for ReadFromStream; odd: a whole parameter file for LoadFromFile.
// Whatever reads without error must write back to a form that reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/rtl/exceptions.h"
#include "settings/ZKCryptorEngine.h"

namespace {

const String kKey = u"Zv8!kQ#2mT@pL5^wR&9dX*4nB(7cH)3fJ_6gY+1sK=0e";

std::vector<uint8_t> Rewritten(const TZKCryptorEngine& engine) {
  TMemoryStream out;
  engine.WriteToStream(out);
  return out.Bytes();
}

void CheckRewriteIsStable(const TZKCryptorEngine& engine) {
  const std::vector<uint8_t> first = Rewritten(engine);
  TMemoryStream stream;
  stream.WriteBuffer(first.data(), first.size());
  TZKCryptorEngine again(kKey);
  again.ReadFromStream(stream);
  if (Rewritten(again) != first) std::abort();
}

void ReadPlainBody(const uint8_t* data, size_t size) {
  TZKCryptorEngine engine(kKey);
  TMemoryStream stream;
  if (size) stream.WriteBuffer(data, size);
  try {
    engine.ReadFromStream(stream);
  } catch (const Exception&) {
    return;
  }
  CheckRewriteIsStable(engine);
}

void LoadFile(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quorvex-fuzz-" + std::to_string(getpid()) + ".zkc";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  TZKCryptorEngine engine(kKey);
  try {
    engine.LoadFromFile(Utf8ToString(path));
  } catch (const Exception&) {
    return;
  }
  CheckRewriteIsStable(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    ReadPlainBody(data + 1, size - 1);
  } else {
    LoadFile(data + 1, size - 1);
  }
  return 0;
}
