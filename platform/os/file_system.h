// Files and folders by name.
#pragma once

#include "platform/rtl/system.h"

// True for an existing file; a folder is no file, and a symbolic link counts as its target.
bool FileExists(const String& fileName);

bool RemoveFile(const String& fileName);

// Moves a file over another, replacing it in one step where the system allows.
bool RenameFileReplacing(const String& from, const String& to);

// The system's text for an error code, without trailing full stops or line breaks.
String SysErrorMessage(int errorCode);
int GetLastOSError();
