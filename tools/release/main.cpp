// quorvex-release: makes, publishes, lists, checks and withdraws releases of the main program
// for the updater. `quorvex-release --help` lists the commands; each takes --help too.
#include <string>
#include <vector>

#include "platform/os/console.h"
#include "platform/os/file_version.h"
#include "tools/release/Publish.h"
#include "tools/release/ReleaseCommandLine.h"
#include "tools/release/ReleaseDatabase.h"
#include "tools/release/ReleaseInspection.h"
#include "tools/release/ReleaseKeys.h"
#include "tools/release/ReleasePackage.h"
#include "tools/release/ReleaseStore.h"
#include "tools/release/Withdraw.h"
#include "tools/tool_main.h"

namespace {

struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Help;
};

const TCommand kCommands[] = {
    {"publish", "publish [--sign KEYFILE] PROGRAM DEST [--db HOST:PORT --db-user USER --db-name NAME] [--replace]",
     "  Publishes PROGRAM under its version: DEST/Quorvex_<n> (one zlib stream of the file) and, with\n"
     "  --sign, DEST/Quorvex_<n>.sig; each goes up under a temporary name and is renamed into place,\n"
     "  and only then, with --db, is the version's row inserted. DEST is a folder or\n"
     "  ftp://USER@HOST[:PORT]/FOLDER/ (the FTP password from QUORVEX_FTP_PASSWORD, or asked for).\n"
     "  A version already published (a row, or other files under its names) needs --replace.\n"
     "  Without --db, prints the SQL that publishes the version.\n"
     "  `quorvex-release [--sign KEYFILE] PROGRAM FOLDER [--db ...]` does the same.\n"},
    {"list", "list SOURCE [--db HOST:PORT --db-user USER --db-name NAME] [--keys KEY,...]",
     "  Each version in SOURCE (a folder or an ftp:// address) and in the table: its file and size,\n"
     "  its .sig, its row, what is missing, and what the updater would do with it.\n"},
    {"verify", "verify VERSION SOURCE [--keys KEY,...]",
     "  Fetches the release of VERSION (65542 or 1.6) as the updater does and runs the updater's\n"
     "  own check: signature, sizes, digests, inflating, the program's version. Exit status 0 when\n"
     "  the updater would install it, 1 when it would refuse it.\n"},
    {"withdraw", "withdraw VERSION [DEST] --db HOST:PORT --db-user USER --db-name NAME [--delete-files]",
     "  Removes the version's rows, then, with --delete-files, its files in DEST. Clients that\n"
     "  installed it keep it until a higher version is published.\n"},
    {"keygen", "keygen KEYFILE",
     "  Writes a new signing key to KEYFILE (which must not exist; only its owner may read it) and\n"
     "  prints its public key, the text for QUORVEX_RELEASE_KEYS.\n"},
    {"pubkey", "pubkey KEYFILE", "  Prints the public key of an existing key file.\n"},
    {"--version", "--version PROGRAM", "  Prints the version of PROGRAM as the updater reads it: number (major.minor).\n"},
};

const char kPasswords[] =
    "The database password comes from QUORVEX_DB_PASSWORD and the FTP password from\n"
    "QUORVEX_FTP_PASSWORD; on a terminal, a missing one is asked for.\n"
    "--keys: public keys separated by commas; without it, those this build's updater trusts.\n";

std::string Usage() {
  std::string text = "usage: quorvex-release COMMAND ...\n";
  for (const TCommand& command : kCommands) text += std::string("  quorvex-release ") + command.Usage + "\n";
  return text + kPasswords;
}

const TCommand* CommandNamed(const std::string& name) {
  for (const TCommand& command : kCommands)
    if (name == command.Name) return &command;
  return nullptr;
}

bool AsksForHelp(const std::string& word) { return word == "--help" || word == "-h" || word == "help"; }

// The command's operands, or a usage error naming its form.
const std::vector<std::string>& Operands(const TReleaseCommandLine& line, const TCommand& command, size_t least,
                                         size_t most) {
  if (line.words.size() < least || line.words.size() > most)
    throw EUsageError{std::string("usage: quorvex-release ") + command.Usage};
  return line.words;
}

std::unique_ptr<TReleaseStore> OpenStore(const std::string& destination) {
  std::string password;
  if (IsFtpAddress(destination))
    password = SecretFor("QUORVEX_FTP_PASSWORD", "FTP password for " + ParseFtpAddress(destination).Text() + ": ");
  return OpenReleaseStore(destination, password);
}

