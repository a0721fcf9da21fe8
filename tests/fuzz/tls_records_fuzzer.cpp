// The record buffering of the Windows TLS backend (TTlsRecordInput) against a stand-in engine
// that decrypts in place as Schannel does, over a stream of any bytes that arrives in pieces of
// any size and is read in reads of any size.
//
// The input: a byte that seeds the pieces' sizes, a byte that picks the reads' size, then the
// stream. The stand-in's records: a kind byte, a 16-bit length, the payload. 0x17 is data (its
// payload XORed with 0x5a, undone in place; an empty one is close_notify as Wine 8 gives it), 0x15
// close_notify as Windows gives it, 0x16 a request for more of the handshake; any other kind is
// refused as a record that does not decrypt.
//
// What must hold, against a plain reading of the same stream: the reads give exactly the data of
// the whole records before the end, in order; close_notify is heard when, and only when, the
// stream holds it (or ends right after an empty data record); a failure comes only from a record
// the stand-in refuses or one longer than the input can hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/tls.h"
#include "platform/net/tls_records.h"

namespace {

constexpr uint8_t kData = 0x17, kCloseNotify = 0x15, kHandshake = 0x16;
constexpr size_t kHeader = 3;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

class TStandInEngine final : public TTlsRecordEngine {
 public:
  TRecord Decrypt(unsigned char* input, size_t size) override {
    TRecord record;
    if (size < kHeader) return record;
    const size_t length = size_t{input[1]} << 8 | input[2];
    if (size < kHeader + length) return record;
    record.Extra = size - kHeader - length;
    switch (input[0]) {
      case kData:
        for (size_t i = 0; i < length; ++i) input[kHeader + i] ^= 0x5a;
        record.Result = TResult::Data;
        record.Data = input + kHeader;
        record.Size = length;
        return record;
      case kCloseNotify: record.Result = TResult::CloseNotify; return record;
      case kHandshake: record.Result = TResult::Renegotiate; return record;
    }
    throw ETlsError(u"stand-in: a record that does not decrypt");
  }
  // The handshake's step takes nothing here: all that is unread stays.
  void Renegotiate(TTlsRecordInput& input) override { input.KeepExtra(input.UnreadSize()); }
};

struct TExpected {
  std::string data;
  bool closeNotify = false;
  bool failure = false;  // a record the reading must refuse
};

// The stream read plainly, record after record.
TExpected ReadPlainly(const std::string& stream) {
  TExpected expected;
  bool lastEmpty = false;
  size_t at = 0;
  while (stream.size() - at >= kHeader) {
    const size_t length = size_t{static_cast<uint8_t>(stream[at + 1])} << 8 | static_cast<uint8_t>(stream[at + 2]);
    if (kHeader + length > TTlsRecordInput::kInputSize) {
      // The input cannot hold it: refused once it has filled the input, else the stream ends first.
      expected.failure = stream.size() - at >= TTlsRecordInput::kInputSize;
      return expected;
    }
    if (stream.size() - at < kHeader + length) break;
    const auto kind = static_cast<uint8_t>(stream[at]);
    if (kind == kCloseNotify) {
      expected.closeNotify = true;
      return expected;
    }
    if (kind == kData) {
      for (size_t i = 0; i < length; ++i) expected.data += static_cast<char>(stream[at + kHeader + i] ^ 0x5a);
      lastEmpty = length == 0;
    } else if (kind != kHandshake) {
      expected.failure = true;
      return expected;
    }
    at += kHeader + length;
  }
  expected.closeNotify = lastEmpty && at == stream.size();
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 262144) return 0;
  uint32_t pieces = data[0] * 2654435761u + 1;
  static const size_t kReadSizes[] = {1, 5, 300, 16384, 70000};
  const size_t readSize = kReadSizes[data[1] % 5];
  const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);

  size_t delivered = 0;
  TTlsRecordInput input([&](unsigned char* into, size_t room, int) {
    pieces ^= pieces << 13;
    pieces ^= pieces >> 17;
    pieces ^= pieces << 5;
    const size_t piece = std::min({room, stream.size() - delivered, size_t{1} + pieces % 3000});
    std::copy(stream.begin() + static_cast<std::ptrdiff_t>(delivered),
              stream.begin() + static_cast<std::ptrdiff_t>(delivered + piece), into);
    delivered += piece;
    return piece;
  });
  TStandInEngine engine;
  std::string received;
  std::string buffer(readSize, '\0');
  bool failed = false;
  try {
    for (size_t got; (got = input.Read(buffer.data(), buffer.size(), 1000, engine)) > 0;) received.append(buffer, 0, got);
  } catch (const ETlsError&) {
    failed = true;
  }
  const TExpected expected = ReadPlainly(stream);
  Require(failed == expected.failure);
  Require(expected.data.compare(0, received.size(), received) == 0);
  if (!failed) {
    Require(received == expected.data);
    Require(input.CloseNotified() == expected.closeNotify);
  }
  return 0;
}
