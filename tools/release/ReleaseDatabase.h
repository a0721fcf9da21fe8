// The versions table as the release tool changes and reads it, through the database components.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/rtl/system.h"
#include "tools/release/ReleaseCommandLine.h"

// Runs one statement about a version, the number sent apart from the SQL's text; returns the
// rows it changed. Fails with EToolFailure carrying the server's words.
uint64_t ExecVersionSql(const TDatabaseSettings& db, const String& sql, uint32_t version);
// Every version the table holds.
std::set<uint32_t> PublishedVersions(const TDatabaseSettings& db);
// Where the table is, for messages: "NAME on HOST:PORT".
std::string DatabaseText(const TDatabaseSettings& db);
