// Deltas against the scripted FTP server: a signed update from 1.5 to 1.6 takes the delta when it
// gives the signed program, and on every way a delta can fail takes the full file in the same
// run; the end is always the signed 1.6 installed, or, where the full file is broken too, 1.5 back.
// Both programs carry the same random bytes after their image, so that a delta must take them
// from the installed program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "release/ReleaseFiles.h"
#include "signing/ReleaseSignature.h"
#include "tests/support/update_run.h"
#include "tools/release/DeltaEncoder.h"

namespace {

const std::string kRelease = "Quorvex_65542";
const std::string kDelta = "Quorvex_65542.from_65541";

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

std::string Signed(int32_t version, const std::string& compressed, const std::string& program, const TSecretKey& key) {
  const auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  return SignRelease(version, DigestOf(bytes(compressed), compressed.size()), DigestOf(bytes(program), program.size()),
                     key);
}

// What a case publishes beside the signed release, and what it does to the run.
struct TDeltaCase {
  std::string delta;            // empty: none on the server
  std::string deltaSignature;   // empty: none on the server
  bool fullFileBroken = false;  // the release file is damaged too
};

class DeltaUpdate : public UpdateRun {
 public:  // for the cases of the table below
  void SetUp() override {
    UpdateRun::SetUp();
    settings.Release.Trust = TReleaseTrust{true, {key.Public}};
    oldProgram = FixtureText("1.5") + shared;
    newProgram = FixtureText("1.6") + shared;
    std::ofstream(folder.Path("app/Quorvex.exe"), std::ios::binary | std::ios::trunc) << oldProgram;
    script.file = Deflated(newProgram);
    good = Text(MakeDelta(Bytes(oldProgram), Bytes(newProgram)));
  }
  static std::string RandomBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    return bytes;
  }
  bool NewProgramInstalled() { return Installed() == newProgram; }
  void ExpectOldProgramBack() {
    EXPECT_TRUE(Installed() == oldProgram) << "Quorvex.exe is the previous program, byte for byte";
    EXPECT_FALSE(Exists("Quorvex.temp"));
    EXPECT_TRUE(portable_shell::StartedPrograms().empty());
  }
  // The release and its signature as published, with what the case puts beside them.
  void Publish(const TDeltaCase& c) {
    script.otherFiles[kRelease + ".sig"] = ReleaseSignature();
    if (!c.delta.empty()) script.otherFiles[kDelta] = c.delta;
    if (!c.deltaSignature.empty()) script.otherFiles[kDelta + ".sig"] = c.deltaSignature;
    if (c.fullFileBroken) script.file[script.file.size() / 2] ^= 0x01;
  }
  std::string DeltaSignedBy(const std::string& delta, const TSecretKey& secret, int32_t version = 65542,
                            const std::string& program = std::string(), uint32_t from = 65541) {
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    const std::string& made = program.empty() ? newProgram : program;
    return SignDelta(version, from, DigestOf(bytes(delta), delta.size()), DigestOf(bytes(made), made.size()), secret);
  }
  long Count(const std::string& command) {
    const std::vector<std::string> commands = server->Commands();
    return std::count(commands.begin(), commands.end(), command);
  }
  std::string Log() { return ReadFile("QuorvexUpdater.log"); }
  size_t ReleaseSize() const { return script.file.size(); }
  const std::string& ReleaseFile() const { return script.file; }
  std::string ReleaseSignature() { return Signed(65542, script.file, newProgram, key.Secret); }

  TKeyPair key = NewKeyPair();
  const std::string shared = RandomBytes(64 << 10, 7);
  std::string oldProgram, newProgram;
  std::string good;
};

TEST_F(DeltaUpdate, AGoodDeltaIsInstalledAloneAndShownOnTheBar) {
  Publish({good, DeltaSignedBy(good, key.Secret)});
  Run();
  EXPECT_TRUE(NewProgramInstalled());
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_EQ(Count("RETR " + kRelease), 0) << "the full file is never fetched";
  EXPECT_EQ(Count("RETR " + kDelta), 1);
  EXPECT_EQ(maxSeen, static_cast<double>(good.size())) << "the bar shows the delta's transfer";
  const std::vector<std::string> commands = server->Commands();
  const auto at = [&](const std::string& c) { return std::find(commands.begin(), commands.end(), c) - commands.begin(); };
  EXPECT_LT(at("RETR " + kRelease + ".sig"), at("RETR " + kDelta + ".sig"));
  EXPECT_LT(at("RETR " + kDelta + ".sig"), at("RETR " + kDelta));
  EXPECT_NE(Log().find("delta from 65541 (1.5): " + std::to_string(good.size()) + " bytes instead of "),
            std::string::npos) << Log();
}

