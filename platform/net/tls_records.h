// The input side of a TLS channel whose engine decrypts one whole record at a time, in place
// (Schannel): what the socket brought stays until its record is whole, a record's data beyond
// the caller's room waits for the next read, and the end tells whether the server ended the
// session with close_notify. Apart from the engine, so that it runs natively against a stand-in.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class TTlsRecordInput;

class TTlsRecordEngine {
 public:
  enum class TResult { Incomplete, Data, CloseNotify, Renegotiate };
  struct TRecord {
    TResult Result = TResult::Incomplete;
    const unsigned char* Data = nullptr;  // the record's plain bytes, inside the input
    size_t Size = 0;
    size_t Extra = 0;  // the bytes at the end of the input that follow the record
  };
  virtual ~TTlsRecordEngine() = default;
  // The first record of input, decrypted in place; fails with ETlsError when it cannot be.
  virtual TRecord Decrypt(unsigned char* input, size_t size) = 0;
  // After a record that asked for more of the handshake: its next step, over what is unread.
  virtual void Renegotiate(TTlsRecordInput& input) = 0;
};

class TTlsRecordInput {
 public:
  // One read of the connection into room bytes at into, within timeoutMs: the bytes read, 0 at
  // the connection's end; fails with ESocketTimeout when nothing came.
  using TFill = std::function<size_t(unsigned char* into, size_t room, int timeoutMs)>;
  // Room for a few records; a record is at most 16 KiB and its overhead.
  static constexpr size_t kInputSize = 65536;

  explicit TTlsRecordInput(TFill fill) : fFill(std::move(fill)) {}

  // What came and is not yet taken, for the handshake's steps.
  unsigned char* Unread() { return fIn.data() + fInStart; }
  size_t UnreadSize() const { return fInEnd - fInStart; }
  // After the engine took what is unread: the last extraBytes of it stay (none: all was taken).
  void KeepExtra(size_t extraBytes);
  // One read of the connection into the input; false at the connection's end.
  bool Fill(int timeoutMs);

  // As TTlsChannel::Read.
  size_t Read(void* buffer, size_t count, int timeoutMs, TTlsRecordEngine& engine);
  // As TTlsChannel::CloseNotified. An engine that gives close_notify as an empty record (Wine's
  // Schannel) is heard too: an empty record that is the last thing before the connection's end.
  bool CloseNotified() const { return fCloseNotified || (fEnded && fLastRecordEmpty && UnreadSize() == 0); }

 private:
  static constexpr size_t kIncomplete = static_cast<size_t>(-1);

  size_t DecryptRecord(unsigned char* out, size_t room, TTlsRecordEngine& engine);
  size_t TakePlain(void* buffer, size_t count);

  TFill fFill;
  std::vector<unsigned char> fIn = std::vector<unsigned char>(kInputSize);
  size_t fInStart = 0, fInEnd = 0;  // the input received and not yet taken
  std::vector<unsigned char> fPlain;  // a record's data beyond what its read took
  size_t fPlainAt = 0;
  bool fEnded = false;  // by close_notify, or by the connection's end
  bool fCloseNotified = false;
  bool fLastRecordEmpty = false;
};
