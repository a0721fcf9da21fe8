/*
 * Keeps named, typed parameters in an enciphered, zlib-compressed file. Each TZKCryptorParam holds
 * one value in the field that its type byte selects, and it serializes as that raw byte followed
 * by a tagged value. Saving writes a count and then key/parameter pairs into memory, enciphers
 * those bytes in place with the crypt key, and compresses the result. Loading runs the same path
 * backwards (inflate, decipher, parse) and replaces every parameter, so it needs the same key that
 * saved the file.
 */
#include "settings/ZKCryptorEngine.h"

#include <zlib.h>

#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/little_endian.h"
#include "platform/rtl/zlib_streams.h"

namespace {

// Buffer size of the value reader and writer that the engine creates over a stream.
constexpr size_t kFilerBufferSize = 4096;
// A positive 15 selects the zlib wrapper with zlib's largest window; saving and loading both use
// this value.
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TZKCryptorParam

TZKCryptorParam::TZKCryptorParam(TZKCryptorParamType _ParamType) : fParamType(_ParamType) {
  // Only a stream parameter gets its empty stream at once, which keeps fStreamParam present
  // exactly while the type is cptStream.
  if (fParamType == cptStream) fStreamParam = std::make_unique<TMemoryStream>();
}

TZKCryptorParam::~TZKCryptorParam() = default;

// Each getter goes through Get, which returns the field only when the stored type matches and T{}
// otherwise; for example, Int32Param on a cptString parameter gives 0.
bool TZKCryptorParam::BoolParam() const { return Get(cptBool, fBoolParam); }
int8_t TZKCryptorParam::Int8Param() const { return Get(cptInt8, fInt8Param); }
uint8_t TZKCryptorParam::UInt8Param() const { return Get(cptUInt8, fUInt8Param); }
int16_t TZKCryptorParam::Int16Param() const { return Get(cptInt16, fInt16Param); }
uint16_t TZKCryptorParam::UInt16Param() const { return Get(cptUInt16, fUInt16Param); }
int32_t TZKCryptorParam::Int32Param() const { return Get(cptInt32, fInt32Param); }
uint32_t TZKCryptorParam::UInt32Param() const { return Get(cptUInt32, fUInt32Param); }
int64_t TZKCryptorParam::Int64Param() const { return Get(cptInt64, fInt64Param); }
uint64_t TZKCryptorParam::UInt64Param() const { return Get(cptUInt64, fUInt64Param); }
float TZKCryptorParam::SingleParam() const { return Get(cptSingle, fSingleParam); }
double TZKCryptorParam::DoubleParam() const { return Get(cptDouble, fDoubleParam); }
double TZKCryptorParam::DateTimeParam() const { return Get(cptDateTime, fDateTimeParam); }
char16_t TZKCryptorParam::CharParam() const { return Get(cptChar, fCharParam); }
String TZKCryptorParam::StringParam() const { return Get(cptString, fStringParam); }
// Unlike the other getters, a mismatched type gives nullptr here instead of a zero value.
TMemoryStream* TZKCryptorParam::StreamParam() const { return fParamType == cptStream ? fStreamParam.get() : nullptr; }

// Setters write only on a type match, so no setter can change the type fixed at construction.
void TZKCryptorParam::SetBoolParam(bool value) { Set(cptBool, fBoolParam, value); }
void TZKCryptorParam::SetInt8Param(int8_t value) { Set(cptInt8, fInt8Param, value); }
void TZKCryptorParam::SetUInt8Param(uint8_t value) { Set(cptUInt8, fUInt8Param, value); }
void TZKCryptorParam::SetInt16Param(int16_t value) { Set(cptInt16, fInt16Param, value); }
void TZKCryptorParam::SetUInt16Param(uint16_t value) { Set(cptUInt16, fUInt16Param, value); }
void TZKCryptorParam::SetInt32Param(int32_t value) { Set(cptInt32, fInt32Param, value); }
void TZKCryptorParam::SetUInt32Param(uint32_t value) { Set(cptUInt32, fUInt32Param, value); }
void TZKCryptorParam::SetInt64Param(int64_t value) { Set(cptInt64, fInt64Param, value); }
void TZKCryptorParam::SetUInt64Param(uint64_t value) { Set(cptUInt64, fUInt64Param, value); }
void TZKCryptorParam::SetSingleParam(float value) { Set(cptSingle, fSingleParam, value); }
void TZKCryptorParam::SetDoubleParam(double value) { Set(cptDouble, fDoubleParam, value); }
void TZKCryptorParam::SetDateTimeParam(double value) { Set(cptDateTime, fDateTimeParam, value); }
void TZKCryptorParam::SetCharParam(char16_t value) { Set(cptChar, fCharParam, value); }
void TZKCryptorParam::SetStringParam(const String& value) { Set(cptString, fStringParam, value); }

// A null value is ignored, so a stream parameter keeps its current stream.
void TZKCryptorParam::SetStreamParam(std::unique_ptr<TMemoryStream> value) {
  // A stream handed to a parameter of another type is not kept, so it is freed here.
  if (fParamType == cptStream && value) fStreamParam = std::move(value);
}

void TZKCryptorParam::ReadFromStream(TValueReader& Reader) {
  // The old stream goes first, so a parameter read as any other type holds none.
  fStreamParam.reset();
  // Any byte is taken as the type; numbers past cptStream read no value in ReadValue.
  fParamType = static_cast<TZKCryptorParamType>(Reader.ReadRawByte());
  try {
    ReadValue(Reader);
  } catch (...) {
    fParamType = cptNone;  // a value that failed to read leaves no half of it behind
    throw;
  }
}

void TZKCryptorParam::ReadValue(TValueReader& Reader) {
  switch (fParamType) {
    case cptBool: {
      // A bool is the vaFalse or vaTrue tag alone, with no payload; any other tag is reported
      // through InvalidItem.
      const TValueType tag = Reader.ReadValue();
      if (tag != vaFalse && tag != vaTrue) Reader.InvalidItem(tag);
      fBoolParam = tag == vaTrue;
      break;
    }
    // The narrow integers are read as a 32-bit integer and truncated by the cast, so a stored 300
    // becomes 44.
    case cptInt8: fInt8Param = static_cast<int8_t>(Reader.ReadInteger()); break;
    case cptUInt8: fUInt8Param = static_cast<uint8_t>(Reader.ReadInteger()); break;
    case cptInt16: fInt16Param = static_cast<int16_t>(Reader.ReadInteger()); break;
    case cptUInt16: fUInt16Param = static_cast<uint16_t>(Reader.ReadInteger()); break;
    case cptInt32: fInt32Param = Reader.ReadInteger(); break;
    // Read as 64-bit because values above INT32_MAX do not fit the 32-bit read; WriteToStream
    // writes it widened to int64 to match.
    case cptUInt32: fUInt32Param = static_cast<uint32_t>(Reader.ReadInt64()); break;
    case cptInt64: fInt64Param = Reader.ReadInt64(); break;
    // Travels as a signed 64-bit value, cast on the way out and on the way back.
    case cptUInt64: fUInt64Param = static_cast<uint64_t>(Reader.ReadInt64()); break;
    case cptSingle: fSingleParam = Reader.ReadSingle(); break;
    case cptDouble: fDoubleParam = Reader.ReadDouble(); break;
    case cptDateTime: fDateTimeParam = Reader.ReadDate(); break;
    case cptChar: {
      // A char is stored as a string of exactly one unit; any other length throws EReadError.
      const String text = Reader.ReadString();
      if (text.size() != 1) throw EReadError(rtl_consts::SInvalidPropertyValue);
      fCharParam = text[0];
      break;
    }
    case cptString: fStringParam = Reader.ReadString(); break;
    case cptStream: ReadStreamValue(Reader); break;
    default: break;  // cptNone and unknown type numbers carry no value
  }
}

// Layout: a vaList tag, an 8-byte little-endian length, the raw bytes, then a vaNull tag. A 3-byte
// stream is written as the tag, 03 00 00 00 00 00 00 00, its three bytes and the closing tag.
void TZKCryptorParam::ReadStreamValue(TValueReader& Reader) {
  const TValueType open = Reader.ReadValue();
  if (open != vaList) Reader.InvalidItem(open);
  uint8_t lengthBytes[8];
  Reader.ReadRaw(lengthBytes, sizeof lengthBytes);
  const auto length = static_cast<int64_t>(LoadLittleEndian(lengthBytes, sizeof lengthBytes));
  const std::vector<uint8_t> bytes = Reader.ReadBytes(length);
  const TValueType close = Reader.ReadValue();
  if (close != vaNull) Reader.InvalidItem(close);
  // The new stream is installed only after the closing tag has been checked, so a failed read
  // leaves no stream behind.
  auto stream = std::make_unique<TMemoryStream>();
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), bytes.size());
  stream->SetPosition(0);
  fStreamParam = std::move(stream);
}