struct TFallback {
  const char* name;
  std::function<TDeltaCase(DeltaUpdate& t)> publish;
  const char* why;  // in the log's line that the full file follows
};

// Whether the delta's bytes may have been asked for: not once its signature refused it.
bool DeltaMayBeFetched(const std::string& why) {
  return why.find("signature") == std::string::npos && why.find("unknown key") == std::string::npos &&
         why.find("describes another program") == std::string::npos && why.find("larger than the release") == std::string::npos;
}
void PrintTo(const TFallback& c, std::ostream* out) { *out << c.name; }

class DeltaFallbacks : public DeltaUpdate, public ::testing::WithParamInterface<TFallback> {};

TEST_P(DeltaFallbacks, EndWithTheFullFileInTheSameRun) {
  Publish(GetParam().publish(*this));
  Run();
  EXPECT_TRUE(NewProgramInstalled());
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_EQ(Count("RETR " + kRelease), 1);
  EXPECT_EQ(maxSeen, static_cast<double>(script.file.size())) << "the bar starts again for the full file";
  EXPECT_NE(Log().find("was not used ("), std::string::npos) << Log();
  EXPECT_NE(Log().find(GetParam().why), std::string::npos) << Log();
  EXPECT_NE(Log().find("): the full file follows"), std::string::npos);
  if (!DeltaMayBeFetched(GetParam().why)) {
    EXPECT_EQ(Count("RETR " + kDelta), 0) << "refused before its bytes";
  }
}

std::string Flipped(std::string s, size_t at) {
  s[at] ^= 0x01;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    DeltaUpdate, DeltaFallbacks,
    ::testing::Values(
        TFallback{"no_delta", [](DeltaUpdate&) { return TDeltaCase{}; }, "the server has no signature file"},
        TFallback{"delta_without_signature", [](DeltaUpdate& t) { return TDeltaCase{t.good, ""}; },
                  "the server has no signature file"},
        TFallback{"signature_without_delta",
                  [](DeltaUpdate& t) { return TDeltaCase{"", t.DeltaSignedBy(t.good, t.key.Secret)}; }, "550"},
        TFallback{"foreign_key",
                  [](DeltaUpdate& t) { return TDeltaCase{t.good, t.DeltaSignedBy(t.good, NewKeyPair().Secret)}; },
                  "signed with an unknown key"},
        // A signature says what it is for: a release's, or a delta's from another base, is none
        // for this delta, and the delta's bytes are never asked for.
        TFallback{"release_signature_as_the_deltas",
                  [](DeltaUpdate& t) {
                    return TDeltaCase{t.ReleaseFile(), t.ReleaseSignature()};
                  },
                  "the signature file is a release's, not a delta's"},
        TFallback{"delta_signature_from_another_base",
                  [](DeltaUpdate& t) {
                    return TDeltaCase{t.good, t.DeltaSignedBy(t.good, t.key.Secret, 65542, std::string(), 65540)};
                  },
                  "is for a delta from 65540 (1.4), not from the installed 65541 (1.5)"},
        TFallback{"signature_for_another_version",
                  [](DeltaUpdate& t) { return TDeltaCase{t.good, t.DeltaSignedBy(t.good, t.key.Secret, 65543)}; },
                  "the signature is for version 65543"},
        TFallback{"signature_states_another_program",
                  [](DeltaUpdate& t) {
                    return TDeltaCase{t.good, t.DeltaSignedBy(t.good, t.key.Secret, 65542, Flipped(t.newProgram, 100))};
                  },
                  "describes another program"},
        TFallback{"delta_for_another_base",
                  [](DeltaUpdate& t) {
                    // The same bytes at other places: the delta takes them from where this base has them.
                    const std::string otherBase = FixtureText("1.5") + t.shared.substr(1000) + t.shared.substr(0, 1000);
                    const std::string other = Text(MakeDelta(Bytes(otherBase), Bytes(t.newProgram)));
                    return TDeltaCase{other, t.DeltaSignedBy(other, t.key.Secret)};
                  },
                  "does not decode against the installed program"},
        TFallback{"corrupt_delta_signed_as_it_is",
                  [](DeltaUpdate& t) {
                    const std::string corrupt = Flipped(t.good, t.good.size() / 2);
                    return TDeltaCase{corrupt, t.DeltaSignedBy(corrupt, t.key.Secret)};
                  },
                  "the delta"},
        TFallback{"delta_other_than_signed",
                  [](DeltaUpdate& t) { return TDeltaCase{Flipped(t.good, 5), t.DeltaSignedBy(t.good, t.key.Secret)}; },
                  "the delta differs from the signed SHA-256"},
        TFallback{"delta_larger_than_the_release",
                  [](DeltaUpdate& t) {
                    const std::string large = t.good + std::string(t.ReleaseSize(), '\0');
                    return TDeltaCase{large, t.DeltaSignedBy(large, t.key.Secret)};
                  },
                  "larger than the release file"},
        TFallback{"frame_without_checksum",
                  [](DeltaUpdate& t) {
                    std::string unchecked = t.good;
                    unchecked[4] &= ~0x04;                          // the frame header's checksum flag
                    unchecked.resize(unchecked.size() - 4);         // and the checksum itself
                    return TDeltaCase{unchecked, t.DeltaSignedBy(unchecked, t.key.Secret)};
                  },
                  "carries no checksum"}),
    [](const auto& info) { return std::string(info.param.name); });

