#include "updater/UnitMain.h"

#include "deployment_settings.h"
#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"
#include "updater/UnitTranslate.h"

TFormMain* FormMain = nullptr;
std::unique_ptr<TZKCryptorEngine> ZKCryptorEngine;
std::unique_ptr<TQuorvexUpdateRegistry> QuorvexUpdateRegistry;
int32_t LanguageIndex = 0;
String InstallFolder;
uint32_t InstalledVersion = 0;
uint32_t PublishedVersion = 0;

namespace {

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

}  // namespace

TFormMain::TFormMain(const TFormMainDescription& design) : TForm(u"FormMain") {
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
  ApplyDesign(*TimerStart, design.TimerStart);

  DoCreate();
}

TFormMain::~TFormMain() {
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::FormCreate(TObject*) {
  // Each failing step is shown; the steps after it that the run needs still run.
  CreationStep([] {
    ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(deployment::kCryptKey);
    try {
      ZKCryptorEngine->LoadFromFile(ExtractFilePath(ApplicationFileName()) + ParameterFileName);
    } catch (...) {
      ZKCryptorEngine->Params.Clear();  // half a damaged file is not to be trusted
      throw;
    }
  });
  CreationStep([] { QuorvexUpdateRegistry = std::make_unique<TQuorvexUpdateRegistry>(); });
  LanguageIndex = 0;
  if (QuorvexUpdateRegistry) CreationStep([] { LanguageIndex = QuorvexUpdateRegistry->LanguageIndex(); });

  SetCaption(TranslateText(0, LanguageIndex));
  PanelInfo->SetCaption(TranslateText(1, LanguageIndex));
  ButtonAbort->SetCaption(TranslateText(2, LanguageIndex));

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

void TFormMain::TimerStartTimer(TObject*) {
  TimerStart->SetEnabled(false);
  // Without the registry settings the decision cannot be made: end rather than sit idle.
  if (!QuorvexUpdateRegistry) {
    Close();
    return;
  }
}

void TFormMain::TimerTimer(TObject*) { Timer->SetEnabled(false); }

void TFormMain::SetAbort(bool Value) { fAbort = Value; }

void TFormMain::ButtonAbortClick(TObject*) { SetAbort(true); }