void TZKCryptorParam::WriteToStream(TValueWriter& Writer) const {
  // The raw type byte comes first, as ReadFromStream expects; an unknown type writes only this
  // byte.
  Writer.WriteRawByte(fParamType);
  switch (fParamType) {
    case cptBool: Writer.WriteValue(fBoolParam ? vaTrue : vaFalse); break;
    case cptInt8: Writer.WriteInteger(fInt8Param); break;
    case cptUInt8: Writer.WriteInteger(fUInt8Param); break;
    case cptInt16: Writer.WriteInteger(fInt16Param); break;
    case cptUInt16: Writer.WriteInteger(fUInt16Param); break;
    case cptInt32: Writer.WriteInteger(fInt32Param); break;
    case cptUInt32: Writer.WriteInteger(static_cast<int64_t>(fUInt32Param)); break;
    case cptInt64: Writer.WriteInteger(fInt64Param); break;
    case cptUInt64: Writer.WriteInteger(static_cast<int64_t>(fUInt64Param)); break;
    case cptSingle: Writer.WriteSingle(fSingleParam); break;
    case cptDouble: Writer.WriteDouble(fDoubleParam); break;
    case cptDateTime: Writer.WriteDate(fDateTimeParam); break;
    // Written as a one-unit string, which is the only length ReadValue accepts.
    case cptChar: Writer.WriteString(String(1, fCharParam)); break;
    case cptString: Writer.WriteString(fStringParam); break;
    case cptStream: WriteStreamValue(Writer); break;
    default: break;
  }
}

