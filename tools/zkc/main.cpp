// zkc: makes and checks the updater's parameter file without writing code.
//   zkc set FILE KEY TYPE [VALUE]   create or load FILE, set one parameter, save
//   zkc unset FILE KEY              remove one parameter
//   zkc show FILE                   KEY<TAB>TYPE<TAB>VALUE per parameter, sorted by key; keys
//                                   and texts with \\, \t, \r, \n escaped
//   zkc check FILE                  whether the updater can use FILE: it opens with the key and
//                                   holds the five FTP settings with the types the updater reads
//   The crypt key, instead of the built-in one (44 ASCII letters, digits and punctuation): from
//   QUORVEX_CRYPT_KEY, or from a file named with --key-file; --key TEXT still works, but shows
//   the key to every user of the machine. --value-from-stdin: set's VALUE from standard input,
//   or asked for without echo on a terminal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "deployment_settings.h"
#include "platform/net/tls_names.h"
#include "platform/os/console.h"
#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "platform/rtl/exceptions.h"
#include "settings/ZKCryptorEngine.h"
#include "tools/zkc/param_text.h"

namespace {

const char kUsage[] =
    "usage: zkc [--key-file FILE] set [--value-from-stdin] FILE KEY TYPE [VALUE]\n"
    "       zkc [--key-file FILE] unset FILE KEY\n"
    "       zkc [--key-file FILE] show FILE\n"
    "       zkc [--key-file FILE] check FILE\n"
    "The crypt key comes from --key-file, else from QUORVEX_CRYPT_KEY, else it is this build's.\n"
    "--value-from-stdin: VALUE from standard input (asked for, unshown, on a terminal); use it\n"
    "for secrets such as FTP_Password, which a command line shows to every user.\n"
    "TYPE: none bool int8 uint8 int16 uint16 int32 uint32 int64 uint64 single double\n"
    "      datetime (ISO 8601) char string stream (VALUE is @FILE)\n";

struct Command {
  String cryptKey = deployment::kCryptKey;
  bool valueFromStdin = false;
  std::vector<std::string> words;
};

constexpr int64_t kMaxKeyFileSize = 1024;

// The key as the updater is built with it, or a usage error naming where it came from.
String CheckedKey(String key, const std::string& from) {
  while (!key.empty() && (key.back() == u'\n' || key.back() == u'\r')) key.pop_back();
  if (!IsCryptKey(key))
    throw EUsageError(from + " needs exactly 44 ASCII letters, digits and punctuation, as the updater is built with; "
                      "this one has " + std::to_string(key.size()) + " characters" +
                      (key.size() == CryptKeyLength ? ", not all of them such" : ""));
  return key;
}

String KeyFromFile(const String& fileName) {
  try {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    if (file.Size() > kMaxKeyFileSize) throw EUsageError(StringToUtf8(fileName) + " is too large to be a key file");
    std::string text(static_cast<size_t>(file.Size()), '\0');
    text.resize(file.Read(text.data(), text.size()));
    return CheckedKey(Utf8ToString(text), "--key-file");
  } catch (const EFOpenError& e) {
    throw EUsageError(std::string("--key-file: ") + e.what());
  }
}

Command ParseCommandLine(const std::vector<String>& args) {
  Command command;
  if (const char* key = std::getenv("QUORVEX_CRYPT_KEY"); key && *key)
    command.cryptKey = CheckedKey(Utf8ToString(key), "QUORVEX_CRYPT_KEY");
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == u"--key" || args[i] == u"--key-file") {
      if (i + 1 >= args.size()) throw EUsageError(StringToUtf8(args[i]) + " needs a value");
      const String value = args[++i];
      if (args[i - 1] == u"--key-file") {
        command.cryptKey = KeyFromFile(value);
        continue;
      }
      command.cryptKey = CheckedKey(value, "--key");
      WriteStdErr("zkc: --key shows the crypt key to every user of this machine; set QUORVEX_CRYPT_KEY or use "
                  "--key-file instead\n");
    } else if (args[i] == u"--value-from-stdin") {
      command.valueFromStdin = true;
    } else {
      command.words.push_back(StringToUtf8(args[i]));
    }
  }
  return command;
}

