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
#include "release/ReleaseSession.h"
#include "updater/UnitMainForm.h"
#include "updater/UnitProgramFiles.h"
#include "updater/UnitRunState.h"
#include "updater/UnitSettings.h"

// The program transfer the window shows, as the session announced it: the file whose size the
// work-begin handler asks, and the budget that size goes to.
struct TShownTransfer {
  String FileName;
  TTransferBudget* Budget = nullptr;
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
  // Given a release session, it runs in the FTP session: signature files without work events,
  // then the delta and the full file with them, as the session's plan asks; its outcome holds
  // what came of each. Settings give the largest program and the time limits.
  static std::unique_ptr<TMemoryStream> DownloadFromFtp(const String& Folder, const String& FileName,
                                                        TWorkBeginEvent OnWorkBegin, TWorkEndEvent OnWorkEnd,
                                                        TWorkEvent OnWork, TReleaseSession* Session = nullptr,
                                                        const TUpdaterSettings& Settings = TUpdaterSettings());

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
  void ReadInstallation();
  void BeginUpdate();
  void StartUpToDateProgram();
  // The download tick's steps; each that fails has taken the way back.
  TReleaseSessionPlan ReleasePlan();
  bool FetchRelease();
  void ForgetClient();
  void EndAborted();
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
  TIdFTP* fFtpObject = nullptr;  // the client, from its work begin until DownloadFromFtp returns
  bool fWait = false;
  std::unique_ptr<TActivityIndicator> ActivityIndicator;
  bool fAbort = false;
  std::unique_ptr<TMemoryStream> fExeStream;
  String fAppName;
  TUpdaterSettings fSettings;
  TUpdateLog fLog;  // beside the updater's own file
  TRunStateMachine fRunState;
  std::unique_ptr<TReleaseSession> fRelease;  // the download tick's release session
  TShownTransfer fShown;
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
// The single-instance lock that every updater takes at start.
inline const String UpdaterInstanceName = u"QuorvexUpdater";
inline const String LastVersionSQL = u"SELECT MAX(`version`) AS lastversion FROM `versions`";
