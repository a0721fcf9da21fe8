// Files and folders by name.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/system.h"

// True for an existing file; a folder is no file. On Windows a link is judged by itself (a
// dangling file link is a file); elsewhere by its target.
bool FileExists(const String& fileName);
// True when the name leads to a file, links followed on every system: a dangling link, or a
// link to a folder, is none.
bool FileExistsFollowingLinks(const String& fileName);

// DeleteFileW, by name. Files the updater changes are deleted through a held folder instead.
bool RemoveFile(const String& fileName);

// The names of the plain files in folder, without the folder; fails with EInOutError when the
// folder cannot be read.
std::vector<String> FileNamesIn(const String& folder);

// The folder part of a file name, with its trailing separator ("" when there is none).
String ExtractFilePath(const String& fileName);
// A path that names one place whatever the current folder and drive: "X:\..." or
// "\\server\share\..." on Windows ("C:foo" is relative), "/..." elsewhere. A device or
// object-manager path ("\\?\...", "\\.\...") is none: it may lead anywhere.
bool IsAbsolutePath(const String& path);
// The path with a separator at its end; an empty path stays empty.
String IncludeTrailingPathDelimiter(const String& path);
