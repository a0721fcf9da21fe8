// Files and folders by name.
#pragma once

#include <functional>

#include "platform/rtl/system.h"

// True for an existing file; a folder is no file, and a symbolic link counts as its target.
bool FileExists(const String& fileName);

// DeleteFileW.
bool RemoveFile(const String& fileName);

// Moves a file over another, replacing it in one step where the system allows.
bool RenameFileReplacing(const String& from, const String& to);

// Has write fill a file beside fileName (its name plus sideSuffix) and puts it in place only
// when write returned, so a failure leaves the old file as it was and nothing beside it.
// A failure of write goes on; a failed replacement throws Exception with the system's reason.
void WriteReplacing(const String& fileName, const String& sideSuffix, const std::function<void(const String&)>& write);

// The system's text for an error code, without trailing full stops or line breaks.
String SysErrorMessage(int errorCode);
int GetLastOSError();

// The full name of the running program's file.
String ApplicationFileName();
// Tests run the program's logic as if it stood elsewhere; an empty name restores the real one.
void OverrideApplicationFileName(const String& fileName);

// The folder part of a file name, with its trailing separator ("" when there is none).
String ExtractFilePath(const String& fileName);
