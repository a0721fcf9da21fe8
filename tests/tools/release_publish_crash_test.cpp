// Publishing to a folder, ended at each file operation in turn, as a kill or a power cut would
// end it: under the final names there is never a part of a file, never a signature without its
// program, and the same command run again completes the publish.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/crash_file_layer.h"
#include "release/ReleaseFiles.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tools/release/Publish.h"
#include "tools/release/ReleaseDeltas.h"
#include "tools/release/StoreBackends.h"

namespace {

class CrashedPublish : public ::testing::Test {
 protected:
  TempFolder folder;
  const TSecretKey key = NewKeyPair().Secret;
  const TReleasePackage release = PackRelease(Utf8ToString(kPeFixtures + "Quorvex-1.6.exe"), key);
  const TReleasePackage other = PackRelease(OtherBuild(), key);  // the same version, other bytes
  const std::string program = StringToUtf8(ReleaseFileName(65542));
  const std::string signature = program + ".sig";
  const std::string delta = StringToUtf8(DeltaFileName(65542, 65541));
  const std::string deltaSignature = delta + ".sig";

  TReleasePackage WithDelta() const {
    TReleasePackage withDelta = release;
    AddDelta(withDelta, folder.Read(kPeFixtures + "Quorvex-1.5.exe"), 65541, key);  // an absolute path
    return withDelta;
  }

  String OtherBuild() const {
    std::filesystem::copy_file(kPeFixtures + "Quorvex-1.6.exe", folder.Path("other.exe"));
    std::ofstream(folder.Path("other.exe"), std::ios::app | std::ios::binary) << "another build";
    return folder.Name("other.exe");
  }

  // Publishes in a child that the file layer ends at operation crashAt (0: never); returns its
  // exit status and the operations it counted.
  std::pair<int, int> PublishInChild(const TReleasePackage& what, bool replace, int crashAt, bool powerCut) {
    const std::string countFile = folder.Path("count.txt").string();
    std::filesystem::remove(countFile);
    const pid_t child = fork();
    if (child == 0) {
      alarm(60);  // a hung child ends on its own
      const String store = folder.Name("pub") + u"/";
      crash_layer::PlanCrash(store, crashAt, powerCut);
      try {
        Publish(what, *OpenFolderStore(store, crash_layer::Files()), TPublishOptions{{}, replace});
      } catch (...) {
        _exit(1);
      }
      std::ofstream(countFile) << crash_layer::OperationsCounted();
      _exit(0);
    }
    int status = 0, counted = 0;
    waitpid(child, &status, 0);
    std::ifstream(countFile) >> counted;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, counted};
  }

  Bytes Published(const std::string& name) const { return folder.Read("pub/" + name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder.Path("pub/" + name)); }

  void ExpectOnlyFinalNames() {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("pub"))) {
      const auto name = entry.path().filename();
      EXPECT_TRUE(name == program || name == signature || name == delta || name == deltaSignature) << entry.path();
    }
  }

  void Reset() {
    std::filesystem::remove_all(folder.Path("pub"));
    std::filesystem::create_directories(folder.Path("pub"));
  }
};

TEST_F(CrashedPublish, EveryCrashPointLeavesWholeFilesAndARerunCompletes) {
  Reset();
  const auto [status, operations] = PublishInChild(release, false, 0, false);
  ASSERT_EQ(status, 0);
  ASSERT_GE(operations, 8) << "two files created, written, flushed and renamed";
  for (const bool powerCut : {false, true}) {
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE((powerCut ? "power cut at operation " : "kill at operation ") + std::to_string(k));
      Reset();
      EXPECT_EQ(PublishInChild(release, false, k, powerCut).first, crash_layer::kCrashExitCode);
      if (Exists(program)) {
        EXPECT_EQ(Published(program), release.Compressed) << "a part of the program";
      }
      if (Exists(signature)) {
        EXPECT_TRUE(Exists(program)) << "a signature without its program";
        EXPECT_EQ(Published(signature), release.Signature);
      }
      EXPECT_EQ(PublishInChild(release, false, 0, false).first, 0) << "the same command again";
      EXPECT_EQ(Published(program), release.Compressed);
      EXPECT_EQ(Published(signature), release.Signature);
      ExpectOnlyFinalNames();
    }
  }
}

// The deltas go into place after the program and its signature: a client that finds a delta finds
// the release it leads to.
TEST_F(CrashedPublish, APublishWithADeltaEndedAnywhereLeavesWholeFilesInOrderAndARerunCompletes) {
  const TReleasePackage withDelta = WithDelta();
  Reset();
  const int operations = PublishInChild(withDelta, false, 0, false).second;
  ASSERT_GE(operations, 16) << "four files created, written, flushed and renamed";
  for (const bool powerCut : {false, true}) {
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE((powerCut ? "power cut at operation " : "kill at operation ") + std::to_string(k));
      Reset();
      EXPECT_EQ(PublishInChild(withDelta, false, k, powerCut).first, crash_layer::kCrashExitCode);
      if (Exists(delta)) {
        EXPECT_EQ(Published(delta), withDelta.Deltas[0].Delta) << "a part of the delta";
        EXPECT_TRUE(Exists(program) && Exists(signature)) << "a delta before its release";
      }
      if (Exists(deltaSignature)) {
        EXPECT_TRUE(Exists(delta)) << "a delta's signature without the delta";
      }
      EXPECT_EQ(PublishInChild(withDelta, false, 0, false).first, 0) << "the same command again";
      EXPECT_EQ(Published(delta), withDelta.Deltas[0].Delta);
      EXPECT_EQ(Published(deltaSignature), withDelta.Deltas[0].Signature);
      ExpectOnlyFinalNames();
    }
  }
}

TEST_F(CrashedPublish, AReplacementEndedAnywhereLeavesEachFileWholeAndARerunCompletes) {
  Reset();
  ASSERT_EQ(PublishInChild(other, false, 0, false).first, 0);
  const int operations = PublishInChild(release, true, 0, false).second;
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("kill at operation " + std::to_string(k));
    Reset();
    ASSERT_EQ(PublishInChild(other, false, 0, false).first, 0);
    EXPECT_EQ(PublishInChild(release, true, k, true).first, crash_layer::kCrashExitCode);
    EXPECT_TRUE(Published(program) == release.Compressed || Published(program) == other.Compressed);
    EXPECT_TRUE(Published(signature) == release.Signature || Published(signature) == other.Signature);
    EXPECT_EQ(PublishInChild(release, true, 0, false).first, 0);
    EXPECT_EQ(Published(signature), release.Signature);
    ExpectOnlyFinalNames();
  }
}

}  // namespace