void TZKCryptorParam::WriteStreamValue(TValueWriter& Writer) const {
  Writer.WriteValue(vaList);
  // The whole buffer is written from Memory whatever the stream's position is; the position is
  // then reset to 0.
  const auto size = static_cast<size_t>(fStreamParam->Size());
  uint8_t lengthBytes[8];
  StoreLittleEndian(lengthBytes, size, sizeof lengthBytes);
  Writer.WriteRaw(lengthBytes, sizeof lengthBytes);
  Writer.WriteRaw(fStreamParam->Memory(), size);
  fStreamParam->SetPosition(0);
  Writer.WriteValue(vaNull);
}

// ---------------------------------------------------------------------------------------------
// TZKCryptorEngine

TZKCryptorEngine::TZKCryptorEngine(const String& _CryptKey) : fCryptKey(_CryptKey) {}

TZKCryptorEngine::~TZKCryptorEngine() = default;

// Writes from position 0: an integer count, then each key string followed by its parameter.
// FlushBuffer pushes out what the 4096-byte writer buffer still holds; without it, the tail of the
// data could be missing from Stream.
void TZKCryptorEngine::WriteToStream(TStream& Stream) const {
  Stream.SetPosition(0);
  TValueWriter writer(Stream, kFilerBufferSize);
  writer.WriteInteger(static_cast<int64_t>(Params.Count()));
  for (const auto& [key, param] : Params) {
    writer.WriteString(key);
    param->WriteToStream(writer);
  }
  writer.FlushBuffer();
}

void TZKCryptorEngine::ReadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  TValueReader reader(Stream, kFilerBufferSize);
  // Params is emptied before any read, so a failure midway leaves only the entries read up to that
  // point.
  Params.Clear();
  // A count of zero or less reads no entries.
  const int32_t count = reader.ReadInteger();
  for (int32_t i = 0; i < count; ++i) {
    const String key = reader.ReadString();
    // Each parameter starts as cptNone; its real type comes from the stream.
    auto param = std::make_unique<TZKCryptorParam>(cptNone);
    param->ReadFromStream(reader);
    Params.Add(key, std::move(param));
  }
}

void TZKCryptorEngine::Cipher(TMemoryStream& body, TCipherDirection direction) const {
  // The key is used as its UTF-8 bytes, and an empty key throws before any byte of body is
  // changed.
  const std::string key = StringToUtf8(fCryptKey);
  if (key.empty()) throw EArgumentException(u"The crypt key is empty");
  CipherBytes(body.Memory(), static_cast<size_t>(body.Size()), key, direction);
}

// Serializes, enciphers in place, and rewinds so the caller reads from the start.
std::unique_ptr<TMemoryStream> TZKCryptorEngine::CryptToStream() const {
  auto body = std::make_unique<TMemoryStream>();
  WriteToStream(*body);
  Cipher(*body, TCipherDirection::Encipher);
  body->SetPosition(0);
  return body;
}

// Deciphers a copy of the whole stream taken from position 0, so the caller's stream stays
// enciphered.
void TZKCryptorEngine::DeCryptFromStream(TStream& Stream) {
  TMemoryStream copy;
  Stream.SetPosition(0);
  copy.CopyFrom(Stream, TStream::kCopyBlockSize);
  Cipher(copy, TCipherDirection::Decipher);
  ReadFromStream(copy);
}

void TZKCryptorEngine::SaveToStream(TStream& Stream) const {
  const std::unique_ptr<TMemoryStream> body = CryptToStream();
  // Compresses at the fastest level into Stream at its current position; Finish writes out the
  // compressor's remaining output, without which the zlib stream would be cut short.
  TZCompressionStream compressor(Stream, Z_BEST_SPEED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  compressor.CopyFrom(*body, TStream::kCopyBlockSize);
  compressor.Finish();
}

// Nothing touches the file until its whole content is ready: a failure while enciphering or
// compressing leaves the file as it was.
void TZKCryptorEngine::SaveToFile(const String& FileName) const {
  TMemoryStream content;
  SaveToStream(content);
  TFileStream file(FileName, TFileMode::fmCreate);
  file.WriteBuffer(content.Memory(), static_cast<size_t>(content.Size()));
}

void TZKCryptorEngine::LoadFromFile(const String& FileName) {
  // A link counts as the file it leads to: one that leads nowhere, or to a folder, is no file.
  if (!FileExistsFollowingLinks(FileName)) return;
  TMemoryStream body;
  {
    // The inner block closes the file and the inflater before the body is deciphered and parsed.
    TFileStream file(FileName, TFileMode::fmOpenRead);
    TZDecompressionStream inflater(file, kWindowBits);
    body.CopyFrom(inflater, TStream::kCopyBlockSize);
  }
  DeCryptFromStream(body);
}
