// zkc: makes and checks the updater's parameter file without writing code.
//   zkc set FILE KEY TYPE [VALUE]   create or load FILE, set one parameter, save
//   zkc unset FILE KEY              remove one parameter
//   zkc show FILE                   KEY<TAB>TYPE<TAB>VALUE per parameter, sorted by key; keys
//                                   and texts with \\, \t, \r, \n escaped
//   --key TEXT, anywhere: the crypt key instead of the built-in one
#include <string>
#include <vector>

#include "deployment_settings.h"
#include "platform/os/console.h"
#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"
#include "settings/ZKCryptorEngine.h"
#include "tools/zkc/param_text.h"

namespace {

const char kUsage[] =
    "usage: zkc [--key TEXT] set FILE KEY TYPE [VALUE]\n"
    "       zkc [--key TEXT] unset FILE KEY\n"
    "       zkc [--key TEXT] show FILE\n"
    "TYPE: none bool int8 uint8 int16 uint16 int32 uint32 int64 uint64 single double\n"
    "      datetime (ISO 8601) char string stream (VALUE is @FILE)\n";

struct Command {
  String cryptKey = deployment::kCryptKey;
  std::vector<std::string> words;
};

Command ParseCommandLine(const std::vector<String>& args) {
  Command command;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == u"--key") {
      if (i + 1 >= args.size()) throw EUsageError("--key needs the key text");
      command.cryptKey = args[++i];
      if (command.cryptKey.empty()) throw EUsageError("--key needs a key text that is not empty");
    } else {
      command.words.push_back(StringToUtf8(args[i]));
    }
  }
  return command;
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
  WriteReplacing(file, file + u".new", [&](TFileStream& next) { engine.SaveToStream(next); });
}

void Set(const Command& c) {
  if (c.words.size() != 4 && c.words.size() != 5) throw EUsageError("set takes FILE KEY TYPE [VALUE]");
  const String file = Utf8ToString(c.words[1]);
  const auto type = ParseTypeName(c.words[3]);
  if (!type) throw EUsageError("unknown type '" + c.words[3] + "'");
  if (c.words.size() == 4 && *type != cptNone) throw EUsageError("set needs a VALUE for type " + c.words[3]);
  auto param = ParseParam(*type, c.words.size() == 5 ? c.words[4] : std::string());
  TZKCryptorEngine engine(c.cryptKey);
  LoadExisting(engine, file);
  engine.Params.AddOrSetValue(Utf8ToString(c.words[2]), std::move(param));
  SaveReplacing(engine, file);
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

void Zkc(const std::vector<String>& args) {
  const Command command = ParseCommandLine(args);
  const std::string verb = command.words.empty() ? "" : command.words[0];
  if (verb == "set") {
    Set(command);
  } else if (verb == "unset") {
    Unset(command);
  } else if (verb == "show") {
    Show(command);
  } else if (verb == "help" || verb == "--help" || verb == "-h") {
    WriteStdOut(kUsage);
  } else {
    throw EUsageError((verb.empty() ? std::string("no command") : "unknown command '" + verb + "'") +
                      "; 'zkc help' shows the usage");
  }
}

}  // namespace

int main(int argc, char** argv) { return RunTool("zkc", argc, argv, Zkc); }
