// The database step against a scripted server that answers without end, slowly, hugely or
// never: each answer ends the step within its deadline, with the process's memory bounded, and
// with words of ours that name the bound. Natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "platform/db/uni_dac.h"
#include "platform/os/process_memory.h"
#include "tests/support/scripted_mysql_server.h"
#include "tools/release/ReleaseDatabase.h"
#include "tools/tool_main.h"

namespace {

constexpr unsigned kDeadlineMs = 1500;
// What the step may add to the process's peak: far below the 64 MiB value, and the 8.8 GB a
// store-everything read grew to.
constexpr uint64_t kMemoryBound = uint64_t{40} << 20;

TUniConnectionSettings ScriptedSettings(uint16_t port) {
  TUniConnectionSettings settings;
  settings.ProviderName = u"MySQL";
  settings.Port = port;
  settings.SpecificOptions = u"MySQL.Charset=utf8";
  settings.Database = u"quorvex";
  settings.Username = u"quorvex";
  settings.Server = u"127.0.0.1";
  settings.EncipheredPassword = {'p', 'w'};
  settings.Bounds.DeadlineMs = kDeadlineMs;
  settings.Bounds.MaxGrowthBytes = uint64_t{24} << 20;
  return settings;
}

struct BoundCase {
  const char* name;
  MySqlScript::TAnswer answer;
  int byteDelayMs;
  const char* words;  // what the error says; empty: the answer is read
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class DatabaseBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(DatabaseBounds, EndsWithinItsDeadlineAndMemory) {
  const BoundCase& c = GetParam();
  MySqlScript script;
  script.answer = c.answer;
  script.byteDelayMs = c.byteDelayMs;
  ScriptedMySqlServer server(script);
  TUniConnection connection(ScriptedSettings(server.Port()));
  TUniQuery query;
  query.SetConnection(&connection);
  query.SetSQL(u"SELECT MAX(`version`) AS lastversion FROM `versions`");

  const uint64_t peakBefore = std::max(PeakMemoryBytes(), CurrentMemoryBytes());
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  try {
    query.Open();
  } catch (const EDatabaseError& e) {
    error = e.what();
  }
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const uint64_t peakAfter = PeakMemoryBytes();

  if (std::string(c.words).empty()) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(query.FieldByName(u"lastversion").AsLargeInt(), 65542);
    EXPECT_TRUE(connection.Connected()) << "the connection stays open after an answer";
  } else {
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    EXPECT_FALSE(connection.Connected()) << "a step cut at a bound closes its connection";
  }
  // The deadline, and the grace a cancelled worker has to see its socket shut.
  EXPECT_LT(elapsedMs, kDeadlineMs + 2500) << error;
  if (peakAfter > peakBefore) {
    EXPECT_LT(peakAfter - peakBefore, kMemoryBound) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DatabaseBounds,
    testing::Values(BoundCase{"whole", MySqlScript::maRows, 0, ""},
                    BoundCase{"rows_without_end", MySqlScript::maRowsWithoutEnd, 0, "more than 1 row"},
                    BoundCase{"one_byte_at_a_time", MySqlScript::maRows, 60, "did not finish answering within 1500 ms"},
                    BoundCase{"huge_value", MySqlScript::maHugeValue, 0, "at a packet larger than 16384 bytes"},
                    BoundCase{"fields_without_end", MySqlScript::maFieldsWithoutEnd, 0, "the database on 127.0.0.1:"},
                    BoundCase{"never_answered", MySqlScript::maNeverAnswered, 0, "did not finish answering within"}),
    [](const testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// Many rows are what a bound of many rows is for; one more than the bound ends the step.
TEST(DatabaseBoundsRows, AStepReadsUpToItsRowsAndFailsPastThem) {
  MySqlScript script;
  script.column = "version";
  script.rows = {"1", "2", "3"};
  ScriptedMySqlServer server(script);
  for (size_t maxRows : {size_t{3}, size_t{2}}) {
    SCOPED_TRACE(maxRows);
    TUniConnectionSettings settings = ScriptedSettings(server.Port());
    settings.Bounds.MaxRows = maxRows;
    TUniConnection connection(settings);
    TUniQuery query;
    query.SetConnection(&connection);
    query.SetSQL(u"SELECT `version` FROM `versions`");
    if (maxRows == 3) {
      query.Open();
      int64_t sum = 0;
      for (; !query.Eof(); query.Next()) sum += query.FieldByName(u"version").AsLargeInt();
      EXPECT_EQ(sum, 6);
    } else {
      EXPECT_THROW(query.Open(), EDatabaseError);
    }
  }
}

// The release tool's --db reads the whole table, within bounds of its own.
TEST(DatabaseBoundsReleaseTool, PublishedVersionsEndsOnAnAnswerWithoutEnd) {
  MySqlScript script;
  script.column = "version";
  script.answer = MySqlScript::maRowsWithoutEnd;
  ScriptedMySqlServer server(script);
  TDatabaseSettings db;
  db.host = "127.0.0.1";
  db.port = server.Port();
  db.user = db.name = "quorvex";
  db.password = "pw";
  db.given = true;
  db.bounds.MaxRows = 1000;  // the tool's own bound, made small to be passed quickly
  try {
    PublishedVersions(db);
    FAIL() << "an answer without end was read as a table";
  } catch (const EToolFailure& e) {
    EXPECT_NE(std::string(e.what()).find("more than 1000 row(s)"), std::string::npos) << e.what();
  }
}

// The tool's database errors name the server, and tell one that cannot be reached from one that
// refused the login.
TEST(DatabaseErrorsOfTheReleaseTool, NameTheServerAndWhatWentWrong) {
  MySqlScript refusing;
  refusing.refuseLogin = true;
  ScriptedMySqlServer server(refusing);
  uint16_t closedPort = 0;
  CloseTestSocket(ListenOnLoopback(closedPort));  // nothing listens there any more
  const struct {
    const char* name;
    uint16_t port;
    std::string words;
  } cases[] = {
      {"nothing listens", closedPort, "cannot reach the database server at 127.0.0.1:" + std::to_string(closedPort)},
      {"login refused", server.Port(),
       "the database server at 127.0.0.1:" + std::to_string(server.Port()) + " refused the login of quorvex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDatabaseSettings db;
    db.host = "127.0.0.1";
    db.port = c.port;
    db.user = db.name = "quorvex";
    db.given = true;
    try {
      PublishedVersions(db);
      ADD_FAILURE() << "no error";
    } catch (const EToolFailure& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.words, 0), 0u) << e.what();
    }
  }
}

}  // namespace