// A value from standard input: asked for without echo on a terminal, otherwise read whole, less
// one line ending. A lone "-" is a value like any other.
std::string ValueFromStdin(const std::string& key) {
  if (std::optional<std::string> typed = ReadSecretFromTerminal("value of " + key + ": ")) return *typed;
  std::string value;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    value.append(buffer, got);
    if (value.size() > (size_t{1} << 24)) throw EUsageError("the value on standard input is larger than 16 MiB");
  }
  if (!value.empty() && value.back() == '\n') value.pop_back();
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return value;
}

void LoadExisting(TZKCryptorEngine& engine, const String& file) {
  try {
    engine.LoadFromFile(file);
  } catch (const Exception& e) {
    throw EUsageError(StringToUtf8(file) + " is damaged or made with another key: " + e.what());
  }
}

// For commands that work on a file that must already be there.
void LoadRequired(TZKCryptorEngine& engine, const std::string& name) {
  const String file = Utf8ToString(name);
  if (!FileExists(file)) throw EUsageError("no file " + name);
  LoadExisting(engine, file);
}

void SaveReplacing(const TZKCryptorEngine& engine, const String& file) {
  const auto [folder, name] = THeldFolder::Of(file);
  folder->ReplaceDurably(name, name + u".new", [&](TFileStream& next) { engine.SaveToStream(next); });
}

