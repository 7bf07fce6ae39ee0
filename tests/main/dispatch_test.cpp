// The command word, the usage exit and the error exit of the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/version.h"
#include "main/zavo_process.h"
#include "support/posix/special_files.h"

namespace zavo::cli_test {
namespace {

const std::string k_usage =
    "usage:\n"
    "  zavo --version\n"
    "  zavo list\n"
    "  zavo map [--target <monitor-device-path>] [--hold-ms <milliseconds>]\n"
    "  zavo plan validate <plan.json>\n"
    "  zavo plan run <plan.json> [--hold-ms <milliseconds>]\n"
    "  zavo config path|list|show [<profile>]\n"
    "  zavo config save <profile>\n"
    "  zavo config import <profile> <file.json> [--replace] [--activate]\n"
    "  zavo config export <profile> <file.json> [--force]\n"
    "  zavo config activate|delete <profile>\n"
    "  zavo config reload\n"
    "  zavo config set-target <monitor-device-path>|clear-target|reset\n"
    "  zavo shutdown\n"
    "  zavo ui\n";

TEST(Dispatch, UsageErrorsPrintTheUsageAndExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"LIST"},
      {"lists"},
      {"conf"},
      {"help"},
      {"--help"},
      {"-h"},
      {"--VERSION"},
      {"list", "extra"},
      {"ui", "extra"},
      {"shutdown", "extra"},
      {"--version", "extra"},
      {"plan"},
      {"plan", "check"},
      {"plan", "Validate", "p.json"},
      {"plan", "validate", "a.json", "b.json"},
      {"plan", "run", "p.json", "extra"},
      {"plan", "run", "p.json", "--hold-ms", "5", "--hold-ms", "5"},
      {"map", "extra"},
      {"map", "--target", "A", "--target", "A"},
      {"map", "--hold-ms", "5", "--hold-ms", "5"},
      {"map", "--target", "--hold-ms", "--hold-ms", "5", "--target", "B"},
  };
  Sandbox sandbox;
  for (const auto& arguments : cases) {
    std::string shown;
    for (const auto& a : arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const Outcome outcome = sandbox.run(arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, k_usage);
  }
  // A usage error is not a failure of a command: it leaves no ERROR record.
  EXPECT_TRUE(sandbox.error_records().empty());
}

TEST(Dispatch, VersionPrintsExactlyOneLine) {
  Sandbox sandbox;
  const Outcome outcome = sandbox.run({"--version"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, "zavo " + std::string(k_product_version) + "\n");
  EXPECT_EQ(outcome.err, "");
}

// A failed command: its error line and one record. (`ui` would run the tray UI here.)
TEST(Dispatch, AFailedCommandPrintsItsErrorAndLeavesOneRecord) {
  Sandbox sandbox;
  const Outcome outcome = sandbox.run({"config", "activate", "nosuch"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Error: ConfigError(\"config profile nosuch does not exist\")\n");
  const auto records = sandbox.error_records();
  ASSERT_EQ(records.size(), 1u);
  const std::string log = read_text(sandbox.local_app_data() + "/ZAVO/logs/zavo.log");
  EXPECT_NE(
      log.find(
          R"("level":"INFO","module":"cli","stage":"startup","mapping_session_id":"-","message":"ZAVO CLI started")"),
      std::string::npos)
      << log;
  EXPECT_NE(records[0].find("config profile nosuch does not exist"), std::string::npos);
  EXPECT_NE(records[0].find("\"cli\""), std::string::npos);
  EXPECT_NE(records[0].find("\"command\""), std::string::npos);
}

// Without a log the run goes on: the warning first, then the echo of the failure's record,
// then the error line. A file where the log's folder or one above it should be is such a case.
TEST(Dispatch, ARunWithoutALogStillReportsItsFailure) {
  for (const char* in_the_way : {"", "/ZAVO/logs"}) {
    SCOPED_TRACE(in_the_way);
    Sandbox sandbox;
    const std::string not_a_folder = sandbox.local_app_data() + in_the_way;
    std::filesystem::remove_all(sandbox.local_app_data());
    std::filesystem::create_directories(std::filesystem::path(not_a_folder).parent_path());
    write_text(not_a_folder, "");
    const Outcome outcome = sandbox.run({"plan", "validate", sandbox.path("missing/plan.json")});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    const std::string warning = "warning: diagnostics initialization failed: ";
    ASSERT_EQ(outcome.err.rfind(warning, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find("\nZAVO error [cli:command session=-]: The system cannot find the "
                               "path specified. (os error 3)\n"
                               "Error: Os { code: 3, kind: NotFound, message: \"The system cannot "
                               "find the path specified.\" }\n"),
              std::string::npos)
        << outcome.err;
    const Outcome version = sandbox.run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "zavo " + std::string(k_product_version) + "\n");
    EXPECT_EQ(version.err.find("diagnostics write failed"), std::string::npos) << version.err;
  }
}

// Output that cannot be written is a failed command, not a silent success.
TEST(Dispatch, StandardOutputThatCannotBeWrittenFailsTheCommand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--version"}, {"list"}, {"config", "path"}, {"config", "show"}};
  Sandbox sandbox;
  std::size_t records = 0;
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.back());
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", ZAVO_PROGRAM};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    const Outcome outcome = sandbox.start("/bin/sh", shell)->finish();
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err.rfind("Error: Os { code: 112, ", 0), 0u) << outcome.err;
    EXPECT_EQ(sandbox.error_records().size(), ++records);
  }
}

// Only regular files are read whole: a device never ends, a FIFO waits for a writer.
TEST(Dispatch, FilesThatAreNotRegularAreRefusedBeforeReading) {
  Sandbox sandbox;
  const std::string fifo = sandbox.path("fifo");
  ASSERT_TRUE(platform::posix::make_fifo(fifo));
  const std::string store = sandbox.local_app_data() + "/ZAVO/config-profiles-v1.json";
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"plan", "validate", "/dev/zero"}, "Error: Os { code: 50, "},
      {{"plan", "validate", fifo}, "Error: Os { code: 50, "},
      {{"config", "import", "x", fifo}, "Error: ConfigError(\"could not read " + fifo + ": "},
      {{"config", "list"}, "Error: ConfigError(\"could not read " + store + ": "},
  };
  std::filesystem::create_directories(sandbox.local_app_data() + "/ZAVO");
  ASSERT_TRUE(platform::posix::make_fifo(store));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Outcome outcome = sandbox.run(c.arguments);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err.rfind(c.error, 0), 0u) << outcome.err;
  }
}

TEST(Dispatch, AnArgumentThatIsNotUnicodeIsRefused) {
  Sandbox sandbox;
  // A lone continuation byte, and an encoded surrogate half.
  for (const std::string& bad : {std::string("a\x80z"), std::string("\xED\xA0\x80")}) {
    const Outcome outcome = sandbox.run({"config", "save", bad});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: \"argument 3 is not valid Unicode text\"\n");
  }
  // Refused before the command word is read, so even a usage error comes second.
  const Outcome outcome = sandbox.run({"\xFF"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "Error: \"argument 1 is not valid Unicode text\"\n");
}

}  // namespace
}  // namespace zavo::cli_test
