#include "platform/net/tls_records.h"

#include <algorithm>
#include <cstring>

#include "platform/net/tls_backend.h"

void TTlsRecordInput::KeepExtra(size_t extraBytes) {
  // What was unread stays where it is, at the end of the input; it moves to the front only
  // when a read finds no room after it.
  if (extraBytes > 0 && extraBytes <= UnreadSize()) {
    fInStart = fInEnd - extraBytes;
  } else {
    fInStart = fInEnd = 0;
  }
}

bool TTlsRecordInput::Fill(int timeoutMs) {
  if (fInEnd == fIn.size()) {
    if (fInStart == 0) throw ETlsError(u"TLS: a record longer than the protocol allows");
    std::memmove(fIn.data(), fIn.data() + fInStart, UnreadSize());
    fInEnd -= fInStart;
    fInStart = 0;
  }
  const size_t got = fFill(fIn.data() + fInEnd, fIn.size() - fInEnd, timeoutMs);
  fInEnd += std::min(got, fIn.size() - fInEnd);
  return got > 0;
}

size_t TTlsRecordInput::Read(void* buffer, size_t count, int timeoutMs, TTlsRecordEngine& engine) {
  if (count == 0) return 0;
  if (fPlainAt < fPlain.size()) return TakePlain(buffer, count);
  const TDeadline deadline(timeoutMs);
  auto* out = static_cast<unsigned char*>(buffer);
  for (;;) {
    // Every whole record already here, as far as the caller's buffer reaches.
    size_t given = 0;
    while (given < count && !fEnded && UnreadSize() > 0) {
      const size_t got = DecryptRecord(out + given, count - given, engine);
      if (got == kIncomplete) break;
      given += got;
      if (fPlainAt < fPlain.size()) break;  // the buffer is full
    }
    if (given > 0 || fEnded) return given;
    const int left = deadline.Left();
    if (left == 0) throw ESocketTimeout(u"Read timed out");
    if (!Fill(left)) fEnded = true;  // without close_notify: the caller tells a cut from an end
  }
}

// One record decrypted: its data given to out (the rest kept for the next read). kIncomplete
// when the record has not all arrived.
size_t TTlsRecordInput::DecryptRecord(unsigned char* out, size_t room, TTlsRecordEngine& engine) {
  const TTlsRecordEngine::TRecord record = engine.Decrypt(Unread(), UnreadSize());
  switch (record.Result) {
    case TTlsRecordEngine::TResult::Incomplete: return kIncomplete;
    case TTlsRecordEngine::TResult::CloseNotify:
      fEnded = fCloseNotified = true;
      fInStart = fInEnd = 0;
      return 0;
    case TTlsRecordEngine::TResult::Data: fLastRecordEmpty = record.Size == 0; break;
    case TTlsRecordEngine::TResult::Renegotiate: break;
  }
  const size_t given = std::min(room, record.Size);
  if (given > 0) std::memcpy(out, record.Data, given);
  if (record.Size > given) {
    fPlain.assign(record.Data + given, record.Data + record.Size);
  } else {
    fPlain.clear();
  }
  fPlainAt = 0;
  KeepExtra(record.Extra);
  // A server that wants more of the handshake (a renegotiation) gets it.
  if (record.Result == TTlsRecordEngine::TResult::Renegotiate) engine.Renegotiate(*this);
  return given;
}

size_t TTlsRecordInput::TakePlain(void* buffer, size_t count) {
  const size_t given = std::min(count, fPlain.size() - fPlainAt);
  std::memcpy(buffer, fPlain.data() + fPlainAt, given);
  fPlainAt += given;
  return given;
}
