// `zavo map`, `zavo plan validate` and `zavo plan run` as the real program runs them on the
// built-in machine: the lines they print, their exit codes and the records they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "main/zavo_process.h"

namespace zavo::cli_test {
namespace {

// Drives the `map` and `plan` commands as child processes and checks three things for each run:
// exit code, printed lines and log records. Every test has its own sandbox, so the log holds just
// that test's runs and session numbers can be compared as fixed values. Records are picked by
// module and reduced to a short summary without the process id. This shared plan uses ids 0 and 3,
// so a printed id cannot be mistaken for a position, and its second group carries a target that a
// stream-only route accepts without using.
const std::string k_two_stream_groups = R"({"groups": [
  {"id": 0, "mode": {"width": 1920, "height": 1080, "refresh_numerator": 60,
   "refresh_denominator": 1}, "route": {"kind": "stream_only"}},
  {"id": 3, "mode": {"width": 1280, "height": 720, "refresh_numerator": 30000,
   "refresh_denominator": 1001}, "route": {"kind": "stream_only", "target": "ignored"}}]})";

// The records of the log whose module is `module`, oldest first.
std::vector<std::string> records_of(const Sandbox& sandbox, const std::string& module) {
  // Matches the raw JSON text, so it relies on the log writing no space after the colon.
  std::vector<std::string> found;
  std::istringstream lines(read_text(sandbox.local_app_data() + "/ZAVO/logs/zavo.log"));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"module\":\"" + module + "\"") != std::string::npos) found.push_back(line);
  }
  return found;
}

