// The subcommands of the vellumark program.
#pragma once

#include <string>
#include <vector>

namespace vm::app {

// Exit codes: 0 success, 1 the job failed, 2 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int runCommandLine(int argc, char** argv, const std::vector<std::string>& args);

}  // namespace vm::app
