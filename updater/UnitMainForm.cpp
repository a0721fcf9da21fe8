/*
 * Builds the shipped description of the main window: a fixed dialog centred on screen, with a
 * bottom strip for the progress bar and Abort button, a top info panel, and two 100 ms timers of
 * which only TimerStart starts enabled. It also sets the MySQL connection, whose account, server,
 * enciphered password and TLS fingerprints come from this build's deployment settings.
 */
#include "updater/UnitMainForm.h"

#include "deployment_settings.h"
#include "release/ServerTrust.h"

TFormMainDescription FormMainDescription() {
  TFormMainDescription form;
  form.Caption = u"Updater of quorvex";
  form.ClientWidth = 801;
  form.ClientHeight = 157;
  form.BorderStyle = TFormBorderStyle::bsDialog;
  form.Position = TPosition::poScreenCenter;
  form.Color = clBtnFace;
  form.FontName = u"Segoe UI Semibold";
  form.FontHeight = -11;

  // Each control reads as bounds, align, margin, visible, caption; both panels start hidden.
  form.PanelBottom = {{3, 128, 795, 26}, TAlign::alBottom, 3, false, u""};
  form.cxProgressBar = {{3, 3, 663, 20}, TAlign::alClient, 3, true, u""};
  form.ButtonAbort = {{672, 3, 120, 20}, TAlign::alRight, 3, true, u"Abort"};
  form.Timer = {100, false};
  form.PanelInfo = {{3, 3, 795, 38}, TAlign::alTop, 3, false, u"Downloading ..."};
  form.TimerStart = {100, true};

  // A reference, so every setting below lands in the form's own connection settings.
  TUniConnectionSettings& db = form.UniConnection;
  db.ProviderName = u"MySQL";
  db.Port = static_cast<uint16_t>(deployment::kDbPort);
  db.SpecificOptions = u"MySQL.Charset=utf8";
  db.Pooling = true;
  db.LoginPrompt = false;
  db.Database = Utf8ToString(deployment::kDbAccount);
  db.Username = Utf8ToString(deployment::kDbAccount);
  db.Server = Utf8ToString(deployment::kDbServer);
  // The byte count comes from kDbPasswordLength, so the enciphered password is copied whole rather
  // than read as text.
  db.EncipheredPassword.assign(deployment::kDbPasswordEnciphered,
                               deployment::kDbPasswordEnciphered + deployment::kDbPasswordLength);
  db.CryptKey = deployment::kCryptKey;
  db.TlsFingerprints = DatabaseFingerprintsOfTheBuild();
  return form;
}