// "level stage session message" of a record, the session's process id left out.
std::string summary(const std::string& record) {
  // The literal needs the `re` delimiter because the pattern itself contains `)"`. A session id
  // such as 4711-1 is reduced to 1, the part that stays the same from run to run; a record outside
  // any session has "-" and leaves group 3 unmatched.
  static const std::regex k_fields(
      R"re("level":"([A-Z]+)".*"stage":"([^"]*)","mapping_session_id":"(?:[0-9]+-([0-9]+)|-)","message":"(.*)"\}$)re");
  std::smatch match;
  if (!std::regex_search(record, match, k_fields)) return "unexpected record: " + record;
  return match[1].str() + " " + match[2].str() + " " +
         (match[3].matched ? match[3].str() : std::string("-")) + " " + match[4].str();
}

// Each call overwrites the same plan.json, so a plan has to be run before the next one is written
// in that sandbox.
std::string plan_file(const Sandbox& sandbox, const std::string& text) {
  const std::string path = sandbox.path("plan.json");
  write_text(path, text);
  return path;
}

// The stream-only plan's lines: its groups in plan order before the running line.
void expect_two_stream_groups_ready(const std::string& out) {
  // The new displays come after the built-in machine's DISPLAY1 and DISPLAY2. The closing `[^]*`
  // matches anything, newlines included, so callers check for themselves what follows the running
  // line.
  static const std::regex k_ready(
      R"(group_ready=0 route=stream_only device=\\\\\.\\DISPLAY3 sunshine=\{[0-9a-f-]{36}\} source=\\\\\?\\DISPLAY#ZVD0001#[^ ]+\n)"
      R"(group_ready=3 route=stream_only device=\\\\\.\\DISPLAY4 sunshine=\{[0-9a-f-]{36}\} source=\\\\\?\\DISPLAY#ZVD0001#[^ ]+\n)"
      R"(running_groups=2\n[^]*)");
  EXPECT_TRUE(std::regex_match(out, k_ready)) << out;
}

TEST(PlanValidate, CountsTheGroupsOfAValidPlan) {
  Sandbox sandbox;
  const Outcome outcome =
      sandbox.run({"plan", "validate", plan_file(sandbox, k_two_stream_groups)});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, "valid_groups=2\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(PlanValidate, RefusalsAreRecordedOnceUnderTheConsole) {
  Sandbox sandbox;
  const Outcome empty = sandbox.run({"plan", "validate", plan_file(sandbox, R"({"groups": []})")});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err,
            "Error: MappingError { stage: \"plan\", group_id: None, message: \"at least one "
            "mapping group is required\", cleanup_incomplete: false, retryable: false }\n");

  // The targets "A" and "a" count as the same display, so the comparison ignores case. The error
  // names group 5, the later of the two.
  const Outcome twice = sandbox.run({"plan", "validate", plan_file(sandbox, R"({"groups": [
         {"id": 4, "mode": {"width": 800, "height": 600, "refresh_numerator": 60, "refresh_denominator": 1},
          "route": {"kind": "mirror", "target": "A"}},
         {"id": 5, "mode": {"width": 800, "height": 600, "refresh_numerator": 60, "refresh_denominator": 1},
          "route": {"kind": "mirror", "target": "a"}}]})")});
  EXPECT_EQ(twice.exit_code, 1);
  EXPECT_EQ(twice.err,
            "Error: MappingError { stage: \"plan\", group_id: Some(5), message: \"a physical "
            "target may only belong to one mapping group\", cleanup_incomplete: false, "
            "retryable: false }\n");

  // A missing path is a failed command with exit code 1 and a record, unlike the usage errors,
  // which exit with 2 and leave none.
  const Outcome no_path = sandbox.run({"plan", "validate"});
  EXPECT_EQ(no_path.exit_code, 1);
  EXPECT_EQ(no_path.err, "Error: \"plan validate requires a JSON file\"\n");

  const Outcome missing = sandbox.run({"plan", "validate", sandbox.path("none.json")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err.rfind("Error: Os { code: 2, kind: NotFound, message: ", 0), 0u)
      << missing.err;

  // Four failures give four records, in the order of the runs. The session is "-" in those
  // compared, since validating begins no session. The record holds the plain message, with the
  // group in front if there is one, while the console line shows the whole error structure.
  const auto records = sandbox.error_records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(summary(records[0]), "ERROR command - plan: at least one mapping group is required");
  EXPECT_EQ(summary(records[1]),
            "ERROR command - group 5 plan: a physical target may only belong to one mapping group");
  EXPECT_EQ(summary(records[2]), "ERROR command - plan validate requires a JSON file");
}

TEST(PlanRun, AStreamOnlyPlanRunsAndStops) {
  Sandbox sandbox;
  const Outcome outcome =
      sandbox.run({"plan", "run", plan_file(sandbox, k_two_stream_groups), "--hold-ms", "0"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  expect_two_stream_groups_ready(outcome.out);
  // The two lines must be adjacent: with --hold-ms there is no prompt to press Enter.
  EXPECT_TRUE(outcome.out.ends_with("\nrunning_groups=2\nstopped\n")) << outcome.out;

  // One session id from the first record to the last.
  const auto records = records_of(sandbox, "mapping");
  // At least the start, running and stop records; this also keeps front() and back() from being
  // used on an empty list.
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(summary(records.front()), "INFO start 1 starting mapping plan with 2 group(s)");
  bool running = false;
  // Searched for rather than indexed, because other mapping records may lie between the first and
  // the last.
  for (const auto& record : records) {
    running = running || summary(record) == "INFO running 1 mapping active with 2 group(s)";
  }
  EXPECT_TRUE(running);
  EXPECT_EQ(summary(records.back()), "INFO stop 1 mapping stopped");
  EXPECT_TRUE(sandbox.error_records().empty());

  // Nothing is left behind: the built-in machine shows its own two displays again.
  const Outcome list = sandbox.run({"list"});
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 2) << list.out;
}

TEST(PlanRun, WaitsForOneLineOfStandardInput) {
  Sandbox sandbox;
  const std::string plan = plan_file(sandbox, k_two_stream_groups);
  // At the end of input at once; then with a line waiting.
  for (const std::string& input : {std::string(), std::string("go\nmore\n")}) {
    const std::string path = sandbox.path("input.txt");
    write_text(path, input);
    sandbox.set_stdin(path);
    const Outcome outcome = sandbox.run({"plan", "run", plan});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    expect_two_stream_groups_ready(outcome.out);
    EXPECT_TRUE(outcome.out.ends_with("\nrunning_groups=2\nPress Enter to stop.\nstopped\n"))
        << outcome.out;
  }
}

// Standard input that cannot be read ends the hold with its error; the session is stopped on
// the way out all the same, so the next run starts afresh.
TEST(PlanRun, AnUnreadableStandardInputStopsTheSessionWithItsError) {
  Sandbox sandbox;
  const std::string plan = plan_file(sandbox, k_two_stream_groups);
  sandbox.set_stdin(sandbox.local_app_data());  // a folder: reading it fails
  const Outcome outcome = sandbox.run({"plan", "run", plan});
  EXPECT_EQ(outcome.exit_code, 1);
  // The prompt is the last line: "stopped" is not printed when the hold ends in an error.
  EXPECT_TRUE(outcome.out.ends_with("\nrunning_groups=2\nPress Enter to stop.\n")) << outcome.out;
  EXPECT_EQ(outcome.err.rfind("Error: Os { code: 5, kind: PermissionDenied, message: ", 0), 0u)
      << outcome.err;
  // The session itself did not fail, so the single record comes from the console's own module and
  // not from mapping.
  const auto records = sandbox.error_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find(R"("module":"cli","stage":"command")"), std::string::npos);
  EXPECT_NE(records[0].find("(os error 5)"), std::string::npos);

  sandbox.set_stdin("/dev/null");
  // Also shows that the number may carry a plus sign; a minus sign is refused, as OptionErrors
  // checks.
  const Outcome again = sandbox.run({"plan", "run", plan, "--hold-ms", "+0"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  expect_two_stream_groups_ready(again.out);
}

TEST(PlanRun, AFailedStartIsRecordedOnceUnderMapping) {
  Sandbox sandbox;
  // The zero denominator passes the reading of the file and is refused when the session starts,
  // before any group_ready line is printed.
  const Outcome outcome = sandbox.run({"plan", "run", plan_file(sandbox, R"({"groups": [
         {"id": 7, "mode": {"width": 800, "height": 600, "refresh_numerator": 60, "refresh_denominator": 0},
          "route": {"kind": "stream_only"}}]})"),
                                       "--hold-ms", "0"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "Error: MappingError { stage: \"mode\", group_id: Some(7), message: \"virtual "
            "refresh numerator and denominator must be non-zero\", cleanup_incomplete: false, "
            "retryable: false }\n");
  // error_records() is not limited to one module, so a count of 1 shows that the console prints
  // the error without recording it again. The record has the stage "mode" and session 1, where a
  // refusal by `plan validate` has "command" and "-".
  const auto records = sandbox.error_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(summary(records[0]),
            "ERROR mode 1 group 7 mode: virtual refresh numerator and denominator must be "
            "non-zero");
}

TEST(Map, WithoutATargetAStreamOnlyFirstGroupIsRefused) {
  Sandbox sandbox;
  const std::string config = sandbox.path("stream.json");
  write_text(config, R"({"version": 2, "groups": [{"id": 0, "route": {"kind": "stream_only",
    "screen": {"width": 2560, "height": 1440, "refresh_millihz": 60000, "diagonal_inches": 24}}}]})");
  // Without this profile active, the run below would not meet a stream-only first group, so a
  // failed import ends the test.
  ASSERT_EQ(sandbox.run({"config", "import", "tv", config, "--activate"}).exit_code, 0);

  const Outcome outcome = sandbox.run({"map", "--hold-ms", "0"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "Error: MapPreflightError { stage: \"config\", message: \"Output 1 is stream-only; "
            "use `zavo plan run` or provide --target\" }\n");
  // The session is begun before the configuration is looked at, so this refusal already carries
  // session number 1.
  const auto records = sandbox.error_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(summary(records[0]),
            "ERROR config 1 config: Output 1 is stream-only; use `zavo plan run` or provide "
            "--target");
  const auto mapping = records_of(sandbox, "mapping");
  // The start and the error, and no stop record, as the session never got as far as running.
  ASSERT_EQ(mapping.size(), 2u);
  EXPECT_EQ(summary(mapping[0]), "INFO start 1 starting mapping");
}

