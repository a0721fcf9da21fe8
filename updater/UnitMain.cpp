#include "updater/UnitMain.h"

#include <algorithm>
#include <utility>

#include "deployment_settings.h"
#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/os/process_memory.h"
#include "platform/os/shell.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/log_text.h"
#include "release/ProgramVersion.h"
#include "release/ReleaseDelta.h"
#include "release/ReleaseFiles.h"
#include "release/ReleaseSession.h"
#include "updater/UnitTranslate.h"
#include "updater/UnitUpdateLog.h"

TFormMain* FormMain = nullptr;
std::unique_ptr<TZKCryptorEngine> ZKCryptorEngine;
std::unique_ptr<TQuorvexUpdateRegistry> QuorvexUpdateRegistry;
int32_t LanguageIndex = 0;
String InstallFolder;
uint32_t InstalledVersion = 0;
uint32_t PublishedVersion = 0;

namespace {

// The decision's hourglass returns to the default cursor however the decision ends.
class TCursorRestorer {
 public:
  TCursorRestorer() = default;
  ~TCursorRestorer() {
    if (Screen->Cursor() != crDefault) Screen->SetCursor(crDefault);
  }
  TCursorRestorer(const TCursorRestorer&) = delete;
  TCursorRestorer& operator=(const TCursorRestorer&) = delete;
};

void ApplyDesign(TControl& control, const TControlDesign& design) {
  const TRect& b = design.Bounds;
  control.SetBounds(b.Left, b.Top, b.Width, b.Height);
  control.SetAlign(design.Align);
  control.SetMargin(design.Margin);
  control.SetVisible(design.Visible);
  control.SetCaption(design.Caption);
}

void ApplyDesign(TTimer& timer, const TTimerDesign& design) {
  timer.SetInterval(design.Interval);
  timer.SetEnabled(design.Enabled);
}

// A step of window creation whose failure is shown and does not stop the steps after it.
template <typename Step>
bool CreationStep(Step step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    Application->HandleException(e);
    return false;
  }
}

// The log's first line: which build runs and which keys it trusts, so that a vendor can tell the
// builds apart in a client's log (their version resources are all 1.0.0.0).
std::string StartLine(const TReleaseTrust& releaseTrust, const String& ownFile) {
  const std::string ownVersion = FileVersionText(ownFile);
  const std::string label = deployment::kBuildLabel;
  std::string trust;
  for (const TPublicKey& key : releaseTrust.Keys)
    trust += (trust.empty() ? "" : ", ") + PublicKeyText(key).substr(0, 8);
  return "QuorvexUpdater " + (ownVersion.empty() ? std::string("(version unknown)") : ownVersion) + " starts (build " +
         (label.empty() ? std::string("without a label") : LogQuoted(label)) + "; " +
         (releaseTrust.Required ? "trusts release keys " + trust : std::string("releases not signed")) + ")";
}

// A message for the user, and the log's note of it.
void Tell(const TUpdateLog& log, const String& text) {
  log.Step("shown: " + StringToUtf8(text));
  ShowMessage(text);
}

std::string InstalledVersionText(uint32_t version) {
  return version == NoVersion ? "none (no program, or one without a version resource)" : VersionText(version);
}

// A folder the server refuses is the vendor's to mend: the log names it, and where it comes from.
void EnterReleaseFolder(TIdFTP& ftp, const String& folder, const TUpdateLog& log) {
  try {
    ChangeToReleaseFolder(ftp, folder);
  } catch (const EReleaseFolderRefused& e) {
    log.Step("ftp: the server refused the folder " + LogQuoted(StringToUtf8(folder)) + " (Ftp_Path followed by " +
            StringToUtf8(DownloadFolder) + "): it is missing, or the account may not enter it; the reply: " + e.what());
    throw;
  }
}

// A client set up from the parameter file, not yet connected.
std::unique_ptr<TIdFTP> NewFtpClient(const TZKCryptorParams& params, const TUpdaterSettings& settings) {
  auto ftp = std::make_unique<TIdFTP>();
  ftp->OnTrace = [log = settings.Environment.Log()](const std::string& line) { log.Step("ftp " + line); };
  ftp->OnSecured = [log = settings.Environment.Log()](const TTlsPeer& peer) {
    log.Step("ftp: " + peer.Version + ", the server's certificate: " + peer.Subject);
  };
  ftp->Host = params[u"FTP_Host"].StringParam();
  ftp->Port = params[u"FTP_Port"].UInt16Param();
  ftp->Username = params[u"FTP_Username"].StringParam();
  ftp->Password = params[u"FTP_Password"].StringParam();
  ftp->TransferType = ftBinary;
  ftp->SetTimeLimits(settings.Ftp);
  ftp->Tls = settings.FtpTls;
  return ftp;
}

