// `zavo config …` against a private LOCALAPPDATA: output lines, revisions, refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "main/zavo_process.h"

namespace zavo::cli_test {
namespace {

// The stored text of an untouched default profile, final line break included. Tests compare
// `config show` and an exported file with it byte for byte.
const std::string k_default_config =
    "{\n"
    "  \"version\": 2,\n"
    "  \"groups\": [\n"
    "    {\n"
    "      \"id\": 0,\n"
    "      \"route\": {\n"
    "        \"kind\": \"mirror\"\n"
    "      }\n"
    "    }\n"
    "  ],\n"
    "  \"selected_group_id\": 0\n"
    "}\n";

// One listing entry as `config list` prints it inside the array.
std::string entry(bool active, const std::string& id, int revision, bool last) {
  // The leading std::string makes every `+` a string join; two plain literals can't be added. Only
  // the last entry goes without a comma.
  return std::string("  {\n") + "    \"active\": " + (active ? "true" : "false") + ",\n" +
         "    \"id\": \"" + id + "\",\n" + "    \"revision\": " + to_decimal(revision) + "\n" +
         "  }" + (last ? "\n" : ",\n");
}

// googletest builds a new fixture for each test, so each starts with its own sandbox and no store.
// Within a test the commands share that store, so revision numbers depend on the order of the
// calls.
class ConfigCommand : public ::testing::Test {
 protected:
  // Runs zavo and expects success with exactly `out` on standard output.
  void expect_ok(const std::vector<std::string>& arguments, const std::string& out) {
    const Outcome outcome = sandbox.run(arguments);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, out);
    // Success also means a silent error stream.
    EXPECT_EQ(outcome.err, "");
  }
  // Runs zavo and expects exit 1 with the error line and nothing on standard output.
  void expect_error(const std::vector<std::string>& arguments, const std::string& debug) {
    const Outcome outcome = sandbox.run(arguments);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    // `debug` is the text after `Error: ` in full: a quoted string for plain messages, or
    // `ConfigError("…")` for errors of that kind.
    EXPECT_EQ(outcome.err, "Error: " + debug + "\n");
  }
  std::string store_path() const {
    return sandbox.local_app_data() + "/ZAVO/config-profiles-v1.json";
  }