// Until this build has its mirror renderer, a mirror group's start fails at its first frame and
// is undone.
TEST(Map, AMirrorGroupReachesItsFirstFrameAndIsUndone) {
  Sandbox sandbox;
  const Outcome list = sandbox.run({"list"});
  // The output begins with "id=", so the first display's id starts at index 3 and runs to the
  // first tab; the length is the tab's position less 3.
  const std::string target = list.out.substr(3, list.out.find('\t') - 3);
  const Outcome outcome = sandbox.run({"map", "--target", target, "--hold-ms", "0"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  // The id after "running=" is that of the virtual display, not the target passed in.
  EXPECT_TRUE(outcome.out.starts_with("running=\\\\?\\DISPLAY#ZVD")) << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("\nstopped\n")) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(sandbox.error_records().empty());
  // Comparing the full text shows that positions, modes and ids are all back as they were, not
  // just the number of displays.
  EXPECT_EQ(sandbox.run({"list"}).out, list.out);
}

// Ctrl+C ends the hold as its end would: the session is stopped and undone.
TEST(PlanRun, TheConsoleInterruptEndsTheHold) {
  struct Case {
    std::vector<std::string> hold;
    std::string waiting_for;
  };
  // One case waits for a line of input, the other for ten minutes to pass, so the interrupt has to
  // end both kinds of hold.
  const Case cases[] = {{{}, "Press Enter to stop.\n"},
                        {{"--hold-ms", "600000"}, "running_groups=2\n"}};
  for (const Case& c : cases) {
    Sandbox sandbox;
    // An open pipe with nothing written gives neither a line nor an end of input, so the wait for
    // Enter cannot finish by itself.
    sandbox.set_stdin_open_pipe();
    std::vector<std::string> arguments{"plan", "run", plan_file(sandbox, k_two_stream_groups)};
    arguments.insert(arguments.end(), c.hold.begin(), c.hold.end());
    const auto child = sandbox.start(ZAVO_PROGRAM, arguments);
    // The interrupt must not be sent before the program has reached its hold, and the awaited line
    // is the last one printed before that.
    ASSERT_TRUE(child->wait_for_output(c.waiting_for)) << c.waiting_for;
    child->interrupt();
    const Outcome outcome = child->finish();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.ends_with(c.waiting_for + "stopped\n")) << outcome.out;
    EXPECT_EQ(summary(records_of(sandbox, "mapping").back()), "INFO stop 1 mapping stopped");
    EXPECT_TRUE(sandbox.error_records().empty());
  }
}