// Connected, and in Ftp_Path followed by folder.
void OpenReleaseFolder(TIdFTP& ftp, const TZKCryptorParams& params, const String& folder, const TUpdateLog& log) {
  log.Step("ftp: connecting to " + StringToUtf8(ftp.Host) + ":" + std::to_string(ftp.Port) +
           (ftp.Tls ? ", TLS required" : ", without TLS"));
  ftp.Connect();
  ftp.Passive = true;
  EnterReleaseFolder(ftp, params[u"Ftp_Path"].StringParam() + folder, log);
}

// No session was opened: the log says so rather than that a file did not arrive.
void NoSessionOpened(TReleaseSession& session, const std::string& why, const TUpdateLog& log) {
  log.Step("ftp: the session could not be opened: " + why);
  session.Outcome().Signature.ConnectionFailed = true;
  session.Outcome().Signature.Reason = why;
}

// "212,480": the log's sizes of a delta and of the file it stands in for.
std::string Grouped(int64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The user is told what a refusal means, in the user's language.
int RefusalText(TRefusal::TNotice notice) {
  switch (notice) {
    case TRefusal::rnNone: return -1;
    case TRefusal::rnNotSigned: return TextNotSigned;
    case TRefusal::rnSignatureMismatch: return TextSignatureMismatch;
    case TRefusal::rnNotPublishedProgram: return TextNotPublishedProgram;
  }
  return -1;
}

}  // namespace

TFormMain::TFormMain(const TFormMainDescription& design, TUpdaterSettings settings)
    : TForm(u"FormMain"), fSettings(std::move(settings)), fLog(fSettings.Environment.Log()), fRunState(fLog) {
  FormMain = this;
  SetCaption(design.Caption);
  SetClientSize(design.ClientWidth, design.ClientHeight);
  BorderStyle = design.BorderStyle;
  Position = design.Position;
  Color = design.Color;
  FontName = design.FontName;
  FontHeight = design.FontHeight;

  PanelBottom = Own<TPanel>(u"PanelBottom");
  cxProgressBar = Own<TcxProgressBar>(u"cxProgressBar");
  ButtonAbort = Own<TButton>(u"ButtonAbort");
  Timer = Own<TTimer>();
  PanelInfo = Own<TPanel>(u"PanelInfo");
  TimerStart = Own<TTimer>();
  MySQLUniProvider = Own<TMySQLUniProvider>();
  UniConnection = Own<TUniConnection>(design.UniConnection);

  ApplyDesign(*PanelBottom, design.PanelBottom);
  PanelBottom->SetParent(this);
  ApplyDesign(*cxProgressBar, design.cxProgressBar);
  cxProgressBar->SetParent(PanelBottom);
  ApplyDesign(*ButtonAbort, design.ButtonAbort);
  ButtonAbort->SetParent(PanelBottom);
  ApplyDesign(*PanelInfo, design.PanelInfo);
  PanelInfo->BevelKind = TBevelKind::bkFlat;
  PanelInfo->SetParent(this);

  ButtonAbort->OnClick = [this](TObject* sender) { ButtonAbortClick(sender); };
  Timer->OnTimer = [this](TObject* sender) { TimerTimer(sender); };
  TimerStart->OnTimer = [this](TObject* sender) { TimerStartTimer(sender); };
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
  ApplyDesign(*Timer, design.Timer);
  TTimerDesign heldStart = design.TimerStart;
  heldStart.Enabled = false;
  ApplyDesign(*TimerStart, heldStart);

  fLog.Step(StartLine(fSettings.Release.Trust, fSettings.Environment.OwnFile));
  // Every error shown goes to the log as well.
  Application->OnException = [log = fLog](TObject*, const std::exception& e) {
    log.Step(std::string("error shown: ") + e.what());
    Application->ShowException(e);
  };
  DoCreate();
  // The decision needs what creation makes, and an error box shown during creation runs a
  // message loop of its own: the start timer runs only once creation is over.
  TimerStart->SetEnabled(design.TimerStart.Enabled);
}