  Sandbox sandbox;
};

TEST_F(ConfigCommand, PathListAndShowOnAFreshStore) {
  expect_ok({"config", "path"}, store_path() + "\n");
  // `path` only names the file.
  EXPECT_FALSE(std::filesystem::exists(store_path()));
  // Listing is the first command to need the store, so it creates it with the default profile,
  // active at revision 1.
  expect_ok({"config", "list"}, "[\n" + entry(true, "default", 1, true) + "]\n");
  EXPECT_TRUE(std::filesystem::exists(store_path()));
  expect_ok({"config", "show"}, k_default_config);
  expect_ok({"config", "show", "DEFAULT"}, k_default_config);
  expect_error({"config", "show", "nope"}, "ConfigError(\"config profile nope does not exist\")");
}

TEST_F(ConfigCommand, ArgumentErrorsComeBeforeTheStore) {
  // Subcommand words are matched with case, unlike profile ids, so `LIST` is a usage error. Each
  // command takes only its own options: `--force` belongs to export and `--replace` to import.
  const std::vector<std::vector<std::string>> usage = {
      {"config"},
      {"config", "LIST"},
      {"config", "Path"},
      {"config", "list", "extra"},
      {"config", "path", "extra"},
      {"config", "show", "a", "b"},
      {"config", "save", "a", "b"},
      {"config", "reload", "now"},
      {"config", "import", "a", "f.json", "--force"},
      {"config", "import", "a", "f.json", "--replace", "-r"},
      {"config", "export", "a", "f.json", "--force", "more"},
      {"config", "export", "a", "f.json", "--replace"},
      {"config", "set-target", "a", "b"},
      {"config", "clear-target", "a"},
      {"config", "reset", "a"},
  };
  for (const auto& arguments : usage) {
    SCOPED_TRACE(arguments[arguments.size() - 1]);
    const Outcome outcome = sandbox.run(arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(outcome.err.rfind("usage:\n", 0), 0u);
  }
  // A missing argument is not a usage error: it exits with 1 and its own message instead of 2 and
  // the usage text. For import and export the id is asked for before the path.
  const std::vector<std::pair<std::vector<std::string>, std::string>> missing = {
      {{"config", "save"}, "config save requires a profile id"},
      {{"config", "import"}, "config import requires a profile id"},
      {{"config", "import", "a"}, "config import requires a JSON file path"},
      {{"config", "export"}, "config export requires a profile id"},
      {{"config", "export", "a"}, "config export requires a JSON file path"},
      {{"config", "activate"}, "config activate requires a profile id"},
      {{"config", "delete"}, "config delete requires a profile id"},
      {{"config", "set-target"}, "config set-target requires a display id"},
  };
  for (const auto& [arguments, message] : missing) {
    SCOPED_TRACE(message);
    expect_error(arguments, "\"" + message + "\"");
  }
  EXPECT_FALSE(std::filesystem::exists(store_path()));
  // Each failure left one record; the usage errors none.
  EXPECT_EQ(sandbox.error_records().size(), missing.size());
}

TEST_F(ConfigCommand, StorePathsNeedLocalAppData) {
  // All three variables are blanked so that none can supply a data folder; an empty value counts
  // as not available.
  sandbox.set_env("LOCALAPPDATA", "");
  sandbox.set_env("XDG_DATA_HOME", "");
  sandbox.set_env("HOME", "");
  // Resolved before the subcommand word is read: even a usage error comes second.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"config", "list"}, {"config", "bogus"}}) {
    const Outcome outcome = sandbox.run(arguments);
    // Exit 1, not 2, shows for `bogus` that the path error won over the usage error.
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("Error: ConfigError(\"LOCALAPPDATA is not available\")\n"),
              std::string::npos)
        << outcome.err;
  }
}

TEST_F(ConfigCommand, SaveActivateAndDeleteProfiles) {
  // The first spelling is kept: saving as `work` updates `Work`, raises it to revision 2 and
  // prints the stored name.
  expect_ok({"config", "save", "Work"}, "saved=Work revision=1\n");
  expect_ok({"config", "save", "work"}, "saved=Work revision=2\n");
  // Saving onto the active profile writes nothing and keeps its revision.
  expect_ok({"config", "save", "DEFAULT"}, "saved=default revision=1\n");
  // Activating does not touch the revision, and doing it again for the active profile is no error.
  expect_ok({"config", "activate", "WORK"}, "active=Work revision=2 reload=not-running\n");
  expect_ok({"config", "activate", "Work"}, "active=Work revision=2 reload=not-running\n");
  expect_ok({"config", "list"},
            "[\n" + entry(false, "default", 1, false) + entry(true, "Work", 2, true) + "]\n");
  // The refusal names the profile as stored, not as typed.
  expect_error({"config", "delete", "wORK"},
               "ConfigError(\"cannot delete active config profile Work\")");
  // This is the third profile after default and Work, so the store is now full and the next new id
  // must fail.
  expect_ok({"config", "save", "third"}, "saved=third revision=1\n");
  expect_error({"config", "save", "fourth"},
               "ConfigError(\"cannot create config profile fourth; the 3-profile limit is "
               "reached\")");
  // The store is still full here, yet the id is what gets reported: its form is checked before the
  // limit.
  expect_error({"config", "save", "bad id"},
               "ConfigError(\"config profile id must contain 1-32 ASCII letters, digits, "
               "underscores, or hyphens\")");
  // Unlike save, delete prints the id as typed.
  expect_ok({"config", "delete", "THIRD"}, "deleted=THIRD\n");
  expect_error({"config", "delete", "third"},
               "ConfigError(\"config profile third does not exist\")");
  expect_error({"config", "activate", "gone"},
               "ConfigError(\"config profile gone does not exist\")");
}

