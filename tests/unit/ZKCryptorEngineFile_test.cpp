// The parameter file: zlib around the enciphered body, and what loading does with files that
// are missing, damaged, cut off or not ours.
#include <gtest/gtest.h>
#include <zlib.h>

#include "deployment_settings.h"
#include "platform/rtl/exceptions.h"
#include "settings/ZKCryptorEngine.h"
#include "tests/support/ftp_settings.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zlib_bytes.h"

namespace {

std::unique_ptr<TZKCryptorParam> Port(uint16_t value) {
  auto param = std::make_unique<TZKCryptorParam>(cptUInt16);
  param->SetUInt16Param(value);
  return param;
}

void AddFtpSettings(TZKCryptorEngine& engine) {
  TFtpSettings settings;
  settings.Port = 2121;
  settings.Password = u"s\u00e9cret \"quoted\"";
  PutFtpSettings(engine, settings);
}

Bytes Compress(const Bytes& data, const Bytes* dictionary = nullptr) {
  // Without a dictionary both iterators are data.end(), so words is empty and only the null
  // pointer passed on to Deflated matters.
  const std::string words(dictionary ? dictionary->begin() : data.end(), dictionary ? dictionary->end() : data.end());
  const std::string packed = Deflated(std::string(data.begin(), data.end()), 1, dictionary ? &words : nullptr);
  return Bytes(packed.begin(), packed.end());
}

// Returns the message of any Exception the load throws, or an empty string when it returns
// normally, which callers read as no error reported.
std::string LoadError(TZKCryptorEngine& engine, const String& fileName) {
  try {
    engine.LoadFromFile(fileName);
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
  return "";
}

size_t KeyCount(const TZKCryptorEngine& engine) { return engine.Params.Count(); }

class ParameterFile : public ::testing::Test {
 protected:
  TempFolder folder;
  // Built from folder, so folder must stay declared above file: members are initialised in
  // declaration order.
  String file = folder.Name("quorvex.zkc");
};

TEST_F(ParameterFile, SavedFileIsOneZlibStreamAtLevelOneAndLoadsBack) {
  TZKCryptorEngine saved(deployment::kCryptKey);
  AddFtpSettings(saved);
  saved.SaveToFile(file);

  const Bytes bytes = folder.Read("quorvex.zkc");
  ASSERT_GE(bytes.size(), 2u);
  // The two bytes are the zlib header: 78 01 carries the level field of the fastest compression,
  // the one zlib writes for level 1, and 0x7801 = 30721 = 31 × 991 passes the header check.
  EXPECT_EQ(ToHex(Bytes(bytes.begin(), bytes.begin() + 2)), "78 01");

  TZKCryptorEngine loaded(deployment::kCryptKey);
  loaded.LoadFromFile(file);
  // Only Port and Password were set, yet five keys come back: PutFtpSettings stores further keys,
  // and the host and path checked below were never set by AddFtpSettings.
  EXPECT_EQ(KeyCount(loaded), 5u);
  EXPECT_EQ(loaded.Params[u"FTP_Host"].StringParam(), u"127.0.0.1");
  EXPECT_EQ(loaded.Params[u"FTP_Port"].UInt16Param(), 2121);
  EXPECT_EQ(loaded.Params[u"FTP_Password"].StringParam(), u"s\u00e9cret \"quoted\"");
  // Keys match exactly, so this one is spelled Ftp_Path, unlike the FTP_ keys above.
  EXPECT_EQ(loaded.Params[u"Ftp_Path"].StringParam(), u"/pub/");
}

TEST_F(ParameterFile, EmptyStoreSavesAndLoadsAsEmpty) {
  TZKCryptorEngine saved(deployment::kCryptKey);
  saved.SaveToFile(file);
  TZKCryptorEngine loaded(deployment::kCryptKey);
  loaded.Params.Add(u"old", Port(1));
  // Loading replaces the store, so the key added here is gone afterwards.
  loaded.LoadFromFile(file);
  EXPECT_EQ(KeyCount(loaded), 0u);
}

TEST_F(ParameterFile, MissingFileOrFolderLoadsNothingAndReportsNothing) {
  std::filesystem::create_directories(folder.Path("folder.zkc"));
  std::vector<String> names = {folder.Name("absent.zkc"), folder.Name("folder.zkc")};
  // A link counts as what it leads to: nowhere, or a folder. Wine makes no symbolic links, so
  // these rows run natively; on Windows the check follows the link the same way.
  std::error_code error;
  // The error_code overloads keep a failed link from throwing; whether each link exists is checked
  // again below.
  std::filesystem::create_symlink(folder.Path("absent.zkc"), folder.Path("dangling.zkc"), error);
  std::filesystem::create_directory_symlink(folder.Path("folder.zkc"), folder.Path("to-folder.zkc"), error);
  for (const char* link : {"dangling.zkc", "to-folder.zkc"})
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder.Path(link)))) names.push_back(folder.Name(link));
  for (const String& name : names) {
    SCOPED_TRACE(StringToUtf8(name));
    TZKCryptorEngine engine(deployment::kCryptKey);
    engine.Params.Add(u"old", Port(1));
    // Neither a missing path nor a folder is an error, and the key added before stays, so Params
    // is not touched.
    EXPECT_EQ(LoadError(engine, name), "");
    EXPECT_EQ(KeyCount(engine), 1u);
  }
}