TEST(Map, OptionErrors) {
  // The number 18446744073709551616 is 2 to the power of 64, one more than an unsigned 64-bit
  // value can hold. "-5" and "1e3" fail on a character that is not a digit, so neither a minus
  // sign nor an exponent is understood. The test never creates p.json, yet the option's error is
  // the one reported: options are checked before the file is opened.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"map", "--target"}, "Error: \"--target requires a display id\"\n"},
      {{"map", "--hold-ms"}, "Error: \"--hold-ms requires a value\"\n"},
      {{"map", "--hold-ms", "-5"}, "Error: ParseIntError { kind: InvalidDigit }\n"},
      {{"map", "--hold-ms", ""}, "Error: ParseIntError { kind: Empty }\n"},
      {{"map", "--hold-ms", "18446744073709551616"},
       "Error: ParseIntError { kind: PosOverflow }\n"},
      {{"plan", "run"}, "Error: \"plan run requires a JSON file\"\n"},
      {{"plan", "run", "p.json", "--hold-ms"}, "Error: \"--hold-ms requires a value\"\n"},
      {{"plan", "run", "p.json", "--hold-ms", "1e3"},
       "Error: ParseIntError { kind: InvalidDigit }\n"},
  };
  Sandbox sandbox;
  for (const auto& [arguments, err] : cases) {
    SCOPED_TRACE(arguments.back());
    const Outcome outcome = sandbox.run(arguments);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err);
  }
  // The plan file is read before a session is begun.
  const Outcome missing = sandbox.run({"plan", "run", sandbox.path("none.json"), "--hold-ms", "0"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err.rfind("Error: Os { code: 2, kind: NotFound, message: ", 0), 0u)
      << missing.err;
  // Read before anything is started: no session record at all.
  EXPECT_TRUE(records_of(sandbox, "mapping").empty());
  // The sandbox is shared, so the records add up: eight option errors and the missing file make
  // nine.
  EXPECT_EQ(sandbox.error_records().size(), std::size(cases) + 1);
}

}  // namespace
}  // namespace zavo::cli_test