TEST_F(ConfigCommand, TheActiveProfileIsMatchedIgnoringCase) {
  // No command has run yet in this sandbox, so the test makes the folder before writing the store
  // by hand.
  std::filesystem::create_directories(sandbox.local_app_data() + "/ZAVO");
  const std::string config =
      R"({"version": 2, "groups": [{"id": 0, "route": {"kind": "mirror"}}]})";
  // The active name is `WORK` while the profile is `Work`. Without matching that ignores case, no
  // entry would be listed as active. The revision of 7 must come through unchanged.
  write_text(store_path(), R"({"version": 1, "active_profile": "WORK", "profiles": [)"
                           R"({"id": "default", "revision": 1, "config": )" +
                               config + R"(}, {"id": "Work", "revision": 7, "config": )" + config +
                               "}]}");
  expect_ok({"config", "list"},
            "[\n" + entry(false, "default", 1, false) + entry(true, "Work", 7, true) + "]\n");
}

TEST_F(ConfigCommand, ResetAndClearTargetRaiseTheRevision) {
  // Reset and clear-target count as changes even when the configuration stays the same, so the
  // revision goes 1, 2, 3. Saving onto the active profile, by contrast, keeps it.
  expect_ok({"config", "reset"}, "reset=default revision=2 reload=not-running\n");
  expect_ok({"config", "clear-target"}, "saved=default revision=3 reload=not-running\n");
  expect_ok({"config", "show"}, k_default_config);
  expect_ok({"config", "reload"}, "reload=not-running\n");
}