// The installed program says 1.5 but its bytes are not those the delta was made from.
TEST_F(DeltaUpdate, AnInstalledProgramOtherThanTheBaseTakesTheFullFile) {
  std::string installed = oldProgram;
  installed[installed.size() - 10] ^= 0x01;
  std::ofstream(folder.Path("app/Quorvex.exe"), std::ios::binary | std::ios::trunc) << installed;
  Publish({good, DeltaSignedBy(good, key.Secret)});
  Run();
  EXPECT_TRUE(NewProgramInstalled());
  EXPECT_EQ(Count("RETR " + kRelease), 1);
}

// A cut delta leaves the session in step: the full file follows in it. A stalled one does not:
// the full file follows in a new session.
TEST_F(DeltaUpdate, ACutDeltaTakesTheFullFileInTheSameSession) {
  Publish({good, DeltaSignedBy(good, key.Secret)});
  script.partialFiles[kDelta] = {good.size() / 2, false};
  Run();
  EXPECT_TRUE(NewProgramInstalled());
  EXPECT_EQ(Count("RETR " + kRelease), 1);
  EXPECT_EQ(Count("USER quorvex"), 1);
}

TEST_F(DeltaUpdate, AStalledDeltaTakesTheFullFileInANewSession) {
  Publish({good, DeltaSignedBy(good, key.Secret)});
  script.partialFiles[kDelta] = {good.size() / 2, true};
  settings.Ftp.DataReadTimeoutMs = 300;
  Run();
  EXPECT_TRUE(NewProgramInstalled());
  EXPECT_EQ(Count("RETR " + kRelease), 1);
  EXPECT_EQ(Count("USER quorvex"), 2);
}

TEST_F(DeltaUpdate, AStalledDeltaSignatureTakesTheFullFileInANewSession) {
  Publish({good, DeltaSignedBy(good, key.Secret)});
  script.partialFiles[kDelta + ".sig"] = {10, true};
  settings.Ftp.DataReadTimeoutMs = 300;
  Run();
  EXPECT_TRUE(NewProgramInstalled());
  EXPECT_EQ(Count("RETR " + kDelta), 0) << "no delta without its signature";
  EXPECT_EQ(Count("USER quorvex"), 2);
  EXPECT_NE(Log().find("(its signature file: the signature file did not arrive"), std::string::npos) << Log();
}

TEST_F(DeltaUpdate, ABrokenDeltaAndABrokenFullFileBringThePreviousProgramBack) {
  Publish({Flipped(good, 5), DeltaSignedBy(good, key.Secret), true});
  Run();
  ExpectOldProgramBack();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"The downloaded file does not match its signature.", kRestored}));
}

TEST_F(DeltaUpdate, WithoutKeysNoDeltaIsAskedFor) {
  settings.Release.Trust = TReleaseTrust{};
  Publish({good, DeltaSignedBy(good, key.Secret)});
  Run();
  EXPECT_TRUE(NewProgramInstalled());
  for (const std::string& command : server->Commands()) EXPECT_EQ(command.find(".from_"), std::string::npos) << command;
}

// Abort during the delta's transfer, and during the full file's after a failed delta: the way
// back, as for the program's own transfer.
TEST_F(DeltaUpdate, AbortDuringTheDeltaTakesTheWayBack) {
  script.file += std::string(2000000, '\0');
  const std::string padded = good + std::string(1000000, '\0');  // long enough to be aborted in
  Publish({padded, DeltaSignedBy(padded, key.Secret)});
  script.chunkDelayMs = 1;
  duringTransfer = [this] { form->ButtonAbortClick(nullptr); };
  Run();
  ExpectOldProgramBack();
  EXPECT_EQ(Count("RETR " + kRelease), 0) << "no full file after an abort";
  EXPECT_NE(Log().find("the user aborted the download"), std::string::npos);
}