TEST_F(ParameterFile, ZeroByteFileEmptiesParamsAndFails) {
  folder.Write("quorvex.zkc", {});
  TZKCryptorEngine engine(deployment::kCryptKey);
  engine.Params.Add(u"old", Port(1));
  // Unlike a missing file, an existing empty file clears Params first and then fails while reading
  // the body.
  EXPECT_EQ(LoadError(engine, file), "Stream read error");
  EXPECT_EQ(KeyCount(engine), 0u);
}

TEST_F(ParameterFile, DamagedCompressedDataFailsAndKeepsParams) {
  TZKCryptorEngine source(deployment::kCryptKey);
  AddFtpSettings(source);
  source.SaveToFile(file);
  const Bytes good = folder.Read("quorvex.zkc");

  Bytes badHeader = good;
  badHeader[0] = 0x12;
  // Flipping the last byte spoils the Adler-32 trailer that ends the stream; flipping byte 2
  // spoils the first deflate byte after the two-byte header.
  Bytes badChecksum = good;
  badChecksum.at(badChecksum.size() - 1) ^= 0xFF;  // at(): GCC 12 sees no size in back()
  Bytes badData = good;
  badData[2] ^= 0xFF;
  const Bytes dictionary = Ascii("dictionary");
  // The empty store's plain body, compressed against a preset dictionary that the loader does not
  // supply, so zlib stops and asks for it.
  const Bytes needsDictionary = Compress(Hex("02 00"), &dictionary);

  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"wrong header", badHeader, "data error"},
      {"wrong Adler-32", badChecksum, "data error"},
      {"corrupt deflate data", badData, "data error"},
      {"plain text", Ascii("FTP_Host=example\n"), "data error"},
      {"preset dictionary", needsDictionary, "need dictionary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("quorvex.zkc", c.bytes);
    TZKCryptorEngine engine(deployment::kCryptKey);
    engine.Params.Add(u"old", Port(1));
    try {
      engine.LoadFromFile(file);
      ADD_FAILURE() << "no error";
    } catch (const EZDecompressionError& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), c.message);
    }
    // Each of these decompression errors leaves Params as it was, unlike the zero-byte file, which
    // clears it.
    EXPECT_EQ(KeyCount(engine), 1u);
    EXPECT_TRUE(engine.Params.ContainsKey(u"old"));
  }
}

TEST_F(ParameterFile, BytesAfterTheZlibStreamAreIgnored) {
  TZKCryptorEngine source(deployment::kCryptKey);
  AddFtpSettings(source);
  source.SaveToFile(file);
  folder.Write("quorvex.zkc", folder.Read("quorvex.zkc") + Ascii("trailing garbage"));
  TZKCryptorEngine engine(deployment::kCryptKey);
  // Reading stops at the end of the zlib stream, so the appended bytes are never looked at and all
  // five keys load.
  EXPECT_EQ(LoadError(engine, file), "");
  EXPECT_EQ(KeyCount(engine), 5u);
}

