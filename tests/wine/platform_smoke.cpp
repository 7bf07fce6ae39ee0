// Shows that the win32 families work across real processes: run with "all <folder>", it starts
// copies of itself for the other side of each check and prints one "<check>=ok" line per check.
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/entry.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/kernel_objects.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace {

using namespace zavo;
using namespace zavo::platform;
using namespace std::chrono_literals;

Platform& p() {
  return default_platform();
}

void say(std::string_view line) {
  (void)p().environment->write_stdout(std::string(line) + "\n");
}

// Hands `ok` back unchanged and prints only on failure, so a caller can test and leave in one
// `if`. The first FAIL line is thus the step that ended the check.
bool check(bool ok, std::string_view what) {
  if (!ok) say("FAIL: " + std::string(what));
  return ok;
}

std::string self() {
  return p().environment->executable_path().value_or("");
}

// Succeeds only if the file did not exist and every byte was written; a short write counts as
// failure. The handle is closed before a successful return, so a later replace or move of the path
// meets no handle left open here.
bool write_whole(Files& files, const std::string& path, std::string_view bytes) {
  auto file = files.create_new(path, k_share_read);
  if (!file) return false;
  auto written = (*file)->write(bytes);
  return written && *written == bytes.size() && (*file)->flush() && (*file)->close();
}

// Needs a folder without these files: the first exclusive create fails if settings.json is left
// from an earlier run, and the final listing accepts exactly one entry.
bool replace_check(const std::string& folder) {
  Files& files = *p().files;
  const std::string target = files.join(folder, "settings.json");
  const std::string staged = files.join(folder, "settings.json.tmp");
  const std::string other = files.join(folder, "other.json");
  if (!check(write_whole(files, target, "old"), "write target")) return false;
  if (!check(!files.create_new(target, k_share_read), "second exclusive create refused"))
    return false;
  if (!check(write_whole(files, staged, "new"), "write replacement")) return false;
  if (!check(files.replace_file(target, staged).has_value(), "ReplaceFileW")) return false;
  auto read = files.read_file(target);
  // The staged file must be gone as well as the content changed, since a replace consumes it.
  if (!check(read && *read == "new" && !files.exists(staged), "replaced content")) return false;
  say("replace=ok");
  if (!check(write_whole(files, other, "x"), "write other")) return false;
  // With `false` an existing target must refuse the move. Either of two error codes counts as that
  // refusal; another error fails the check.
  auto refused = files.move_file(other, target, false);
  if (!check(!refused && (refused.error() == k_error_already_exists ||
                          refused.error() == k_error_file_exists),
             "move without replace"))
    return false;
  if (!check(files.move_file(other, target, true).has_value(), "move with replace")) return false;
  read = files.read_file(target);
  if (!check(read && *read == "x", "moved content")) return false;
  auto append = files.open_append(target, k_share_read);
  // The size is 1 because the target now holds the single byte "x" moved in from other.json.
  if (!check(append && (*append)->size() == 1, "append size")) return false;
  auto listed = files.list_directory(folder);
  if (!check(listed && listed->size() == 1 && (*listed)[0].name == "settings.json", "listing"))
    return false;
  say("files=ok");
  return true;
}

// Plays one side of a handshake with a "hold" copy of this program. The process id in each name
// keeps runs that overlap from sharing objects.
bool objects_check() {
  KernelObjects& kernel = *p().kernel;
  const std::string tag = to_decimal(p().environment->process_id());
  const std::string mutex_name = "Local\\ZAVOSmokeMutex-" + tag;
  const std::string ready_name = "Local\\ZAVOSmokeReady-" + tag;
  const std::string go_name = "Local\\ZAVOSmokeGo-" + tag;

  // Must come before the create below, while the name still does not exist.
  auto missing = kernel.open_event(ready_name);
  if (!check(!missing && missing.error() == k_error_file_not_found, "open of a missing event"))
    return false;
  // Both events exist before the holder starts because the holder only opens them and exits with 3
  // if either is absent.
  auto ready = kernel.create_event(ready_name, false, false);
  auto go = kernel.create_event(go_name, false, false);
  if (!check(ready && go && !ready->already_existed, "create events")) return false;
  if (!check(p().processes->start_detached(self(), {"hold", mutex_name, ready_name, go_name})
                 .has_value(),
             "start the holder")) {
    return false;
  }
  // The holder sets this event after it owns the mutex, so from here on the mutex exists and is
  // taken.
  if (!check(ready->object->wait(30s) == WaitResult::Signaled, "event set by the other process"))
    return false;
  say("event=ok");

  auto mutex = kernel.create_mutex(mutex_name);
  if (!check(mutex && mutex->already_existed, "mutex exists")) return false;
  // A short wait is enough: the holder keeps the mutex until "go" is set or its own 30 seconds run
  // out.
  if (!check(mutex->object->wait(200ms) == WaitResult::Timeout, "mutex held by the other process"))
    return false;
  if (!check(go->object->set().has_value(), "set go")) return false;
  // The holder ends without releasing: the wait takes the mutex as abandoned.
  if (!check(mutex->object->wait(30s) == WaitResult::Abandoned, "abandoned mutex")) return false;
  // An abandoned wait still grants ownership, so this thread is the one that must release.
  if (!check(mutex->object->release().has_value(), "release")) return false;
  say("mutex=ok");

  const std::string section_name = "Local\\ZAVOSmokeSection-" + tag;
  auto section = kernel.create_section(section_name, 4096);
  if (!check(section && !section->already_existed, "create section")) return false;
  auto view = section->object->view();
  // Four bytes with no terminator; the child reads exactly four. `section` stays open while the
  // child runs, which keeps the named memory alive for it to find.
  for (std::size_t i = 0; i < 4; ++i) view[i] = static_cast<std::uint8_t>("ZAVO"[i]);
  RunRequest request{.program = self(), .arguments = {"section", section_name}, .timeout = 60s};
  auto ran = p().processes->run(request);
  if (!check(ran && ran->exit_code == 0 && ran->standard_output == "existed=1 ZAVO\n",
             "second create sees the section")) {
    return false;
  }
  say("section=ok");
  return true;
}

bool process_check() {
  // A space, a quote, a trailing backslash, an empty string and non-ASCII text: the cases that
  // joining and splitting a Windows command line can damage.
  const std::vector<std::string> arguments = {"a b", "q\"uote", "back\\slash\\", "",
                                              "\xC3\xA9t\xC3\xA9"};
  std::vector<std::string> echo = {"echo"};
  echo.insert(echo.end(), arguments.begin(), arguments.end());
  auto ran = p().processes->run(RunRequest{.program = self(), .arguments = echo, .timeout = 60s});
  std::string expected;
  // Brackets make an empty argument visible, as "[]" on its own line.
  for (const auto& argument : arguments) expected += "[" + argument + "]\n";
  if (!check(ran && ran->exit_code == 7 && !ran->timed_out, "exit code")) return false;
  if (!check(ran->standard_output == expected, "arguments arrive unchanged")) {
    say("got: " + ran->standard_output);
    return false;
  }
  // More than a pipe usually buffers, so a parent that waited for the exit without draining
  // standard error would leave the child blocked in its write.
  if (!check(ran->standard_error.size() == 200000, "large standard error read alongside"))
    return false;
  auto slow =
      p().processes->run(RunRequest{.program = self(), .arguments = {"sleep"}, .timeout = 1s});
  // The child sleeps 60 seconds against a limit of one, so a normal exit cannot come first.
  if (!check(slow && slow->timed_out, "time-out kills the child")) return false;
  say("process=ok");
  return true;
}

}  // namespace