// words: [publish] PROGRAM DEST
void PublishCommand(TReleaseCommandLine& line, std::vector<std::string> words) {
  const TCommand& command = *CommandNamed("publish");
  line.TakeOnly(command.Name, {"--sign", "--replace", "--db", "--db-user", "--db-password", "--db-name"});
  if (words.size() != 2) throw EUsageError{std::string("usage: quorvex-release ") + command.Usage};
  const std::optional<TSecretKey> key = line.keyFile ? std::optional<TSecretKey>(ReadKeyFile(*line.keyFile)) : std::nullopt;
  const String program = Utf8ToString(words[0]);
  VersionOf(program);  // a usage error before any password is asked for
  if (IsFtpAddress(words[1])) ParseFtpAddress(words[1]);
  line.CompleteDatabase(command.Name);
  const std::unique_ptr<TReleaseStore> store = OpenStore(words[1]);
  const TReleasePackage release = PackRelease(program, key);
  WriteStdOut("version " + VersionText(release.Version) + "\n");
  Publish(release, *store, TPublishOptions{line.db, line.replace});
}

void Run(const std::vector<String>& args) {
  TReleaseCommandLine line = ParseReleaseCommandLine(args);
  const std::vector<std::string>& words = line.words;
  if (words.empty() || (words.size() == 1 && AsksForHelp(words[0]))) {
    if (words.empty()) throw EUsageError{"no command; see quorvex-release --help"};
    WriteStdOut(Usage());
    return;
  }
  const TCommand* command = CommandNamed(words[0]);
  if (command && words.size() == 2 && AsksForHelp(words[1])) {
    WriteStdOut(std::string("usage: quorvex-release ") + command->Usage + "\n" + command->Help);
    return;
  }
  const std::string name = command ? command->Name : "";
  const std::vector<std::string> operands(words.begin() + (command ? 1 : 0), words.end());
  if (!command) {
    PublishCommand(line, operands);  // the form without a command word
  } else if (name == "publish") {
    PublishCommand(line, operands);
  } else if (name == "list") {
    line.TakeOnly(name, {"--keys", "--db", "--db-user", "--db-password", "--db-name"});
    Operands(line, *command, 2, 2);
    const TReleaseTrust trust = TrustFrom(line.keys);
    if (IsFtpAddress(operands[0])) ParseFtpAddress(operands[0]);
    line.CompleteDatabase(name);
    const std::unique_ptr<TReleaseStore> store = OpenStore(operands[0]);
    ListReleases(*store, line.db.given ? std::optional(PublishedVersions(line.db)) : std::nullopt, trust);
  } else if (name == "verify") {
    line.TakeOnly(name, {"--keys"});
    Operands(line, *command, 3, 3);
    const uint32_t version = ParseVersion(operands[0]);
    const TReleaseTrust trust = TrustFrom(line.keys);
    if (IsFtpAddress(operands[1])) ParseFtpAddress(operands[1]);
    const std::unique_ptr<TReleaseStore> store = OpenStore(operands[1]);
    const TReleaseVerdict verdict = CheckPublishedRelease(*store, version, trust);
    WriteStdOut(VersionText(version) + ": " + verdict.Text + "\n");
    if (!verdict.Installed) throw EToolFailure{"version " + VersionText(version) + " would be refused"};
  } else if (name == "withdraw") {
    line.TakeOnly(name, {"--delete-files", "--db", "--db-user", "--db-password", "--db-name"});
    Operands(line, *command, 2, 3);
    const uint32_t version = ParseVersion(operands[0]);
    if (!line.db.given) throw EUsageError{"withdraw needs --db HOST:PORT with --db-user and --db-name"};
    if (line.deleteFiles && operands.size() < 2) throw EUsageError{"--delete-files needs the DEST the files are in"};
    if (operands.size() == 2 && IsFtpAddress(operands[1])) ParseFtpAddress(operands[1]);
    line.CompleteDatabase(name);
    const std::unique_ptr<TReleaseStore> store = line.deleteFiles ? OpenStore(operands[1]) : nullptr;
    Withdraw(line.db, version, store.get());
  } else if (name == "keygen") {
    line.TakeOnly(name, {});
    Operands(line, *command, 2, 2);
    WriteStdOut(PublicKeyText(WriteNewKeyFile(Utf8ToString(operands[0]))) + "\n");
  } else if (name == "pubkey") {
    line.TakeOnly(name, {});
    Operands(line, *command, 2, 2);
    WriteStdOut(PublicKeyText(*PublicKeyOf(ReadKeyFile(Utf8ToString(operands[0])))) + "\n");
  } else if (name == "--version") {
    line.TakeOnly(name, {});
    Operands(line, *command, 2, 2);
    WriteStdOut(VersionText(VersionOf(Utf8ToString(operands[0]))) + "\n");
  }
}

}  // namespace

int main(int argc, char** argv) { return RunTool("quorvex-release", argc, argv, Run); }
