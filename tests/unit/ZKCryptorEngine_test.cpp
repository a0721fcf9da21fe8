// The parameter store in memory: the plain body's byte format (the contract with deployed
// files), reading it back, the cipher, and what damaged bodies do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "deployment_settings.h"
#include "platform/rtl/exceptions.h"
#include "settings/ZKCryptorEngine.h"
#include "tests/support/bytes.h"

namespace {

Bytes StreamBytes(TMemoryStream& stream) { return stream.Bytes(); }

// The inner block ends the writer before the stream is read; FlushBuffer runs first so bytes held
// in the writer's 4096-byte buffer reach the stream.
Bytes WriteParam(const TZKCryptorParam& param) {
  TMemoryStream stream;
  {
    TValueWriter writer(stream, 4096);
    param.WriteToStream(writer);
    writer.FlushBuffer();
  }
  return StreamBytes(stream);
}

std::unique_ptr<TZKCryptorParam> ReadParam(const Bytes& bytes) {
  TMemoryStream stream;
  Fill(stream, bytes);
  TValueReader reader(stream, 4096);
  // Starts as cptNone; the type byte read from the stream decides what the parameter becomes.
  auto param = std::make_unique<TZKCryptorParam>(cptNone);
  param->ReadFromStream(reader);
  return param;
}

// WriteToStream gives the plain body that CryptToStream enciphers, so the two can be compared byte
// for byte.
Bytes PlainBody(const TZKCryptorEngine& engine) {
  TMemoryStream stream;
  engine.WriteToStream(stream);
  return StreamBytes(stream);
}

std::unique_ptr<TZKCryptorParam> Param(TZKCryptorParamType type, const std::function<void(TZKCryptorParam&)>& set) {
  auto param = std::make_unique<TZKCryptorParam>(type);
  set(*param);
  return param;
}

std::unique_ptr<TMemoryStream> StreamOf(const Bytes& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  Fill(*stream, bytes);
  return stream;
}

// One row of the byte format: set builds the parameter, which must write exactly encoded, and
// check is run on what reading encoded gives.
struct EncodingCase {
  const char* name;
  TZKCryptorParamType type;
  std::function<void(TZKCryptorParam&)> set;
  Bytes encoded;                                       // type byte, then the stored value
  std::function<void(const TZKCryptorParam&)> check;   // the value read back
};

// Built once and shared with the enciphering test, which uses each name as a key. After the type
// byte the writer picks the smallest integer form: 21 fits one byte (02 15); 200 takes two (03 C8
// 00) because the one-byte form is signed, as int8 -1 written FF shows; 40000 = 0x9C40 takes four
// (04 40 9C 00 00).
const std::vector<EncodingCase>& EncodingCases() {
  // UINT64_MAX is written FF, the one-byte form of the same 64 bits as -1; -2^31 fits four bytes
  // but 2^31 and 3e9 = 0xB2D05E00 take the eight-byte form, tag 13. Floats keep their IEEE bits
  // little-endian: 1.0f is 0x3F800000, 1.0 is 0x3FF0000000000000, 2.5 is 0x4004000000000000. A
  // char is a one-unit string.
  static const std::vector<EncodingCase> cases = {
      {"none", cptNone, [](auto&) {}, Hex("00"), [](auto& p) { EXPECT_EQ(p.ParamType(), cptNone); }},
      {"bool true", cptBool, [](auto& p) { p.SetBoolParam(true); }, Hex("01 09"),
       [](auto& p) { EXPECT_TRUE(p.BoolParam()); }},
      {"bool false", cptBool, [](auto& p) { p.SetBoolParam(false); }, Hex("01 08"),
       [](auto& p) { EXPECT_FALSE(p.BoolParam()); }},
      {"int8 -1", cptInt8, [](auto& p) { p.SetInt8Param(-1); }, Hex("02 02 FF"),
       [](auto& p) { EXPECT_EQ(p.Int8Param(), -1); }},
      {"uint8 200", cptUInt8, [](auto& p) { p.SetUInt8Param(200); }, Hex("03 03 C8 00"),
       [](auto& p) { EXPECT_EQ(p.UInt8Param(), 200); }},
      {"int16 -300", cptInt16, [](auto& p) { p.SetInt16Param(-300); }, Hex("04 03 D4 FE"),
       [](auto& p) { EXPECT_EQ(p.Int16Param(), -300); }},
      {"uint16 21", cptUInt16, [](auto& p) { p.SetUInt16Param(21); }, Hex("05 02 15"),
       [](auto& p) { EXPECT_EQ(p.UInt16Param(), 21); }},
      {"uint16 40000", cptUInt16, [](auto& p) { p.SetUInt16Param(40000); }, Hex("05 04 40 9C 00 00"),
       [](auto& p) { EXPECT_EQ(p.UInt16Param(), 40000); }},
      {"int32 min", cptInt32, [](auto& p) { p.SetInt32Param(INT32_MIN); }, Hex("06 04 00 00 00 80"),
       [](auto& p) { EXPECT_EQ(p.Int32Param(), INT32_MIN); }},
      {"uint32 3e9", cptUInt32, [](auto& p) { p.SetUInt32Param(3000000000u); }, Hex("07 13 00 5E D0 B2 00 00 00 00"),
       [](auto& p) { EXPECT_EQ(p.UInt32Param(), 3000000000u); }},
      {"int64 -2^31", cptInt64, [](auto& p) { p.SetInt64Param(-2147483648LL); }, Hex("08 04 00 00 00 80"),
       [](auto& p) { EXPECT_EQ(p.Int64Param(), -2147483648LL); }},
      {"int64 2^31", cptInt64, [](auto& p) { p.SetInt64Param(2147483648LL); }, Hex("08 13 00 00 00 80 00 00 00 00"),
       [](auto& p) { EXPECT_EQ(p.Int64Param(), 2147483648LL); }},
      {"uint64 max", cptUInt64, [](auto& p) { p.SetUInt64Param(UINT64_MAX); }, Hex("09 02 FF"),
       [](auto& p) { EXPECT_EQ(p.UInt64Param(), UINT64_MAX); }},
      {"single 1.0", cptSingle, [](auto& p) { p.SetSingleParam(1.0f); }, Hex("0A 0F 00 00 80 3F"),
       [](auto& p) { EXPECT_EQ(p.SingleParam(), 1.0f); }},
      {"double 1.0", cptDouble, [](auto& p) { p.SetDoubleParam(1.0); }, Hex("0B 15 00 00 00 00 00 00 F0 3F"),
       [](auto& p) { EXPECT_EQ(p.DoubleParam(), 1.0); }},
      {"datetime 2.5", cptDateTime, [](auto& p) { p.SetDateTimeParam(2.5); }, Hex("0C 11 00 00 00 00 00 00 04 40"),
       [](auto& p) { EXPECT_EQ(p.DateTimeParam(), 2.5); }},
      {"char A", cptChar, [](auto& p) { p.SetCharParam(u'A'); }, Hex("0D 06 01 41"),
       [](auto& p) { EXPECT_EQ(p.CharParam(), u'A'); }},
      {"char NUL", cptChar, [](auto& p) { p.SetCharParam(0); }, Hex("0D 06 01 00"),
       [](auto& p) { EXPECT_EQ(p.CharParam(), 0); }},
      {"char U+00E9", cptChar, [](auto& p) { p.SetCharParam(u'\u00e9'); }, Hex("0D 12 01 00 00 00 E9 00"),
       [](auto& p) { EXPECT_EQ(p.CharParam(), u'\u00e9'); }},
      {"empty text", cptString, [](auto& p) { p.SetStringParam(u""); }, Hex("0E 12 00 00 00 00"),
       [](auto& p) { EXPECT_EQ(p.StringParam(), u""); }},
      {"255 ASCII", cptString, [](auto& p) { p.SetStringParam(String(255, u'x')); },
       Hex("0E 06 FF") + Repeat('x', 255), [](auto& p) { EXPECT_EQ(p.StringParam(), String(255, u'x')); }},
      {"256 ASCII", cptString, [](auto& p) { p.SetStringParam(String(256, u'x')); },
       Hex("0E 0C 00 01 00 00") + Repeat('x', 256), [](auto& p) { EXPECT_EQ(p.StringParam(), String(256, u'x')); }},
      {"U+00E9", cptString, [](auto& p) { p.SetStringParam(u"\u00e9"); }, Hex("0E 12 01 00 00 00 E9 00"),
       [](auto& p) { EXPECT_EQ(p.StringParam(), u"\u00e9"); }},
      {"a U+00E9", cptString, [](auto& p) { p.SetStringParam(u"a\u00e9"); }, Hex("0E 14 03 00 00 00 61 C3 A9"),
       [](auto& p) { EXPECT_EQ(p.StringParam(), u"a\u00e9"); }},
      {"Cyrillic", cptString, [](auto& p) { p.SetStringParam(u"Да"); }, Hex("0E 12 02 00 00 00 14 04 30 04"),
       [](auto& p) { EXPECT_EQ(p.StringParam(), u"Да"); }},
      {"stream 0A0B0C", cptStream, [](auto& p) { p.SetStreamParam(StreamOf(Hex("0A 0B 0C"))); },
       Hex("0F 01 03 00 00 00 00 00 00 00 0A 0B 0C 00"),
       [](auto& p) { EXPECT_EQ(p.StreamParam()->Bytes(), Hex("0A 0B 0C")); }},
      {"empty stream", cptStream, [](auto&) {}, Hex("0F 01 00 00 00 00 00 00 00 00 00"),
       [](auto& p) { EXPECT_EQ(p.StreamParam()->Size(), 0); }},
  };
  // ASCII text uses one-byte forms: 255 characters keep a one-byte length (06 FF), 256 need four
  // (0C 00 01 00 00). Other text in these rows is UTF-16 (tag 12) unless UTF-8 (tag 14) is
  // shorter: a U+00E9 is 3 bytes against 4, while U+00E9 alone, the Cyrillic pair and empty text
  // are the same size either way. A stream is 01, an eight-byte length, the bytes, then 00.
  return cases;
}

TEST(ZKCryptorParamEncoding, WritesTheFixedBytesAndReadsThemBack) {
  for (const auto& c : EncodingCases()) {
    SCOPED_TRACE(c.name);
    const auto param = Param(c.type, c.set);
    EXPECT_EQ(ToHex(WriteParam(*param)), ToHex(c.encoded));
    const auto read = ReadParam(c.encoded);
    EXPECT_EQ(read->ParamType(), c.type);
    c.check(*read);
    // Writing what was read must give the same bytes, so a load followed by a save keeps the
    // format.
    EXPECT_EQ(ToHex(WriteParam(*read)), ToHex(c.encoded));
  }
}

TEST(ZKCryptorParamEncoding, ReaderAcceptsOtherFormsThanTheWriterPicks) {
  // Reading converts: the one-byte integer 5 becomes the double 5.0 and the two-byte 0x0100 the
  // single 256.0.
  EXPECT_EQ(ReadParam(Hex("0B 02 05"))->DoubleParam(), 5.0);
  EXPECT_EQ(ReadParam(Hex("0A 03 00 01"))->SingleParam(), 256.0f);
  // An eight-byte 2 reads as the date-time 2.0, and a four-byte 21 as a uint16 although the writer
  // uses one byte.
  EXPECT_EQ(ReadParam(Hex("0C 13 02 00 00 00 00 00 00 00"))->DateTimeParam(), 2.0);
  EXPECT_EQ(ReadParam(Hex("05 04 15 00 00 00"))->UInt16Param(), 21);
  EXPECT_EQ(ReadParam(Hex("03 04 2C 01 00 00"))->UInt8Param(), 0x2C);  // low 8 bits of 300
  // One-byte FF is -1, which as uint32 is 0xFFFFFFFF.
  EXPECT_EQ(ReadParam(Hex("07 02 FF"))->UInt32Param(), 0xFFFFFFFFu);
  // Text is also read from the four-byte-length one-byte form (0C) and from UTF-8 (14), and a char
  // from a one-unit UTF-8 string.
  EXPECT_EQ(ReadParam(Hex("0E 0C 02 00 00 00 68 69"))->StringParam(), u"hi");
  EXPECT_EQ(ReadParam(Hex("0E 14 02 00 00 00 68 69"))->StringParam(), u"hi");
  EXPECT_EQ(ReadParam(Hex("0D 14 01 00 00 00 5A"))->CharParam(), u'Z');
}

TEST(ZKCryptorParamEncoding, TypeNumbersAboveStreamCarryNoValue) {
  for (int type : {16, 100, 255}) {
    // Type bytes 16, 100 and 255 lie above cptStream (0x0F); the parameter keeps the number as its
    // type, the getters shown give zero, empty and null, and it writes back as the type byte
    // alone.
    const auto param = ReadParam(Bytes{static_cast<uint8_t>(type), 0x09, 0x09});
    EXPECT_EQ(param->ParamType(), type);
    EXPECT_EQ(param->Int32Param(), 0);
    EXPECT_EQ(param->StringParam(), u"");
    EXPECT_EQ(param->StreamParam(), nullptr);
    EXPECT_EQ(WriteParam(*param), Bytes{static_cast<uint8_t>(type)});
  }
}

TEST(ZKCryptorParamEncoding, ValueThatFailsToReadLeavesAParameterThatStillWrites) {
  // A stream value whose declared length runs past the data, read into a parameter that held a stream.
  TMemoryStream stream;
  Fill(stream, Bytes{cptStream, 0x0E, 0x10, 0, 0, 0, 0, 0, 0, 0});
  TValueReader reader(stream, 4096);
  TZKCryptorParam param(cptStream);
  param.SetStreamParam(StreamOf(Bytes{1, 2, 3}));
  // The failed read leaves no half-built value: the stream held before is dropped, the type falls
  // back to cptNone, and the parameter writes as that byte alone.
  EXPECT_THROW(param.ReadFromStream(reader), EReadError);
  EXPECT_EQ(param.ParamType(), cptNone);
  EXPECT_EQ(param.StreamParam(), nullptr);
  EXPECT_EQ(WriteParam(param), Bytes{cptNone});
}

TEST(ZKCryptorParam, GettersAndSettersOfAnotherTypeGiveZeroAndDoNothing) {
  TZKCryptorParam text(cptString);
  text.SetStringParam(u"ftp.example");
  // Setters of another type change nothing and getters of another type return zero, false, null or
  // empty; only the matching pair touches the value.
  text.SetUInt16Param(21);
  text.SetBoolParam(true);
  EXPECT_EQ(text.UInt16Param(), 0);
  EXPECT_FALSE(text.BoolParam());
  EXPECT_EQ(text.DoubleParam(), 0.0);
  EXPECT_EQ(text.StreamParam(), nullptr);
  EXPECT_EQ(text.StringParam(), u"ftp.example");

  TZKCryptorParam port(cptUInt16);
  port.SetUInt16Param(2121);
  port.SetStringParam(u"ignored");
  EXPECT_EQ(port.StringParam(), u"");
  EXPECT_EQ(port.UInt16Param(), 2121);
}

TEST(ZKCryptorEngine, EmptyStoreHasThePlainBody0200) {
  TZKCryptorEngine engine(deployment::kCryptKey);
  // The empty body is just the entry count, zero, in the one-byte integer form.
  EXPECT_EQ(ToHex(PlainBody(engine)), "02 00");
}

TEST(ZKCryptorEngine, PlainBodyOfOnePort) {
  TZKCryptorEngine engine(deployment::kCryptKey);
  engine.Params.Add(u"FTP_Port", Param(cptUInt16, [](auto& p) { p.SetUInt16Param(21); }));
  // Count 1 (02 01), the key as a one-byte-length string (06 08, then the 8 ASCII bytes of
  // FTP_Port), then the parameter: type 05 and 21 in one byte (02 15).
  EXPECT_EQ(ToHex(PlainBody(engine)), "02 01 06 08 46 54 50 5F 50 6F 72 74 05 02 15");
}

TEST(ZKCryptorEngine, EveryTypeSurvivesEncipheringAndDeciphering) {
  TZKCryptorEngine engine(deployment::kCryptKey);
  for (const auto& c : EncodingCases()) engine.Params.Add(Utf8ToString(c.name), Param(c.type, c.set));
  const Bytes plain = PlainBody(engine);

  const auto enciphered = engine.CryptToStream();
  const Bytes cipherBytes = enciphered->Bytes();
  // CryptToStream hands back its stream rewound to 0, ready for DeCryptFromStream.
  EXPECT_EQ(enciphered->Position(), 0);

  TZKCryptorEngine other(deployment::kCryptKey);
  other.DeCryptFromStream(*enciphered);
  EXPECT_EQ(enciphered->Bytes(), cipherBytes) << "the given stream is not changed";
  EXPECT_EQ(ToHex(PlainBody(other)), ToHex(plain));
  for (const auto& c : EncodingCases()) {
    SCOPED_TRACE(c.name);
    c.check(other.Params[Utf8ToString(c.name)]);
  }
}

TEST(ZKCryptorEngine, CipherAddsTheKeyBytesInTurn) {
  const String key = deployment::kCryptKey;
  ASSERT_EQ(key.size(), 44u);
  TZKCryptorEngine engine(key);
  // Eighty slashes make the body longer than the 44-byte key, so the key is used more than once.
  engine.Params.Add(u"Ftp_Path", Param(cptString, [](auto& p) { p.SetStringParam(String(80, u'/')); }));
  const Bytes plain = PlainBody(engine);
  const Bytes enciphered = engine.CryptToStream()->Bytes();
  ASSERT_EQ(enciphered.size(), plain.size());
  ASSERT_GT(plain.size(), 45u);
  for (size_t i = 0; i < plain.size(); ++i) {
    // Each byte is the plain byte plus key byte i mod 44, wrapping at 256, with no carry between
    // bytes, so the length is kept.
    EXPECT_EQ(enciphered[i], static_cast<uint8_t>(plain[i] + key[i % 44])) << "byte " << i;
  }
  // Byte 44 is shifted by the same key byte as byte 0, the start of the second pass through the
  // key.
  EXPECT_EQ(static_cast<uint8_t>(enciphered[44] - plain[44]), static_cast<uint8_t>(enciphered[0] - plain[0]));
}

TEST(ZKCryptorEngine, KeyBytesAreTheUtf8OfTheKeyText) {
  TZKCryptorEngine engine(u"\u00e9");  // UTF-8 C3 A9
  const Bytes enciphered = engine.CryptToStream()->Bytes();
  // The empty body 02 00 plus the key bytes in turn: 0x02 + 0xC3 = 0xC5 and 0x00 + 0xA9 = 0xA9, so
  // a one-character key gives two key bytes.
  EXPECT_EQ(ToHex(enciphered), ToHex(Bytes{0x02 + 0xC3, 0x00 + 0xA9}));
}

TEST(ZKCryptorEngine, EmptyKeyIsRefused) {
  TZKCryptorEngine engine(u"");
  EXPECT_THROW(engine.CryptToStream(), EArgumentException);
}

TEST(ZKCryptorEngine, KeysAreExactAndLookupsOfAbsentKeysFail) {
  TZKCryptorEngine engine(deployment::kCryptKey);
  engine.Params.Add(u"FTP_Host", Param(cptString, [](auto& p) { p.SetStringParam(u"h"); }));
  EXPECT_EQ(engine.Params[u"FTP_Host"].StringParam(), u"h");
  // Case, a trailing space and a key never added all throw EListError with Item not found.
  for (const String& key : {String(u"ftp_host"), String(u"FTP_HOST"), String(u"FTP_Host "), String(u"Ftp_Path")}) {
    try {
      (void)engine.Params[key];
      ADD_FAILURE() << "found " << StringToUtf8(key);
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), u"Item not found");
    }
  }
  try {
    // Adding a key already present throws instead of replacing the entry.
    engine.Params.Add(u"FTP_Host", std::make_unique<TZKCryptorParam>(cptNone));
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Duplicates not allowed");
  }
}

