// quorvex-release: makes, publishes, lists, checks and withdraws releases of the main program
// for the updater. `quorvex-release --help` lists the commands; each takes --help too.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/net/tls_names.h"
#include "platform/os/console.h"
#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/os/pe_image.h"
#include "release/ReleaseFiles.h"
#include "tools/release/DeltaEncoder.h"
#include "tools/release/Publish.h"
#include "tools/release/ReleaseCommandLine.h"
#include "tools/release/ReleaseDatabase.h"
#include "tools/release/ReleaseDeltas.h"
#include "tools/release/ReleaseInspection.h"
#include "tools/release/ReleaseKeys.h"
#include "tools/release/ReleasePackage.h"
#include "tools/release/ReleaseStore.h"
#include "tools/release/ReleaseTls.h"
#include "tools/release/Withdraw.h"
#include "tools/tool_main.h"

namespace {

// Forward-declared so TCommandRun can take a TCommand.
struct TCommand;
using TCommandRun = void (*)(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);
// One command: its word, its usage line, its help text and the function that runs it.
struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Help;
  TCommandRun Run;
};

// Declared ahead so kCommands can name the functions before they are defined.
void PublishCommand(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);
void ListCommand(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);
void VerifyCommand(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);
void WithdrawCommand(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);
void KeygenCommand(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);
void PubkeyCommand(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);
void VersionCommand(const TCommand&, TReleaseCommandLine&, const std::vector<std::string>&);

// The order here is the order of the usage text and of CommandNames. An entry whose name begins
// with '-' is left out of CommandNames.
const TCommand kCommands[] = {
    {"publish",
     "publish [--sign KEYFILE [--delta-from OLD.exe]... [--deltas N [--keys KEY,...]]] PROGRAM DEST "
     "[--db HOST:PORT --db-user USER --db-name NAME] [--replace] [--tls-ca FILE] [--db-fingerprints LIST]",
     "  Publishes PROGRAM under its version: DEST/Quorvex_<n> (one zlib stream of the file) and, with\n"
     "  --sign, DEST/Quorvex_<n>.sig; each goes up under a temporary name and is renamed into place,\n"
     "  and only then, with --db, is the version's row inserted. DEST is a folder or\n"
     "  ftp://USER@HOST[:PORT]/FOLDER/ (the FTP password from QUORVEX_FTP_PASSWORD, or asked for).\n"
     "  A version already published (a row, or other files under its names) needs --replace.\n"
     "  Without --db, prints the SQL that publishes the version.\n"
     "  --delta-from OLD.exe (repeatable) also publishes Quorvex_<n>.from_<old> and its .sig: a signed\n"
     "  delta that updaters with OLD.exe installed fetch instead of the whole file; --deltas N makes\n"
     "  them from the N highest versions below <n> in DEST, each only once it verifies against its own\n"
     "  .sig with the keys this build trusts, --keys (the old key after a roll-over) or the --sign key.\n"
     "  Deltas need --sign; --replace replaces them.\n"
     "  `quorvex-release [--sign KEYFILE] PROGRAM FOLDER [--db ...]` does the same.\n",
     PublishCommand},
    {"list", "list SOURCE [--db HOST:PORT --db-user USER --db-name NAME] [--keys KEY,... | --unsigned] [--tls-ca FILE] [--db-fingerprints LIST]",
     "  Each version in SOURCE (a folder or an ftp:// address) and in the table: its file and size,\n"
     "  its .sig, its row, what is missing, and what the updater would do with it. With --db the\n"
     "  version updaters are sent to (the highest in the table) is marked, and the exit status is 1\n"
     "  when the updater would refuse it.\n",
     ListCommand},
    {"verify", "verify VERSION SOURCE [--keys KEY,... | --unsigned] [--tls-ca FILE]",
     "  Fetches the release of VERSION (65542 or 1.6) as the updater does and runs the updater's\n"
     "  own check: signature, sizes, digests, inflating, the program's version; then each delta to\n"
     "  it, applied to its base as published in SOURCE. Exit status 0 when the updater would install\n"
     "  it, 1 when it would refuse it or any of its deltas.\n",
     VerifyCommand},
    {"withdraw", "withdraw VERSION [DEST] --db HOST:PORT --db-user USER --db-name NAME [--delete-files] [--tls-ca FILE] [--db-fingerprints LIST]",
     "  Removes the version's rows, then, with --delete-files, its files in DEST and the deltas to\n"
     "  it (deltas from it stay: clients may have it installed). Clients that installed it keep it\n"
     "  until a higher version is published.\n",
     WithdrawCommand},
    {"keygen", "keygen KEYFILE",
     "  Writes a new signing key to KEYFILE (which must not exist; only its owner may read it) and\n"
     "  prints its public key, the text for QUORVEX_RELEASE_KEYS.\n",
     KeygenCommand},
    {"pubkey", "pubkey KEYFILE", "  Prints the public key of an existing key file.\n", PubkeyCommand},
    {"--version", "--version PROGRAM", "  Prints the version of PROGRAM as the updater reads it: number (major.minor).\n",
     VersionCommand},
};