TEST_F(ConfigCommand, ExportAndImport) {
  const std::string file = sandbox.path("exported.json");
  expect_ok({"config", "export", "default", file}, "exported=default path=" + file + "\n");
  // The exported file is the shown text, byte for byte.
  EXPECT_EQ(read_text(file), k_default_config);
  // The file exists from the export above, so without `--force` it must be left alone.
  expect_error({"config", "export", "default", file},
               "\"refusing to overwrite " + file + "; pass --force to replace it\"");
  expect_ok({"config", "export", "DEFAULT", file, "--force"},
            "exported=default path=" + file + "\n");
  // The store itself is never an export target, however its path is spelled: ".." after a
  // linked folder is the link's parent.
  std::filesystem::create_directories(sandbox.local_app_data() + "/ZAVO/sub");
  std::filesystem::create_directories(sandbox.path("X"));
  // `X/lnk` points to `ZAVO/sub`, so `X/lnk/..` is the `ZAVO` folder and the third target below is
  // the store. Shortening the path as text would give `X/config-profiles-v1.json` and miss it.
  std::filesystem::create_directory_symlink(sandbox.local_app_data() + "/ZAVO/sub",
                                            sandbox.path("X/lnk"));
  const std::string store_before = read_text(store_path());
  for (const std::string& target :
       {store_path(), sandbox.local_app_data() + "/ZAVO/../ZAVO/config-profiles-v1.json",
        sandbox.path("X/lnk/../config-profiles-v1.json")}) {
    // `--force` is passed so that the refusal can't come from the plain check for an existing
    // file.
    const Outcome outcome = sandbox.run({"config", "export", "default", target, "--force"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("refusing to export over the config profile store"),
              std::string::npos)
        << outcome.err;
  }
  // The exit code alone would not show a store that was damaged before the refusal.
  EXPECT_EQ(read_text(store_path()), store_before);

  // A new profile without --activate is not active: no reload part.
  expect_ok({"config", "import", "copy", file}, "imported=copy revision=1\n");
  expect_error({"config", "import", "COPY", file},
               "ConfigError(\"config profile copy already exists; use --replace to overwrite "
               "it\")");
  // Options may come in either order, and repeating one is allowed. The copy keeps its stored
  // spelling, and being active now adds the reload part.
  expect_ok({"config", "import", "COPY", file, "--activate", "--activate", "--replace"},
            "imported=copy revision=2 reload=not-running\n");
  // Replacing the active profile counts as active without --activate.
  expect_ok({"config", "import", "copy", file, "--replace"},
            "imported=copy revision=3 reload=not-running\n");
  expect_ok({"config", "list"},
            "[\n" + entry(false, "default", 1, false) + entry(true, "copy", 3, true) + "]\n");

  // This file is never created. Only the start of the message is checked, as the reason after the
  // path comes from the system. With two profiles stored, the limit of three can't be the cause.
  const std::string missing = sandbox.path("missing.json");
  const Outcome outcome = sandbox.run({"config", "import", "other", missing});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_NE(outcome.err.find("Error: ConfigError(\"could not read " + missing + ": "),
            std::string::npos)
      << outcome.err;
  // A lone brace can be read as a file but not parsed, so this reaches the error after the one for
  // unreadable files.
  write_text(sandbox.path("broken.json"), "{");
  const Outcome broken = sandbox.run({"config", "import", "other", sandbox.path("broken.json")});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_NE(broken.err.find(" is not a valid ZAVO configuration: "), std::string::npos)
      << broken.err;
}

TEST_F(ConfigCommand, SetTargetChecksTheDisplayAndStoresItAsTyped) {
  // Describes one display, so that set-target has a known device path to look up. The backslashes
  // are doubled because the path stands inside a JSON string.
  const std::string machine = sandbox.path("machine.json");
  write_text(machine, R"({"displays": [
    {"name": "A", "device_path": "\\\\?\\DISPLAY#AAA0001#1&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
     "position": {"x": 0, "y": 0}, "native": {"width": 2560, "height": 1440},
     "size_mm": {"width": 597, "height": 336}}]})");
  // Has to be set before the set-target calls, which look for the display among those described
  // here.
  sandbox.set_env("ZAVO_SIM_MACHINE", machine);
  // The first group was stream-only: it becomes a mirror group of the display.
  const std::string file = sandbox.path("stream.json");
  write_text(
      file,
      R"({"version": 2, "groups": [{"id": 0, "route": {"kind": "stream_only", "screen": )"
      R"({"width": 1920, "height": 1080, "refresh_millihz": 60000}}}], "selected_group_id": 0})");
  expect_ok({"config", "import", "stream", file, "--activate"},
            "imported=stream revision=1 reload=not-running\n");

  // Differs from the device path above only in the case of some letters, so it must be found, and
  // the stored text shows which spelling was kept.
  const std::string typed =
      R"(\\?\display#aaa0001#1&1&0&uid1#{E6F07B5F-EE97-4a90-b076-33f57bf4eaa7})";
  expect_ok({"config", "set-target", typed}, "saved=stream revision=2 reload=not-running\n");
  const Outcome shown = sandbox.run({"config", "show"});
  // The route is now `mirror` with the target inside it, in the typed spelling and with
  // backslashes doubled again by the JSON output.
  EXPECT_NE(shown.out.find(
                "\"route\": {\n        \"kind\": \"mirror\",\n        \"target_id\": "
                R"("\\\\?\\display#aaa0001#1&1&0&uid1#{E6F07B5F-EE97-4a90-b076-33f57bf4eaa7}")"),
            std::string::npos)
      << shown.out;

  expect_error({"config", "set-target", "DISPLAY9"},
               "\"active physical display id not found: DISPLAY9\"");
  // Compares with the output from before the failed call: an unknown display must leave the
  // profile as it was.
  expect_ok({"config", "show", "stream"}, shown.out);
}

}  // namespace
}  // namespace zavo::cli_test
