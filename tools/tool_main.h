// How the tools report, all in one way: one line on stderr, "TOOL: what went wrong", and the
// exit status: 2 for a usage error or an input the tool cannot use (a missing or damaged file it
// was given, a bad key), 1 for a failure while working (writing files, the network, the
// database), 0 when all went well.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os/console.h"
#include "platform/rtl/exceptions.h"

// A usage error, or an input the tool cannot use: exit status 2.
class EUsageError : public Exception {
 public:
  explicit EUsageError(const std::string& text) : Exception(Utf8ToString(text)) {}
};

// A failure while working: exit status 1. Any other error counts as one too.
class EToolFailure : public Exception {
 public:
  explicit EToolFailure(const std::string& text) : Exception(Utf8ToString(text)) {}
};

inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsageError = 2;

inline int RunTool(const std::string& name, int argc, char** argv,
                   const std::function<void(const std::vector<String>&)>& toolMain) {
  try {
    toolMain(CommandLineArguments(argc, argv));
    return 0;
  } catch (const EUsageError& e) {
    WriteStdErr(name + ": " + e.what() + "\n");
    return kToolUsageError;
  } catch (const std::exception& e) {
    WriteStdErr(name + ": " + e.what() + "\n");
    return kToolFailed;
  }
}