String AsciiLower(String text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// What the updater will make of a parameter, when that is not what the user may think: a name it
// does not read, a host it cannot check a certificate against, or an Ftp_Path it joins to
// "Versions" without a separator. Empty when fine.
std::string UpdaterWarning(const String& key, const TZKCryptorParam& param) {
  const auto read = std::find_if(std::begin(UpdaterParams), std::end(UpdaterParams),
                                 [&](const TUpdaterParam& p) { return key == p.Key; });
  if (read == std::end(UpdaterParams)) {
    std::string hint;
    for (const TUpdaterParam& p : UpdaterParams)
      if (AsciiLower(p.Key) == AsciiLower(key)) hint = " (it reads " + StringToUtf8(p.Key) + "; names are case-sensitive)";
    return "the updater does not read '" + StringToUtf8(key) + "'" + hint;
  }
  if (read->Type != param.ParamType())
    return "the updater reads " + StringToUtf8(key) + " as " + TypeName(read->Type) + ", not " + TypeName(param.ParamType());
  if (key == u"FTP_Host") {
    const std::string problem = TlsHostProblem(StringToUtf8(param.StringParam()));
    if (!problem.empty()) return problem + ": an updater that requires TLS refuses it";
  }
  if (key == u"Ftp_Path") {
    const String path = param.StringParam();
    if (!path.empty() && path.back() != u'/')
      return "Ftp_Path does not end in '/': the updater will change into the folder '" + StringToUtf8(path) +
             "Versions'";
  }
  return std::string();
}

void Warn(const std::string& warning) {
  if (!warning.empty()) WriteStdErr("zkc: warning: " + warning + "\n");
}

void Set(const Command& c) {
  if (c.words.size() != 4 && c.words.size() != 5) throw EUsageError("set takes FILE KEY TYPE [VALUE]");
  if (c.valueFromStdin && c.words.size() == 5) throw EUsageError("--value-from-stdin takes no VALUE on the command line");
  const String file = Utf8ToString(c.words[1]);
  const auto type = ParseTypeName(c.words[3]);
  if (!type) throw EUsageError("unknown type '" + c.words[3] + "'");
  if (c.words.size() == 4 && *type != cptNone && !c.valueFromStdin)
    throw EUsageError("set needs a VALUE for type " + c.words[3]);
  const std::string value = c.valueFromStdin ? ValueFromStdin(c.words[2]) : c.words.size() == 5 ? c.words[4] : std::string();
  auto param = ParseParam(*type, value);
  TZKCryptorEngine engine(c.cryptKey);
  LoadExisting(engine, file);
  const String key = Utf8ToString(c.words[2]);
  const std::string warning = UpdaterWarning(key, *param);
  engine.Params.AddOrSetValue(key, std::move(param));
  SaveReplacing(engine, file);
  Warn(warning);
}

void Unset(const Command& c) {
  if (c.words.size() != 3) throw EUsageError("unset takes FILE KEY");
  TZKCryptorEngine engine(c.cryptKey);
  LoadRequired(engine, c.words[1]);
  const String key = Utf8ToString(c.words[2]);
  if (!engine.Params.ContainsKey(key)) throw EUsageError("no parameter '" + c.words[2] + "' in " + c.words[1]);
  engine.Params.Remove(key);
  SaveReplacing(engine, Utf8ToString(c.words[1]));
}

void Show(const Command& c) {
  if (c.words.size() != 2) throw EUsageError("show takes FILE");
  TZKCryptorEngine engine(c.cryptKey);
  LoadRequired(engine, c.words[1]);
  std::string out;
  for (const auto& [key, param] : engine.Params)  // ordinal key order
    out += EscapedText(key) + "\t" + TypeName(param->ParamType()) + "\t" + FormatValue(*param) + "\n";
  WriteStdOut(out);
}

// Whether the updater can use the file: status 0 (with warnings for what it will make of an
// Ftp_Path), or a usage error naming what is missing or of the wrong type.
void Check(const Command& c) {
  if (c.words.size() != 2) throw EUsageError("check takes FILE");
  TZKCryptorEngine engine(c.cryptKey);
  LoadRequired(engine, c.words[1]);
  std::string missing;
  std::vector<std::string> warnings;
  for (const TUpdaterParam& p : UpdaterParams) {
    if (!engine.Params.ContainsKey(p.Key)) {
      missing += (missing.empty() ? "" : ", ") + StringToUtf8(p.Key) + " (" + TypeName(p.Type) + ")";
      continue;
    }
    const TZKCryptorParam& param = engine.Params[p.Key];
    if (param.ParamType() != p.Type) {
      missing += (missing.empty() ? "" : ", ") + StringToUtf8(p.Key) + " as " + TypeName(p.Type) + ", not " +
                 TypeName(param.ParamType());
      continue;
    }
    warnings.push_back(UpdaterWarning(p.Key, param));
  }
  // A file the updater cannot use gets its one line; warnings only go with a usable one.
  if (!missing.empty()) throw EUsageError(c.words[1] + " lacks what the updater reads: " + missing);
  for (const std::string& warning : warnings) Warn(warning);
  WriteStdOut(c.words[1] + ": the updater can use it\n");
}

bool AsksForHelp(const std::string& word) { return word == "help" || word == "--help" || word == "-h"; }

void Zkc(const std::vector<String>& args) {
  const Command command = ParseCommandLine(args);
  const std::string verb = command.words.empty() ? "" : command.words[0];
  // "zkc set --help" as well as "zkc --help".
  if (AsksForHelp(verb) || std::any_of(command.words.begin(), command.words.end(), AsksForHelp)) {
    WriteStdOut(kUsage);
    return;
  }
  // A file made with the development key reads as damaged to an updater built with the vendor's.
  if (deployment::kDevelopmentCryptKey && command.cryptKey == deployment::kCryptKey && !verb.empty())
    WriteStdErr("zkc: no crypt key given (QUORVEX_CRYPT_KEY or --key-file): this uses the public development key, "
                "which only updaters built without a key of their own read\n");
  if (verb == "set") {
    Set(command);
  } else if (verb == "unset") {
    Unset(command);
  } else if (verb == "show") {
    Show(command);
  } else if (verb == "check") {
    Check(command);
  } else {
    throw EUsageError((verb.empty() ? std::string("no command") : "unknown command '" + verb + "'") +
                      "; 'zkc --help' shows the usage");
  }
}

}  // namespace

int main(int argc, char** argv) { return RunTool("zkc", argc, argv, Zkc); }
