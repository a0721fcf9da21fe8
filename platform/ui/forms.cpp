/*
 * Holds the single application and screen objects and the behaviour of forms, errors and message
 * boxes, all of it passing through the linked UI backend. Forms handed to the application are
 * owned by it, and the first one becomes the main form, which Run shows before it starts its loop.
 * Run handles messages until a quit request is seen or the backend reports that nothing more can
 * come. It then fires each form's OnDestroy, newest form first, and frees them all. Errors from
 * event handlers go through HandleException, so an escaping exception reaches OnException or the
 * default error box instead of unwinding the loop.
 */
#include "platform/ui/forms.h"

#include "platform/rtl/exceptions.h"
#include "platform/ui/ui_backend.h"

namespace {
TApplication gApplication;
TScreen gScreen;
}  // namespace

TApplication* Application = &gApplication;
TScreen* Screen = &gScreen;

// Forms start hidden; Run shows the main form, and the caller shows any other form.
TForm::TForm(String name) : TControl(TControlKind::Form, std::move(name)) { SetVisible(false); }

TForm::~TForm() {
  // Owned objects may be parented to the form's controls; free them while those still exist.
  fOwned.clear();
}

void TForm::Close() {
  // Closing the main form only posts the quit request, so Run's loop ends when it handles that
  // message, not here.
  if (Application->MainForm() == this) Application->Terminate();
  else Hide();
}

// An unassigned handler is skipped. Only exceptions derived from std::exception are caught and
// handed on; any other kind passes through.
void RaiseEvent(const TNotifyEvent& handler, TObject* sender) {
  if (!handler) return;
  try {
    handler(sender);
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}

void TForm::DoCreate() { RaiseEvent(OnCreate, this); }

void TForm::DoDestroy() { RaiseEvent(OnDestroy, this); }

void TScreen::SetCursor(TCursor cursor) {
  fCursor = cursor;
  UiBackend().SetCursor(cursor);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  if (!fMainForm) fMainForm = form.get();
  fForms.push_back(std::move(form));
}

void TApplication::Run() {
  if (fMainForm) fMainForm->Show();
  bool quit = false;
  while (!fTerminated) {
    // A false return, which only a headless loop gives, ends the run just as a quit request does.
    if (!UiBackend().HandleMessage(quit)) break;
    if (quit) fTerminated = true;
  }
  DestroyForms();
}

void TApplication::DestroyForms() {
  // Reverse order: forms made later see OnDestroy first, and the main form, made first, sees it
  // last.
  for (auto it = fForms.rbegin(); it != fForms.rend(); ++it) (*it)->DoDestroy();
  fForms.clear();
  fMainForm = nullptr;
}

void TApplication::Terminate() { UiBackend().PostQuit(); }

void TApplication::ProcessMessages() {
  bool quit = false;
  while (UiBackend().ProcessMessage(quit)) {
    if (quit) {
      fTerminated = true;
      // A quit request only sets fTerminated; draining goes on, and Run's loop stops on its next
      // check.
      quit = false;
    }
  }
}

void TApplication::HandleException(const std::exception& error) {
  if (OnException) OnException(nullptr, error);
  else ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
  // The platform's own Exception carries a String message; any other exception's what() is
  // converted from UTF-8.
  const auto* own = dynamic_cast<const Exception*>(&error);
  String message = own ? own->Message() : Utf8ToString(error.what());
  // For example, "Disk full" becomes "Disk full.", while a message already ending in "." is left
  // as it is.
  if (!message.empty() && message.back() > u'.') message += u'.';
  UiBackend().ShowMessageBox(Title, message, TMessageBoxKind::mbError);
}

void ShowMessage(const String& text) { UiBackend().ShowMessageBox(Application->Title, text, TMessageBoxKind::mbPlain); }
