#include "platform/os/held_folder.h"

#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"

std::pair<std::unique_ptr<THeldFolder>, String> THeldFolder::Of(const String& fileName, TFileLayer& Layer) {
  const String folder = ExtractFilePath(fileName);
  return {std::make_unique<THeldFolder>(folder, Layer), fileName.substr(folder.size())};
}

bool THeldFolder::Exists(const String& Name) const { return IsOpen() && fLayer.Exists(*this, Name); }

bool THeldFolder::Remove(const String& Name) {
  const TOwnedFile file = fLayer.OpenPlain(*this, Name, TPlainFileUse::pfChange, fLastError);
  return file && fLayer.Delete(*this, file, Name, fLastError);
}

bool THeldFolder::Move(const String& From, const String& To, bool Replace) {
  const TOwnedFile file = fLayer.OpenPlain(*this, From, TPlainFileUse::pfChange, fLastError);
  // Every rename is made durable before anything else is done: a replace that a power cut could
  // still undo would let a later step act on a name the disk does not hold.
  return file && fLayer.Rename(*this, file, From, To, Replace, fLastError) &&
         fLayer.SyncFolder(*this, fLastError);
}

std::unique_ptr<TFileStream> THeldFolder::Open(const String& Name, TPlainFileUse Use) {
  String error;
  TOwnedFile file = fLayer.OpenPlain(*this, Name, Use, error);
  if (!file) {
    if (Use == TPlainFileUse::pfRead) throw EFOpenError(Format(rtl_consts::SFOpenErrorEx, {File(Name), error}));
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {File(Name), error}));
  }
  return std::make_unique<TFileStream>(File(Name), std::move(file), fLayer);
}

std::unique_ptr<TFileStream> THeldFolder::OpenRead(const String& Name) { return Open(Name, TPlainFileUse::pfRead); }

std::unique_ptr<TFileStream> THeldFolder::OpenAppend(const String& Name) { return Open(Name, TPlainFileUse::pfAppend); }

void THeldFolder::CreateFlushed(const String& Name, const std::function<void(TFileStream&)>& Write) {
  std::unique_ptr<TFileStream> file = Open(Name, TPlainFileUse::pfCreateNew);
  try {
    Write(*file);
    file->Flush();
    file->Close();
  } catch (...) {
    file.reset();
    Remove(Name);
    throw;
  }
}

void THeldFolder::ReplaceDurably(const String& Name, const String& SideName,
                                 const std::function<void(TFileStream&)>& Write) {
  // The side file is made afresh, never written through a link that someone left in its place.
  if (Exists(SideName)) Remove(SideName);
  CreateFlushed(SideName, Write);
  if (!Move(SideName, Name, true)) {
    const String reason = fLastError;  // before Remove sets its own
    Remove(SideName);
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {File(Name), reason}));
  }
}
