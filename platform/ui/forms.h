// Forms, the application object with its message loop, the simple message box and the
// screen cursor.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"

enum class TFormBorderStyle { bsSizeable, bsDialog };
enum class TPosition { poDesigned, poScreenCenter };

class TForm : public TControl {
 public:
  explicit TForm(String name);
  ~TForm() override;

  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  TPosition Position = TPosition::poDesigned;
  TColor Color = clBtnFace;
  String FontName = u"Segoe UI";
  int FontHeight = -11;  // pixels at 96 DPI; negative: character height, as the framework keeps it

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // Asks the run to end, as the framework does for the main form; returns at once.
  void Close();

  // Runs OnCreate; an error that escapes it goes to the default error display.
  void DoCreate();
  void DoDestroy();

  // Owned components that are not controls of the form's tree (timers, the indicator, ...),
  // freed with the form after OnDestroy.
  template <typename T, typename... Args>
  T* Own(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = object.get();
    fOwned.push_back(std::move(object));
    return raw;
  }

 private:
  std::vector<std::unique_ptr<TObject>> fOwned;
};

enum TCursor : int { crDefault = 0, crHourGlass = -11 };

class TScreen {
 public:
  TCursor Cursor() const { return fCursor; }
  void SetCursor(TCursor cursor);

 private:
  TCursor fCursor = crDefault;
};

class TApplication {
 public:
  // Starts a run afresh: no quit request seen yet.
  void Initialize() { fTerminated = false; }
  bool MainFormOnTaskBar = false;
  String Title = u"QuorvexUpdater";

  // Creates a form; the first one made becomes the main form, shown by Run.
  template <typename TFormClass, typename... Args>
  TFormClass* CreateForm(Args&&... args) {
    auto form = std::make_unique<TFormClass>(std::forward<Args>(args)...);
    TFormClass* raw = form.get();
    AdoptForm(std::move(form));
    return raw;
  }
  TForm* MainForm() const { return fMainForm; }

  // Shows the main form and handles messages until a quit request arrives; then frees the forms.
  void Run();
  // Posts the quit request and returns at once.
  void Terminate();
  // Handles every waiting message. A quit request met here only marks the run as ending.
  void ProcessMessages();
  bool Terminated() const { return fTerminated; }

  // An error that reached the application: OnException when assigned, otherwise ShowException.
  void HandleException(const std::exception& error);
  // The default error display: an error box with the application's title and the message,
  // a full stop added when its last character sorts after ".".
  void ShowException(const std::exception& error);
  std::function<void(TObject* Sender, const std::exception& E)> OnException;

  // Frees the forms; the run is over.
  void DestroyForms();

 private:
  void AdoptForm(std::unique_ptr<TForm> form);

  std::vector<std::unique_ptr<TForm>> fForms;
  TForm* fMainForm = nullptr;
  bool fTerminated = false;
};

extern TApplication* Application;
extern TScreen* Screen;

// Modal, OK only, no icon, the application's title.
void ShowMessage(const String& text);
