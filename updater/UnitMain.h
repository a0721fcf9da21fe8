// The main window: start-up state, the update decision, the download and the install.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/uni_dac.h"
#include "platform/net/ftp_client.h"
#include "platform/rtl/streams.h"
#include "platform/ui/forms.h"
#include "settings/UnitUpdateRegistry.h"
#include "deployment_settings.h"
#include "settings/ZKCryptorEngine.h"
#include "release/ReleaseCheck.h"
#include "updater/UnitMainForm.h"
#include "updater/UnitProgramFiles.h"
#include "updater/UnitRunState.h"
#include "updater/UnitSettings.h"

// The delta to try before the release file: asked for when releases are signed and the installed
// program has a version. DownloadFromFtp fills in what came of it.
struct TDeltaFetch {
  String FileName;  // Quorvex_<published>.from_<installed>
  uint32_t From = 0;
  std::function<std::optional<std::vector<uint8_t>>()> ReadBase;  // the installed program
  bool Transferring = false;  // the work events are the delta's, not the release file's

  TAcceptance Accepted;       // the new program made from the delta, when it was
  int64_t DeltaSize = 0;
  int64_t FullSize = 0;       // the release file's signed size
  std::string WhyNot;         // why the release file follows
};

class TFormMain : public TForm {
 public:
  explicit TFormMain(const TFormMainDescription& design = FormMainDescription(),
                     TUpdaterSettings settings = TUpdaterSettings());
  ~TFormMain() override;

  // The components of the form, in the form's order.
  TPanel* PanelBottom;
  TcxProgressBar* cxProgressBar;
  TButton* ButtonAbort;
  TTimer* Timer;
  TPanel* PanelInfo;
  TTimer* TimerStart;
  TMySQLUniProvider* MySQLUniProvider;
  TUniConnection* UniConnection;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void TimerStartTimer(TObject* Sender);
  void TimerTimer(TObject* Sender);
  void ButtonAbortClick(TObject* Sender);

  // The installed version of path + "Quorvex.exe": major in the high 16 bits, minor in the
  // low 16; 0xFFFFFFFF for a missing file or one without a version resource.
  static uint32_t GetVersion(const String& path);
  // The highest published version; 0 when none could be obtained, whatever the reason.
  uint32_t GetVersionFromBase();

  // Fetches Ftp_Path + folder / fileName from the update server into a new stream, raising the
  // client's work events through the handlers. Only a missing connection setting fails;
  // whatever fails from the connection on is swallowed, and the stream holds what arrived.
  // Given Signature, fileName + ".sig" is fetched first in the same session, without work
  // events; unless it arrives, the file itself is not fetched. Settings give the largest
  // program and the time limits. Given Delta as well, its signature file and then the delta
  // follow in the same session, the delta with the work events; when the delta gives the
  // program, Delta->Accepted holds it and the file itself is not fetched; on any failure of the
  // delta the file follows, in a new session when the delta's left this one out of step.
  static std::unique_ptr<TMemoryStream> DownloadFromFtp(const String& Folder, const String& FileName,
                                                        TWorkBeginEvent OnWorkBegin, TWorkEndEvent OnWorkEnd,
                                                        TWorkEvent OnWork, TSignatureFile* Signature = nullptr,
                                                        const TUpdaterSettings& Settings = TUpdaterSettings(),
                                                        TDeltaFetch* Delta = nullptr);

  // Inflates a zlib stream into a new stream positioned at 0. StreamComplete tells whether the
  // zlib stream ended with its trailer; input that runs out first inflates to what it holds.
  // Output past the policy's largest program stops it with EProgramTooLarge. Given the expected
  // size (a signed one), the buffer is made that size at once, and inflating stops one byte past it.
  static std::unique_ptr<TMemoryStream> MakeDZStream(TMemoryStream& Stream, bool& StreamComplete,
                                                     int64_t ExpectedSize = -1,
                                                     const TReleasePolicy& Policy = ReleasePolicyOfTheBuild());

  void OnWorkBegin(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCountMax);
  void OnWork(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCount);
  void OnWorkEnd(TObject* ASender, TWorkMode AWorkMode);

  bool Wait() const { return fWait; }
  void SetWait(bool Value);
  bool Abort() const { return fAbort; }
  void SetAbort(bool Value);

  TActivityIndicator* WaitIndicator() const { return ActivityIndicator.get(); }
  TRunState RunState() const { return fRunState.Current(); }

 private:
  // The decision's steps.
  bool AskOpenMainProgramToClose();
  bool ReadInstallation();
  void BeginUpdate();
  void StartUpToDateProgram();
  // The download tick's steps; each that fails has taken the way back.
  bool FetchRelease();
  TAcceptance AcceptArrival();
  bool InstallProgram(TMemoryStream& Program);
  void StartMainProgram();
  // A release that may not be installed: why to the log, what to the user, and the way back.
  void RefuseRelease(const TRefusal& Refusal);
  void GiveUpUpdate(const std::exception* reason, const String& refusalText = String());
  void ShowWayBackOutcome(bool previousInPlace);
  void EndRun(const std::string& why);

 public:
  const String& AppName() const { return fAppName; }
  // The file the download tick fetches; the decision names it, a benchmark without one may too.
  void SetAppName(const String& AppName) { fAppName = AppName; }
  TMemoryStream* ExeStream() const { return fExeStream.get(); }

 private:
  TIdFTP* fFtpObject = nullptr;  // the client during its transfer, for the abort request
  bool fWait = false;
  std::unique_ptr<TActivityIndicator> ActivityIndicator;
  bool fAbort = false;
  std::unique_ptr<TMemoryStream> fExeStream;
  String fAppName;
  int64_t fReportedSize = -1;  // what the server said the download's size is, -1 unknown
  TUpdaterSettings fSettings;
  TRunStateMachine fRunState;
  TSignatureFile fSignatureFile;  // the release's signature, when releases are signed
  TDeltaFetch fDelta;             // the delta from the installed version, when one is asked for
  std::unique_ptr<TMainProgramFiles> fProgramFiles;  // the install folder's program files, from the decision on
};

extern TFormMain* FormMain;

// State of the unit, kept for the whole run.
extern std::unique_ptr<TZKCryptorEngine> ZKCryptorEngine;
extern std::unique_ptr<TQuorvexUpdateRegistry> QuorvexUpdateRegistry;
extern int32_t LanguageIndex;
extern String InstallFolder;
extern uint32_t InstalledVersion;
extern uint32_t PublishedVersion;

// The parameter file's name beside the program.
inline const String ParameterFileName = u"quorvex.zkc";
inline const String MainProgramWindowClass = u"TFormEnter";
inline const String DownloadFolder = u"Versions";
// The room an unsigned download is given before its data arrives, whatever size the server
// claims; past it the buffer grows as the data comes.
inline constexpr int64_t kUnsignedFirstRoom = int64_t{8} << 20;
// The single-instance lock that every updater takes at start.
inline const String UpdaterInstanceName = u"QuorvexUpdater";
inline const String LastVersionSQL = u"SELECT MAX(`version`) AS lastversion FROM `versions`";