// Appended after every command's usage line in the general help.
const char kPasswords[] =
    "--tls-ca FILE: the FTP server proves itself with a certificate of a CA in FILE (PEM), over explicit\n"
    "FTPS; without it, the tool speaks to FTP servers as this build's updater does.\n"
    "--db-fingerprints LIST: the database's certificate is pinned to one of these SHA-1 fingerprints\n"
    "(as openssl x509 -noout -fingerprint -sha1 prints them, separated by commas), over TLS;\n"
    "without it, as this build's updater does.\n"
    "The publisher's database password comes from QUORVEX_PUBLISHER_DB_PASSWORD (the older\n"
    "QUORVEX_DB_PASSWORD is still read) and the FTP password from QUORVEX_FTP_PASSWORD; on a\n"
    "terminal, a missing one is asked for, and without one it is a usage error.\n"
    "--keys: public keys separated by commas; without it, those this build's updater trusts.\n"
    "--unsigned: list or verify without checking signatures, for releases meant to be unsigned\n"
    "(a build that trusts no keys refuses to check without --keys or --unsigned).\n";

// Built from kCommands, so a new entry appears in the general help with no other change.
std::string Usage() {
  std::string text = "usage: quorvex-release COMMAND ...\n";
  for (const TCommand& command : kCommands) text += std::string("  quorvex-release ") + command.Usage + "\n";
  return text + kPasswords;
}

// Exact match on the command word; null when none matches.
const TCommand* CommandNamed(const std::string& name) {
  for (const TCommand& command : kCommands)
    if (name == command.Name) return &command;
  return nullptr;
}

// Example: yields "publish, list, verify, withdraw, keygen, pubkey"; "--version" is skipped.
std::string CommandNames() {
  std::string names;
  for (const TCommand& command : kCommands)
    if (command.Name[0] != '-') names += (names.empty() ? "" : ", ") + std::string(command.Name);
  return names;
}

// Any of these three words asks for help.
bool AsksForHelp(const std::string& word) { return word == "--help" || word == "-h" || word == "help"; }

// The error repeats the command's usage line.
void RequireOperands(const std::vector<std::string>& operands, const TCommand& command, size_t least, size_t most) {
  if (operands.size() < least || operands.size() > most)
    throw EUsageError{std::string("usage: quorvex-release ") + command.Usage};
}

// Opens a release store, asking for the FTP password only once everything else is known good.
std::unique_ptr<TReleaseStore> OpenStore(const std::string& destination, const TReleaseCommandLine& line) {
  // Empty for a folder store.
  std::string password;
  // Read for every destination, so a bad --tls-ca fails even when the destination is a folder.
  const std::optional<TTlsTrust> tls = FtpTlsOf(line);
  if (IsFtpAddress(destination)) {
    const TFtpAddress address = ParseFtpAddress(destination);
    // The host is checked for certificate checking only when TLS is in use.
    const std::string problem = tls ? TlsHostProblem(address.Host) : std::string();
    if (!problem.empty())
      throw EUsageError{"'" + destination + "': " + problem + ", so no certificate can be checked against it"};
    // Asked for last, after the address and TLS settings have passed.
    password = SecretFor("QUORVEX_FTP_PASSWORD", "FTP password for " + address.Text() + ": ");
  }
  return OpenReleaseStore(destination, password, tls);
}

// The options of a command: its own, and those of the database when it takes them.
std::set<std::string> Options(std::set<std::string> own, bool database) {
  // The database options are added to the command's own set.
  if (database) own.insert(kDatabaseOptions.begin(), kDatabaseOptions.end());
  return own;
}

// Updaters are sent to the highest version published: a lower one reaches nobody. Where the
// table is not given, the folder's files tell.
void NoteAHigherVersion(uint32_t version, const TDatabaseSettings& db, TReleaseStore& store) {
  // Stays 0 when the table is empty or no file names a version, so nothing is printed.
  uint32_t highest = 0;
  std::string where;
  if (db.given) {
    const std::set<uint32_t> rows = PublishedVersions(db);
    if (!rows.empty()) highest = *rows.rbegin();
    where = "the table versions of " + DatabaseText(db);
  } else {
    // The store's names include the files just published, so the new version itself counts.
    for (const String& name : store.Names())
      if (const std::optional<uint32_t> found = ReleaseFileVersion(name)) highest = std::max(highest, *found);
    where = store.Where(u"");
  }
  if (highest > version)
    WriteStdOut("note: no updater is sent to " + VersionText(version) + ": " + where + " holds the higher version " +
                VersionText(highest) + ", to which updaters are sent\n");
}

