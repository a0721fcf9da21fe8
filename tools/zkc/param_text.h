// Parameters as command-line text: type names, values given by the user, values shown.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "settings/ZKCryptorEngine.h"
#include "tools/tool_main.h"

// "string", "uint16", ... (the enumeration name without "cpt", any case).
std::optional<TZKCryptorParamType> ParseTypeName(const std::string& name);
// Lower case; type numbers without a name are shown as their number.
std::string TypeName(TZKCryptorParamType type);

// Builds a parameter from its text; "@PATH" names the file of a stream value.
std::unique_ptr<TZKCryptorParam> ParseParam(TZKCryptorParamType type, const std::string& value);

// The value as "show" prints it: texts escaped as EscapedText does.
std::string FormatValue(const TZKCryptorParam& param);
// A text as UTF-8 with \\, \t, \r, \n escaped, so that it stays within its column and line.
std::string EscapedText(const String& text);