// Picks the role from the first word and the argument count. "all" is the parent and stops at the
// first failing check; "hold", "section", "echo" and "sleep" are the children it starts. Their
// exit codes are part of the checks for "section" (0) and "echo" (7).
int program_main(ProgramArguments arguments) {
  const auto& a = arguments.values;
  if (a.size() == 2 && a[0] == "all") {
    bool ok = replace_check(a[1]) && objects_check() && process_check();
    say(ok ? "smoke=ok" : "smoke=failed");
    return ok ? 0 : 1;
  }
  if (a.size() == 4 && a[0] == "hold") {
    auto mutex = p().kernel->create_mutex(a[1]);
    // Only a plain `Signaled` will do: the holder must be the mutex's first owner, so an abandoned
    // one ends it with 2.
    if (!mutex || mutex->object->wait(k_wait_forever) != WaitResult::Signaled) return 2;
    auto ready = p().kernel->open_event(a[2]);
    auto go = p().kernel->open_event(a[3]);
    // Set only once the mutex is owned; any earlier and the parent's short wait could take the
    // mutex itself.
    if (!ready || !go || !(*ready)->set()) return 3;
    (void)(*go)->wait(30s);
    return 0;  // ends holding the mutex
  }
  if (a.size() == 2 && a[0] == "section") {
    auto section = p().kernel->create_section(a[1], 4096);
    if (!section) return 2;
    auto view = section->object->view();
    // The length is given explicitly because the view is raw memory, not a terminated string.
    say(std::string("existed=") + (section->already_existed ? "1" : "0") + " " +
        std::string(reinterpret_cast<const char*>(view.data()), 4));
    return 0;
  }
  if (!a.empty() && a[0] == "echo") {
    std::string out;
    // Starts at 1 to leave out the mode word "echo", which the parent does not expect back.
    for (std::size_t i = 1; i < a.size(); ++i) out += "[" + a[i] + "]\n";
    (void)p().environment->write_stdout(out);
    p().environment->write_stderr(std::string(200000, 'e'));
    return 7;
  }
  if (a.size() == 1 && a[0] == "sleep") {
    p().clock->sleep(60s);
    return 0;
  }
  say("usage: zavo_platform_smoke all <folder>");
  return 2;
}