// The keys an earlier release is verified with before a delta is made from it: those the build
// trusts, those given as --keys (the old key, after a roll-over), and the signing key itself.
TReleaseTrust BaseTrust(const std::optional<std::string>& keys, const TSecretKey& signingKey) {
  // Build keys, then the --keys list, then the signing key's own public key; Required is forced
  // true, so bases are always checked.
  TReleaseTrust trust = ReleaseTrustOfTheBuild();
  if (keys) {
    const TReleaseTrust given = TrustFrom(keys);
    trust.Keys.insert(trust.Keys.end(), given.Keys.begin(), given.Keys.end());
  }
  // ReadKeyFile already required PublicKeyOf to succeed for this key.
  trust.Keys.push_back(PublicKeyOf(signingKey).value());
  trust.Required = true;
  return trust;
}

// Every cheap check, such as options, operands, the key, program versions and the destination
// form, runs before the store is opened and the password asked for. Packing and publishing come
// after.
void PublishCommand(const TCommand& command, TReleaseCommandLine& line, const std::vector<std::string>& operands) {
  line.TakeOnly(command.Name,
                Options({"--sign", "--replace", "--delta-from", "--deltas", "--keys", "--tls-ca"}, true));
  RequireOperands(operands, command, 2, 2);
  // Deltas are signed, so both delta options need --sign.
  if (!line.keyFile && (line.Has("--delta-from") || line.Has("--deltas")))
    throw EUsageError{"deltas are only for signed releases: give --sign KEYFILE"};
  if (line.Has("--delta-from") || line.Has("--deltas")) RequireDeltaEncoder();
  const std::optional<TSecretKey> key = line.keyFile ? std::optional<TSecretKey>(ReadKeyFile(*line.keyFile)) : std::nullopt;
  const String program = Utf8ToString(operands[0]);
  // The result is not used: the calls fail early when a program is missing or has no version.
  VersionOf(program);
  for (const String& old : line.deltaFrom) VersionOf(old);
  CheckDestination(operands[1]);
  line.CompleteDatabase(command.Name);
  const std::unique_ptr<TReleaseStore> store = OpenStore(operands[1], line);
  TReleasePackage release = PackRelease(program, key);
  WriteStdOut("version " + VersionText(release.Version) + "\n");
  // The tool cannot know whether the vendor meant to sign the program: it says so each time.
  if (!PeHasCertificateTable(release.Program.data(), release.Program.size()))
    WriteStdOut("note: " + operands[0] + " carries no Authenticode signature: Windows names no publisher when it "
                "starts it (sign it with scripts/authenticode-sign before publishing, if you meant to)\n");
  const TPublishOptions options{line.db, line.replace};
  // A version that is published already is refused before any delta is made for it.
  RefuseAlreadyPublished(release, *store, options);
  if (key) {
    // Files first, then published bases; RefuseVersion then turns a base given both ways into a
    // usage error.
    AddDeltasFromFiles(release, line.deltaFrom, *key);
    // A count of 0 skips the published pass.
    if (line.deltas)
      AddDeltasFromPublished(release, *store, store->Names(), line.deltas, *key, BaseTrust(line.keys, *key));
  }
  Publish(release, *store, options);
  // Runs after publishing and may only print a note.
  NoteAHigherVersion(release.Version, line.db, *store);
}

// The policy is built before the store is opened, so a bad key option fails without connecting.
void ListCommand(const TCommand& command, TReleaseCommandLine& line, const std::vector<std::string>& operands) {
  line.TakeOnly(command.Name, Options({"--keys", "--unsigned", "--tls-ca"}, true));
  RequireOperands(operands, command, 1, 1);
  const TReleasePolicy policy = PolicyFrom(line.keys, line.unsignedReleases);
  CheckDestination(operands[0]);
  line.CompleteDatabase(command.Name);
  const std::unique_ptr<TReleaseStore> store = OpenStore(operands[0], line);
  // Rows are read only with --db; otherwise ListReleases is told the table was not asked.
  if (!ListReleases(*store, line.db.given ? std::optional(PublishedVersions(line.db)) : std::nullopt, policy))
    throw EToolFailure{"the version updaters are sent to would be refused"};
}