TEST_F(ParameterFile, FileEndingInsideTheStreamCountsWhatInflated) {
  TZKCryptorEngine source(deployment::kCryptKey);
  AddFtpSettings(source);
  source.SaveToFile(file);
  const Bytes whole = folder.Read("quorvex.zkc");

  folder.Write("quorvex.zkc", Bytes(whole.begin(), whole.end() - 4));  // without the Adler-32 trailer
  TZKCryptorEngine engine(deployment::kCryptKey);
  EXPECT_EQ(LoadError(engine, file), "");
  EXPECT_EQ(KeyCount(engine), 5u);

  // A plain body cut inside its entries keeps those before the cut.
  const auto body = source.CryptToStream();
  const Bytes enciphered = body->Bytes();
  // Enciphering works byte by byte, byte i depending only on plain byte i and one key byte, so
  // cutting 3 bytes off the enciphered body deciphers to the plain body cut by 3: the last entry
  // is lost and a read error is reported.
  folder.Write("quorvex.zkc", Compress(Bytes(enciphered.begin(), enciphered.end() - 3)));
  EXPECT_EQ(LoadError(engine, file), "Stream read error");
  // The engine still held five keys from the load above, so four shows the store was cleared and
  // refilled up to the cut.
  EXPECT_EQ(KeyCount(engine), 4u);
}

TEST_F(ParameterFile, FileOfAnotherKeyDoesNotLoad) {
  TZKCryptorEngine source(u"another key of the same length as the real!!");
  AddFtpSettings(source);
  source.SaveToFile(file);
  TZKCryptorEngine engine(deployment::kCryptKey);
  // Deciphering with another key gives other bytes; the load reports an error and no key from the
  // file appears.
  EXPECT_NE(LoadError(engine, file), "");
  EXPECT_FALSE(engine.Params.ContainsKey(u"FTP_Host"));
}

TEST_F(ParameterFile, SavingIntoAMissingFolderFailsWithTheFullPath) {
  const String name = folder.Name("no such folder/quorvex.zkc");
  TZKCryptorEngine engine(deployment::kCryptKey);
  try {
    engine.SaveToFile(name);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    const std::string message = StringToUtf8(e.Message());
    const std::string prefix = "Cannot create file \"" + StringToUtf8(name) + "\". ";
    // The message starts with the full path in quotes and a period, then the system's reason,
    // which does not end in a period.
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    EXPECT_GT(message.size(), prefix.size()) << "the system's reason follows";
    EXPECT_NE(message.back(), '.');
  }
}

// The file is not touched until its content is ready: a store that cannot be enciphered (no
// key) leaves the existing file as it was, not empty.
TEST_F(ParameterFile, SavingThatFailsLeavesTheFileAsItWas) {
  folder.Write("quorvex.zkc", Repeat(0xAB, 100));
  TZKCryptorEngine engine(u"");
  engine.Params.Add(u"FTP_Port", Port(21));
  // Only the exception type is pinned here: the one CryptToStream throws for an empty key in the
  // store tests.
  EXPECT_THROW(engine.SaveToFile(file), EArgumentException);
  EXPECT_EQ(folder.Read("quorvex.zkc"), Repeat(0xAB, 100));
}

TEST_F(ParameterFile, SavingReplacesAnExistingFile) {
  folder.Write("quorvex.zkc", Repeat(0xAB, 10000));
  TZKCryptorEngine engine(deployment::kCryptKey);
  engine.Params.Add(u"FTP_Port", Port(21));
  engine.SaveToFile(file);
  TZKCryptorEngine loaded(deployment::kCryptKey);
  loaded.LoadFromFile(file);
  EXPECT_EQ(loaded.Params[u"FTP_Port"].UInt16Param(), 21);
}

}  // namespace
