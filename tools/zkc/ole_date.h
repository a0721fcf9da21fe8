// OLE Automation dates (days since 30 December 1899, the fraction the time of day) as
// ISO 8601 text.
#pragma once

#include <optional>
#include <string>

// "YYYY-MM-DD", optionally followed by "T" or " " and "HH:MM", ":SS" and ".fff".
std::optional<double> ParseIsoDateTime(const std::string& text);

// "YYYY-MM-DDTHH:MM:SS", with ".fff" when the milliseconds are not zero.
std::string FormatIsoDateTime(double oleDate);