// Takes no database options: verify judges only the files.
void VerifyCommand(const TCommand& command, TReleaseCommandLine& line, const std::vector<std::string>& operands) {
  line.TakeOnly(command.Name, Options({"--keys", "--unsigned", "--tls-ca"}, false));
  RequireOperands(operands, command, 2, 2);
  const uint32_t version = ParseVersion(operands[0]);
  const TReleasePolicy policy = PolicyFrom(line.keys, line.unsignedReleases);
  CheckDestination(operands[1]);
  const std::unique_ptr<TReleaseStore> store = OpenStore(operands[1], line);
  const TReleaseVerdict verdict = CheckPublishedRelease(*store, version, policy);
  WriteStdOut(VersionText(version) + ": " + verdict.Text + "\n");
  bool deltaRefused = false;
  // Every delta is checked and printed even when the release itself is refused, before either
  // failure is thrown.
  for (const uint32_t from : DeltasTo(version, store->Names())) {
    const TDeltaVerdict delta = CheckPublishedDelta(*store, version, from, policy);
    WriteStdOut("  delta from " + VersionText(from) + ": " + delta.Text + "\n");
    deltaRefused = deltaRefused || delta.Refused;
  }
  // The release's refusal is reported ahead of any delta's.
  if (!verdict.Installed) throw EToolFailure{"version " + VersionText(version) + " would be refused"};
  if (deltaRefused) throw EToolFailure{"a delta to version " + VersionText(version) + " would be refused"};
}

// DEST is optional unless --delete-files is given.
void WithdrawCommand(const TCommand& command, TReleaseCommandLine& line, const std::vector<std::string>& operands) {
  line.TakeOnly(command.Name, Options({"--delete-files", "--tls-ca"}, true));
  RequireOperands(operands, command, 1, 2);
  const uint32_t version = ParseVersion(operands[0]);
  // The table is required, since withdrawal works by removing rows.
  if (!line.db.given) throw EUsageError{"withdraw needs --db HOST:PORT with --db-user and --db-name"};
  if (line.deleteFiles && operands.size() < 2) throw EUsageError{"--delete-files needs the DEST the files are in"};
  if (operands.size() == 2) CheckDestination(operands[1]);
  line.CompleteDatabase(command.Name);
  // Without --delete-files the store is not opened, though a given DEST is still checked for form.
  const std::unique_ptr<TReleaseStore> store = line.deleteFiles ? OpenStore(operands[1], line) : nullptr;
  Withdraw(line.db, version, store.get());
}

// Takes no options.
void KeygenCommand(const TCommand& command, TReleaseCommandLine& line, const std::vector<std::string>& operands) {
  line.TakeOnly(command.Name, {});
  RequireOperands(operands, command, 1, 1);
  WriteStdOut(PublicKeyText(WriteNewKeyFile(Utf8ToString(operands[0]))) + "\n");
}

void PubkeyCommand(const TCommand& command, TReleaseCommandLine& line, const std::vector<std::string>& operands) {
  line.TakeOnly(command.Name, {});
  RequireOperands(operands, command, 1, 1);
  // Fails through ReadKeyFile for a missing or damaged file.
  WriteStdOut(PublicKeyText(*PublicKeyOf(ReadKeyFile(Utf8ToString(operands[0])))) + "\n");
}

// Prints the version in VersionText's form.
void VersionCommand(const TCommand& command, TReleaseCommandLine& line, const std::vector<std::string>& operands) {
  line.TakeOnly(command.Name, {});
  RequireOperands(operands, command, 1, 1);
  WriteStdOut(VersionText(VersionOf(Utf8ToString(operands[0]))) + "\n");
}

// Dispatches to the command named by the first word, or to publish when that word is an existing
// file.
void Run(const std::vector<String>& args) {
  TReleaseCommandLine line = ParseReleaseCommandLine(args);
  const std::vector<std::string>& words = line.words;
  if (words.empty()) throw EUsageError{"no command; see quorvex-release --help"};
  // General help only when the help word is alone.
  if (words.size() == 1 && AsksForHelp(words[0])) {
    WriteStdOut(Usage());
    return;
  }
  const TCommand* command = CommandNamed(words[0]);
  // Per-command help only when exactly two words are given.
  if (command && words.size() == 2 && AsksForHelp(words[1])) {
    WriteStdOut(std::string("usage: quorvex-release ") + command->Usage + "\n" + command->Help);
    return;
  }
  // A first word that names neither a command nor a file is a usage error listing the commands.
  if (!command) {
    // The form without a command word starts with the program to publish.
    if (!FileExists(Utf8ToString(words[0])))
      throw EUsageError{"'" + words[0] + "' is no command and no file; the commands are " + CommandNames()};
    // Every word, the program included, becomes publish's operands.
    PublishCommand(*CommandNamed("publish"), line, words);
    return;
  }
  // The command word is dropped, so operands start with the command's first argument.
  command->Run(*command, line, std::vector<std::string>(words.begin() + 1, words.end()));
}

}  // namespace

// RunTool is given the tool name and Run.
int main(int argc, char** argv) { return RunTool("quorvex-release", argc, argv, Run); }