// Damaged plain bodies: the error, and which entries stay in Params.
struct DamagedCase {
  const char* name;
  Bytes body;
  const char16_t* message;  // nullptr: reads without error
  std::vector<String> kept;
};

// One body entry: 06, a one-byte length and the key's ASCII bytes, then the value bytes given; the
// length byte limits keys to 255 characters.
Bytes Entry(const char* key, const Bytes& value) {
  const size_t n = std::strlen(key);
  return Bytes{0x06, static_cast<uint8_t>(n)} + Ascii(key) + value;
}

TEST(ZKCryptorEngine, DamagedPlainBodies) {
  // A valid entry: key ok holding the uint16 21.
  const Bytes ok = Entry("ok", Hex("05 02 15"));
  // The eight-byte form (13) is refused as a count or uint16, yet is read in full first, so with
  // three of its eight bytes left the error is the read error. A negative declared length is an
  // invalid value; a huge positive one (0x7FFFFFFF text, 0x0000FFFFFFFFFFFF stream) runs out of
  // data. Count FF is -1 and reads no entry.
  const std::vector<DamagedCase> cases = {
      {"empty", {}, u"Stream read error", {}},
      {"count cut off", Hex("03 01"), u"Stream read error", {}},
      {"fewer entries than counted", Hex("02 02") + ok, u"Stream read error", {u"ok"}},
      {"key cut off", Hex("02 02") + ok + Hex("06 05 41 42"), u"Stream read error", {u"ok"}},
      {"count as vaInt64", Hex("13 01 00 00 00 00 00 00 00"), u"Invalid property value", {}},
      {"uint16 as vaInt64", Hex("02 02") + ok + Entry("p", Hex("05 13 15 00 00 00 00 00 00 00")),
       u"Invalid property value", {u"ok"}},
      {"misplaced item running past the end", Hex("02 02") + ok + Entry("p", Hex("05 13 15 00 00")),
       u"Stream read error", {u"ok"}},
      {"bool as integer", Hex("02 01") + Entry("b", Hex("01 02 01")), u"Invalid property value", {}},
      {"char of two units", Hex("02 01") + Entry("c", Hex("0D 06 02 41 42")), u"Invalid property value", {}},
      {"char of no unit", Hex("02 01") + Entry("c", Hex("0D 06 00")), u"Invalid property value", {}},
      {"string as integer", Hex("02 01") + Entry("s", Hex("0E 02 01")), u"Invalid property value", {}},
      {"key as integer", Hex("02 01 02 01 00"), u"Invalid property value", {}},
      {"stream without vaList", Hex("02 01") + Entry("s", Hex("0F 00")), u"Invalid property value", {}},
      {"stream without vaNull", Hex("02 01") + Entry("s", Hex("0F 01 01 00 00 00 00 00 00 00 AA 09")),
       u"Invalid property value", {}},
      {"stream longer than the data", Hex("02 01") + Entry("s", Hex("0F 01 FF FF FF FF FF FF 00 00 AA")),
       u"Stream read error", {}},
      {"stream of negative length", Hex("02 01") + Entry("s", Hex("0F 01 FF FF FF FF FF FF FF FF 00")),
       u"Invalid property value", {}},
      {"text longer than the data", Hex("02 01") + Entry("s", Hex("0E 0C FF FF FF 7F 41")), u"Stream read error", {}},
      {"text of negative length", Hex("02 01") + Entry("s", Hex("0E 0C FF FF FF FF")), u"Invalid property value", {}},
      {"wide text longer than the data", Hex("02 01") + Entry("s", Hex("0E 12 00 00 00 40 41 00")),
       u"Stream read error", {}},
      {"UTF-8 text of negative length", Hex("02 01") + Entry("s", Hex("0E 14 00 00 00 80")),
       u"Invalid property value", {}},
      {"key twice", Hex("02 03") + ok + Entry("x", Hex("00")) + ok, u"Duplicates not allowed", {u"ok", u"x"}},
      {"negative count", Hex("02 FF") + ok, nullptr, {}},
      {"bytes after the last entry", Hex("02 01") + ok + Hex("DE AD BE EF"), nullptr, {u"ok"}},
      {"invalid UTF-8", Hex("02 01") + Entry("u", Hex("0E 14 03 00 00 00 FF C3 41")), nullptr, {u"u"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZKCryptorEngine engine(deployment::kCryptKey);
    // Reading clears Params before adding entries one at a time, so old is gone in every row and
    // only entries read before a failure remain.
    engine.Params.Add(u"old", std::make_unique<TZKCryptorParam>(cptNone));
    TMemoryStream stream;
    Fill(stream, c.body);
    if (c.message) {
      try {
        // A row may fail with either EListError or EReadError; both are caught and only the
        // message is compared.
        engine.ReadFromStream(stream);
        ADD_FAILURE() << "no error";
      } catch (const EListError& e) {
        EXPECT_EQ(StringToUtf8(e.Message()), StringToUtf8(c.message));
      } catch (const EReadError& e) {
        EXPECT_EQ(StringToUtf8(e.Message()), StringToUtf8(c.message));
      }
    } else {
      engine.ReadFromStream(stream);
    }
    std::vector<String> keys;
    for (const auto& entry : engine.Params) keys.push_back(entry.first);
    // Compared as a vector, so the order in which Params lists its keys must match too.
    EXPECT_EQ(keys, c.kept);
  }
}

TEST(ZKCryptorEngine, InvalidUtf8BecomesReplacementCharacters) {
  TZKCryptorEngine engine(deployment::kCryptKey);
  TMemoryStream stream;
  Fill(stream, Hex("02 01") + Entry("u", Hex("0E 14 03 00 00 00 FF C3 41")));
  engine.ReadFromStream(stream);
  // FF is never valid UTF-8 and C3 needs a continuation byte, which 41 is not, so each becomes
  // U+FFFD and 41 stays A.
  EXPECT_EQ(engine.Params[u"u"].StringParam(), u"\uFFFD\uFFFDA");
}

}  // namespace