TFormMain::~TFormMain() {
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::FormCreate(TObject*) {
  // Each failing step is shown; the steps after it that the run needs still run.
  CreationStep([this] {
    ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(deployment::kCryptKey);
    const String parameterFile = ExtractFilePath(fSettings.Environment.OwnFile) + ParameterFileName;
    try {
      ZKCryptorEngine->LoadFromFile(parameterFile);
    } catch (const std::exception& e) {
      fLog.Step("the parameter file " + LogQuoted(StringToUtf8(parameterFile)) +
              " does not open: it is damaged, or made with another crypt key than this build's (" + e.what() + ")");
      throw;
    }
  });
  CreationStep([] { QuorvexUpdateRegistry = std::make_unique<TQuorvexUpdateRegistry>(); });
  LanguageIndex = 0;
  if (QuorvexUpdateRegistry) CreationStep([] { LanguageIndex = QuorvexUpdateRegistry->LanguageIndex(); });

  SetCaption(TranslateText(TextCaption, LanguageIndex));
  PanelInfo->SetCaption(TranslateText(TextDownloading, LanguageIndex));
  ButtonAbort->SetCaption(TranslateText(TextAbort, LanguageIndex));

  fFtpObject = nullptr;
  fWait = false;
  fAbort = false;

  ActivityIndicator = std::make_unique<TActivityIndicator>();
}

void TFormMain::FormDestroy(TObject*) {
  ActivityIndicator.reset();
  QuorvexUpdateRegistry.reset();
  fExeStream.reset();
  ZKCryptorEngine.reset();
}

void TFormMain::SetWait(bool Value) {
  fWait = Value;
  if (Value) {
    ActivityIndicator->SetParent(this);
    ActivityIndicator->SetIndicatorSize(aisXLarge);
    ActivityIndicator->SetIndicatorType(aitSectorRing);
    ActivityIndicator->SetLeft((ClientWidth() - ActivityIndicator->Width()) / 2);
    ActivityIndicator->SetTop((ClientHeight() + PanelInfo->Height() - ActivityIndicator->Height() -
                               PanelBottom->Height()) / 2);
    ActivityIndicator->StartAnimation();
  } else {
    ActivityIndicator->StopAnimation();
    ActivityIndicator->SetParent(nullptr);
  }
}

// The update decision: runs once, on the first tick of TimerStart.
void TFormMain::TimerStartTimer(TObject*) {
  TimerStart->SetEnabled(false);
  if (!fRunState.TransitTo(TRunState::rsDeciding, "the start timer ticked")) return;
  Screen->SetCursor(crHourGlass);
  TCursorRestorer cursorRestorer;
  try {
    // Without the registry settings no decision can be made: end rather than sit idle.
    if (!QuorvexUpdateRegistry) {
      Close();
      return EndRun("the registry settings could not be read");
    }
    if (AskOpenMainProgramToClose()) return;
    ReadInstallation();
    PublishedVersion = GetVersionFromBase();
    if (PublishedVersion == 0) {
      Application->Terminate();
      return EndRun("no version is published, or the database could not be asked");
    }
    fLog.Step("published version " + VersionText(PublishedVersion));
    if (PublishedVersion > InstalledVersion && !InstallFolder.empty()) return BeginUpdate();
    StartUpToDateProgram();
  } catch (const std::exception& e) {
    // Nothing has been moved by then. The user sees the error; the window stays until the user
    // closes it, unless the decision had already asked for the end of the run.
    Screen->SetCursor(crDefault);
    Application->HandleException(e);
    if (fRunState.Is(TRunState::rsDeciding) && fRunState.TransitTo(TRunState::rsIdle, "the decision stopped at an error"))
      fLog.Step("the decision stopped after that error; the window stays open until the user closes it");
  }
}

// Only the first way to the end counts; the log says which it was.
void TFormMain::EndRun(const std::string& why) {
  if (fRunState.TransitTo(TRunState::rsEnding, why)) fLog.Step("the run ends: " + why);
}

// While a window of the main program is open nothing may change: the user is asked to close the
// program, and so is the window, once the user has read that.
bool TFormMain::AskOpenMainProgramToClose() {
  const TWindowHandle mainProgramWindow = FindWindowByClass(MainProgramWindowClass);
  if (!mainProgramWindow) return false;
  Tell(fLog, TranslateText(TextCloseMainProgram, LanguageIndex));
  Close();
  PostCloseMessage(mainProgramWindow);
  EndRun("the main program was open, and was asked to close");
  return true;
}

// The install folder, read once, held, and recovered from what an earlier run left; then the
// installed version.
void TFormMain::ReadInstallation() {
  // Without its separator the file names would run into the folder's own name.
  InstallFolder = IncludeTrailingPathDelimiter(QuorvexUpdateRegistry->InstallPath());
  fLog.Step("install folder " + LogQuoted(StringToUtf8(InstallFolder)));
  fProgramFiles = std::make_unique<TMainProgramFiles>(InstallFolder, fSettings.Release.MaxProgramSize,
                                                      *fSettings.Environment.Files, fLog);
  // An empty or relative folder would start whatever program of that name the search finds;
  // a device or object-manager path could lead the elevated file work anywhere.
  // So no version is read there, no update is made, and nothing is started by that name.
  if (!fProgramFiles->IsInstallation()) {
    InstalledVersion = NoVersion;
    fLog.Step("the install folder is not an absolute path on a drive: no version is read there, and nothing is "
            "updated or started");
    return;
  }
  // The program there still starts, with the user's own rights; no file there is touched.
  if (fProgramFiles->OnShare()) {
    InstalledVersion = NoVersion;
    fLog.Step("the install folder lies on a share or on a volume of another machine: no update is made there");
    return;
  }
  fProgramFiles->Recover();
  InstalledVersion = GetVersion(InstallFolder);
  fLog.Step("installed version " + InstalledVersionText(InstalledVersion));
}

// Quorvex.exe set aside, the download named, the indicator on and the download timer armed.
void TFormMain::BeginUpdate() {
  fAppName = ReleaseFileName(PublishedVersion);
  fLog.Step("decision: update, from " + StringToUtf8(DownloadFolder + u"/" + fAppName));
  fProgramFiles->SetAside();
  Screen->SetCursor(crDefault);
  SetWait(true);
  if (fRunState.TransitTo(TRunState::rsHandedOver, "a newer version is published")) Timer->SetEnabled(true);
}

void TFormMain::StartUpToDateProgram() {
  fLog.Step("decision: no update");
  Tell(fLog, TranslateText(TextLatestInstalled, LanguageIndex));
  Close();
  if (!fRunState.TransitTo(TRunState::rsEnding, "the installed program is up to date")) return;
  if (fProgramFiles->IsInstallation())
    StartMainProgram();
  else
    fLog.Step("nothing is started: the install folder is not an absolute path on a drive");
  fLog.Step("the run ends");
}

// The program and its parameters are chosen by values any program of the user can write: an
// elevated updater has the user's own shell start it, with the user's rights.
void TFormMain::StartMainProgram() {
  const String parameters = QuorvexUpdateRegistry->ExecuteParam();
  const String program = InstallFolder + MainProgramFileName;
  const bool elevated = ProcessIsElevated();
  const bool throughShell = elevated && !fSettings.StartElevated;
  const TProgramStart start =
      throughShell ? ShellExecuteAsDesktopUser(program, parameters, fSettings.ShellStartTimeoutMs)
                   : ShellExecuteOpen(program, parameters);
  const char* way = throughShell ? "through the signed-in user's shell"
                    : elevated   ? "directly, elevated, as the build is set to"
                                 : "directly, not elevated";
  fLog.Step((start.Started ? "started " : "could not start ") + LogQuoted(StringToUtf8(program)) + " " + way +
          " with the parameters " + LogQuoted(StringToUtf8(parameters)) + ": " + start.Result);
}

uint32_t TFormMain::GetVersion(const String& path) { return ProgramVersion(path + MainProgramFileName); }

uint32_t TFormMain::GetVersionFromBase() {
  fLog.Step("asking the database on " + UniConnection->Where() + " for the published version");
  const auto query = std::make_unique<TUniQuery>();
  query->SetConnection(UniConnection);
  query->SetSQL(LastVersionSQL);
  try {
    query->Open();
    fLog.Step("the database answered " + UniConnection->Protection());
    return static_cast<uint32_t>(query->FieldByName(u"lastversion").AsLargeInt());
  } catch (const std::exception& e) {
    fLog.Step("the database on " + UniConnection->Where() + " gave no version: " + e.what());
    return 0;
  } catch (...) {
    fLog.Step("the database on " + UniConnection->Where() + " gave no version: a failure that is no exception");
    return 0;
  }
}

// The download tick: fetch, accept or refuse, install, start. It runs once.
void TFormMain::TimerTimer(TObject*) {
  Timer->SetEnabled(false);
  if (!fRunState.TransitTo(TRunState::rsDownloading, "the download timer ticked")) return;
  // What the download and the install take comes on top of this.
  fLog.Step("memory in use before the download " + std::to_string(CurrentMemoryBytes() >> 20) + " MiB");
  if (!FetchRelease()) return;
  if (!fRunState.TransitTo(TRunState::rsChecking, "the transfer has ended")) return;
  const TAcceptance release = AcceptArrival();
  if (!release.Program) {
    RefuseRelease(release.Refusal);
    return;
  }
  if (!release.SignedBy.empty()) fLog.Step("the signature is valid, by key " + release.SignedBy);
  fLog.Step("download accepted: " + std::to_string(release.Program->Size()) + " bytes inflated, version " +
          VersionText(PublishedVersion));
  if (!fRunState.TransitTo(TRunState::rsInstalling, "the download is accepted")) return;
  if (!InstallProgram(*release.Program)) return;
  Close();
  if (!fRunState.TransitTo(TRunState::rsEnding, "the new program is in place")) return;
  StartMainProgram();
  fLog.Step("the run ends: version " + VersionText(PublishedVersion) + " is installed");
}

// The program the delta gave, accepted in the session that fetched it; else the release file.
TAcceptance TFormMain::AcceptArrival() {
  const TReleaseSessionOutcome& outcome = fRelease->Outcome();
  if (outcome.Delta.Accepted.Program)
    fLog.Step("delta from " + VersionText(InstalledVersion) + ": " + Grouped(outcome.Delta.Size) + " bytes instead of " +
            Grouped(static_cast<int64_t>(std::min<uint64_t>(outcome.Release->Compressed.Size, INT64_MAX))));
  const TReleasePolicy& policy = fSettings.Release;
  return fRelease->Accept(
      PublishedVersion,
      [&policy](TMemoryStream& stream, bool& complete, int64_t size) { return MakeDZStream(stream, complete, size, policy); },
      fExeStream.get());
}

// What the release session is to fetch for this run: a delta needs a signed release and an
// installed program of a known version to start from.
TReleaseSessionPlan TFormMain::ReleasePlan() {
  TReleaseSessionPlan plan;
  plan.FileName = fAppName;
  if (fSettings.Release.Trust.Required && InstalledVersion != NoVersion && fProgramFiles) {
    plan.DeltaFrom = InstalledVersion;
    plan.ReadBase = [this] { return fProgramFiles->ReadInstalled(); };
  }
  // An abort asked for before any client was known, or a way back already taken, stops the
  // session at its next step.
  plan.StopRequested = [this] { return fAbort || !fRunState.Is(TRunState::rsDownloading); };
  plan.TransferBegins = [this](const String& fileName, TTransferBudget& budget) { fShown = {fileName, &budget}; };
  plan.DeltaPassed = [this](const std::string& why) {
    fLog.Step("the delta from " + VersionText(InstalledVersion) + " was not used (" + why + "): the full file follows");
  };
  return plan;
}

// The release session, through DownloadFromFtp. False when the run has taken its way back
// already: a connection setting is missing, or the user aborted.
bool TFormMain::FetchRelease() {
  fRelease = std::make_unique<TReleaseSession>(ReleasePlan(), fSettings.Release);
  try {
    fExeStream = DownloadFromFtp(
        DownloadFolder, fAppName,
        [this](TObject* sender, TWorkMode mode, int64_t max) { OnWorkBegin(sender, mode, max); },
        [this](TObject* sender, TWorkMode mode) { OnWorkEnd(sender, mode); },
        [this](TObject* sender, TWorkMode mode, int64_t count) { OnWork(sender, mode, count); }, fRelease.get(),
        fSettings);
  } catch (const std::exception& e) {
    ForgetClient();
    GiveUpUpdate(&e);
    return false;
  }
  ForgetClient();
  // A request stored before any client was known is heard now.
  if (fAbort && fRunState.Is(TRunState::rsDownloading) &&
      !fRunState.TransitTo(TRunState::rsAborting, "the user aborted before the transfer"))
    return false;
  if (fRunState.Is(TRunState::rsAborting)) {
    EndAborted();
    return false;
  }
  if (!fRunState.Is(TRunState::rsDownloading)) return false;  // the way back is taken already
  SetWait(false);
  const TReleaseSessionOutcome& outcome = fRelease->Outcome();
  const bool fromDelta = outcome.Delta.Accepted.Program != nullptr;
  fLog.Step("received " + std::to_string(fromDelta ? outcome.Delta.Size : fExeStream->Size()) + " bytes" +
          (fromDelta ? " of the delta" : "") + "; the server reported " +
          (outcome.ReportedSize < 0 ? std::string("no size") : std::to_string(outcome.ReportedSize)));
  return true;
}

// The client is gone once DownloadFromFtp returns: a later abort request only stores its flag.
void TFormMain::ForgetClient() {
  fFtpObject = nullptr;
  fShown = TShownTransfer();
}

// The one way back from an abort: the previous program put back, the run ended, nothing started.
void TFormMain::EndAborted() {
  if (fProgramFiles && !fProgramFiles->PutBack()) ShowWayBackOutcome(false);
  Application->Terminate();
  EndRun("aborted");
}

bool TFormMain::InstallProgram(TMemoryStream& Program) {
  try {
    fProgramFiles->Install(Program);
    return true;
  } catch (const std::exception& e) {
    GiveUpUpdate(&e);
    return false;
  }
}

void TFormMain::RefuseRelease(const TRefusal& Refusal) {
  fLog.Step("download refused: " + Refusal.Reason);
  const std::optional<Exception> error =
      Refusal.Error ? std::optional<Exception>(Exception(Utf8ToString(*Refusal.Error))) : std::nullopt;
  const int textNumber = RefusalText(Refusal.Notice);
  // Only text 7 has placeholders: the published major and minor version.
  const String text = textNumber < 0 ? String()
                                     : Format(TranslateText(textNumber, LanguageIndex),
                                              {IntToStr(PublishedVersion >> 16), IntToStr(PublishedVersion & 0xFFFF)});
  GiveUpUpdate(error ? &*error : nullptr, text);
}

// The way back when an update cannot be completed: the reason first when it has a message of
// its own, then what the refusal says, the previous program put back, the user told what is in
// place, and the run ended. It runs once, and never once the new program is in place.
void TFormMain::GiveUpUpdate(const std::exception* reason, const String& refusalText) {
  if (!fRunState.TransitTo(TRunState::rsGivingUp, reason ? reason->what() : "the download is refused")) return;
  Screen->SetCursor(crDefault);
  if (fWait) SetWait(false);
  if (reason) Application->HandleException(*reason);
  if (!refusalText.empty()) Tell(fLog, refusalText);
  ShowWayBackOutcome(!fProgramFiles || fProgramFiles->PutBack());
  Close();
  if (fRunState.TransitTo(TRunState::rsEnding, "the way back is taken")) fLog.Step("the run ends without an update");
}

void TFormMain::ShowWayBackOutcome(bool previousInPlace) {
  Tell(fLog, TranslateText(previousInPlace ? TextPreviousRestored : TextPreviousNotRestored, LanguageIndex));
}

void TFormMain::OnWorkBegin(TObject* ASender, TWorkMode AWorkMode, int64_t AWorkCountMax) {
  fFtpObject = dynamic_cast<TIdFTP*>(ASender);
  cxProgressBar->Properties().SetMin(0);
  if (AWorkMode == wmRead && fFtpObject) {
    const int64_t reported = fFtpObject->Size(fShown.FileName.empty() ? fAppName : fShown.FileName);
    // The transfer stops as soon as more arrives than the server said there is.
    if (fShown.Budget) fShown.Budget->Report(reported);
    cxProgressBar->Properties().SetMax(static_cast<double>(reported));
  } else {
    cxProgressBar->Properties().SetMax(static_cast<double>(AWorkCountMax));
  }
  cxProgressBar->SetPosition(0);
  PanelBottom->Show();
  PanelInfo->Show();
  Application->ProcessMessages();
}

void TFormMain::OnWork(TObject*, TWorkMode, int64_t AWorkCount) {
  cxProgressBar->SetPosition(static_cast<double>(AWorkCount));
  Application->ProcessMessages();
}

// The client stays known: a click in this pump still stops the session and takes the way back.
void TFormMain::OnWorkEnd(TObject*, TWorkMode) {
  PanelBottom->Hide();
  PanelInfo->Hide();
  Application->ProcessMessages();
}

std::unique_ptr<TMemoryStream> TFormMain::MakeDZStream(TMemoryStream& Stream, bool& StreamComplete,
                                                       int64_t ExpectedSize, const TReleasePolicy& Policy) {
  Screen->SetCursor(crHourGlass);
  TCursorRestorer cursorRestorer;
  return InflateRelease(Stream, StreamComplete, ExpectedSize, Policy);
}

// The abort request. While a client is known it is a transition to aborting: the client stops
// its transfer, the session stops at its next step, and the download tick takes the way back.
// Before any client is known the request is only stored, and the session's next step hears it.
void TFormMain::SetAbort(bool Value) {
  fAbort = Value;
  if (!Value || !fFtpObject) return;
  if (!fRunState.TransitTo(TRunState::rsAborting, "the user aborted the download")) return;
  fLog.Step("the user aborted the download");
  try {
    fFtpObject->Abort();
  } catch (const std::exception& e) {
    // The control connection is broken: show why, and still go back to the previous program.
    GiveUpUpdate(&e);
  }
}

void TFormMain::ButtonAbortClick(TObject*) { SetAbort(true); }

std::unique_ptr<TMemoryStream> TFormMain::DownloadFromFtp(const String& Folder, const String& FileName,
                                                          TWorkBeginEvent OnWorkBegin, TWorkEndEvent OnWorkEnd,
                                                          TWorkEvent OnWork, TReleaseSession* Session,
                                                          const TUpdaterSettings& Settings) {
  if (!ZKCryptorEngine) throw EListError(rtl_consts::SGenericItemNotFound);
  const TZKCryptorParams& params = ZKCryptorEngine->Params;
  // A missing connection setting fails here, before anything is sent.
  std::unique_ptr<TIdFTP> first = NewFtpClient(params, Settings);
  const TUpdateLog log = Settings.Environment.Log();
  // Without a session of the caller's, the file alone, unsigned.
  TReleasePolicy unsigned_ = Settings.Release;
  unsigned_.Trust = TReleaseTrust();
  TReleaseSessionPlan plainPlan;
  plainPlan.FileName = FileName;
  TReleaseSession plain(std::move(plainPlan), unsigned_);
  TReleaseSession& session = Session ? *Session : plain;

  auto result = std::make_unique<TMemoryStream>();
  const std::function<void()> pump = [] { Application->ProcessMessages(); };
  try {
    // The first session's client is the one made above; a session opened anew gets a new one.
    auto unopened = std::make_shared<std::unique_ptr<TIdFTP>>(std::move(first));
    TFtpReleaseSource source(
        [&, unopened] {
          std::unique_ptr<TIdFTP> ftp = *unopened ? std::move(*unopened) : NewFtpClient(params, Settings);
          ftp->OnIdle = pump;  // the greeting and the login are waited for with the window answering
          try {
            OpenReleaseFolder(*ftp, params, Folder, log);
          } catch (...) {
            ftp->Disconnect();  // QUIT, once the greeting was accepted
            throw;
          }
          return ftp;
        },
        std::string(), static_cast<int64_t>(MaxSignatureFileSize));
    // While the server is silent the window still answers, and an Abort click is heard.
    source.ShowWork(OnWorkBegin, OnWorkEnd, OnWork, pump);
    const TReleaseSessionOutcome& outcome = session.Run(source);
    // A failed transfer shows only in what the stream holds.
    if (!outcome.Failure.empty()) log.Step("ftp: " + outcome.Failure);
    if (outcome.Full.Bytes) {
      result = std::move(session.Outcome().Full.Bytes);
      result->Seek(0, TSeekOrigin::soEnd);
    }
  } catch (const std::exception& e) {
    NoSessionOpened(session, e.what(), log);
  } catch (...) {
    NoSessionOpened(session, "a failure that is no exception", log);
  }
  return result;
}