TEST_F(DeltaUpdate, AbortDuringTheFullFileAfterAFailedDeltaTakesTheWayBack) {
  script.file += std::string(2000000, '\0');
  Publish({Flipped(good, 5), DeltaSignedBy(good, key.Secret)});
  script.chunkDelayMs = 1;
  duringTransfer = [this] { form->ButtonAbortClick(nullptr); };
  Run();
  ExpectOldProgramBack();
  EXPECT_EQ(Count("RETR " + kRelease), 1);
  EXPECT_NE(Log().find("the user aborted the download"), std::string::npos);
}

// Abort at every point where messages are pumped, in the signed build's session with a delta
// that fails and in the unsigned build's session of the full file alone: each work event of the
// delta and of the full file, their work-end pumps, and the pumps between them. Each ends with the
// previous program back, the run ended and nothing started; an abort in the delta's part asks
// for no full file.
class AbortAtEveryPump : public DeltaUpdate, public ::testing::WithParamInterface<bool> {
 protected:
  bool Unsigned() const { return GetParam(); }
  // Where a pump is: in the delta's part or the full file's, and whether the panels show.
  std::string PumpPlace() {
    const std::vector<std::string> commands = server->Commands();
    const bool full = std::find(commands.begin(), commands.end(), "RETR " + kRelease) != commands.end();
    return std::string(full ? "full file" : "delta") + (form->PanelBottom->Visible() ? ", panels shown" : ", panels hidden");
  }
  void Arrange() {
    if (Unsigned()) {
      settings.Release.Trust = TReleaseTrust();
    } else {
      Publish({Flipped(good, good.size() / 2), DeltaSignedBy(good, key.Secret)});
    }
    // Pumps while the server is silent come as the machine's timing has it: none here, so that
    // the pumps are the same in every run.
    settings.Ftp.IdleSliceMs = settings.Ftp.DataReadTimeoutMs;
  }
};

TEST_P(AbortAtEveryPump, EndsWithThePreviousProgramBack) {
  Arrange();
  std::vector<std::string> places;
  onEveryPump = [&] { places.push_back(PumpPlace()); };
  Run();
  ASSERT_TRUE(NewProgramInstalled()) << "the run without an abort installs from the full file";
  ASSERT_GE(places.size(), Unsigned() ? 4u : 6u);
  size_t reached = 0;
  for (size_t point = 0; point < places.size(); ++point) {
    SCOPED_TRACE("abort at pump " + std::to_string(point) + ", " + places[point]);
    TearDown();
    std::filesystem::remove_all(folder.Path("app"));
    std::filesystem::remove(folder.Path("QuorvexUpdater.log"));
    SetUp();
    Arrange();
    size_t pump = 0;
    std::string place;  // where the abort came: pumps while the server is silent may shift it
    onEveryPump = [&] {
      if (pump++ != point) return;
      place = PumpPlace();
      form->ButtonAbortClick(nullptr);
    };
    Run();
    // A busy machine may bring the data in fewer, larger reads, each one work event: a run with
    // fewer pumps than the first never reaches the last points, and has nothing to abort there.
    if (place.empty()) continue;
    ++reached;
    ExpectOldProgramBack();
    EXPECT_FALSE(headless_ui::RanIdle()) << "the run ends";
    if (place.rfind("delta", 0) == 0) {
      EXPECT_EQ(Count("RETR " + kRelease), 0) << "no full file after an abort";
    }
    EXPECT_NE(Log().find("the run ends: aborted"), std::string::npos) << Log();
  }
  // The pumps before the data flows come in every run.
  EXPECT_GE(reached, 3u);
}

INSTANTIATE_TEST_SUITE_P(Sessions, AbortAtEveryPump, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "unsigned" : "signed_delta"); });

// An abort asked for before any client is known is stored, and the session's next step hears it.
TEST_F(DeltaUpdate, AnAbortBeforeAnyClientIsKnownTakesTheWayBack) {
  Publish({good, DeltaSignedBy(good, key.Secret)});
  StartServer();
  TFormMainDescription design = FormMainDescription();
  design.UniConnection = database;
  design.TimerStart.Enabled = false;
  form = Application->CreateForm<TFormMain>(design, settings);
  form->TimerStartTimer(form->TimerStart);
  ASSERT_EQ(form->RunState(), TRunState::rsHandedOver);
  form->ButtonAbortClick(nullptr);
  form->TimerTimer(form->Timer);
  ExpectOldProgramBack();
  EXPECT_EQ(form->RunState(), TRunState::rsEnding);
  for (const std::string& command : server->Commands()) EXPECT_EQ(command.rfind("RETR", 0), std::string::npos) << command;
  EXPECT_NE(Log().find("the run ends: aborted"), std::string::npos) << Log();
}

}  // namespace
