/*
 * Converts text between UTF-8 and Windows wide strings, and supplies the clock: a steady counter
 * in nanoseconds, system time as a FILETIME count of 100 ns ticks, local calendar time and
 * sleeping. System time can be passed straight to the local conversion, while the steady counter
 * serves only to measure intervals.
 */
#include <windows.h>

#include "base/text.h"
#include "platform/win32/win32.h"

namespace zavo::platform::win32 {

std::wstring to_wide(std::string_view text) {
  std::u16string wide = utf8_to_utf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string from_wide(std::wstring_view text) {
  return utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

namespace {

using ToLocalEx = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*,
                                LPSYSTEMTIME);
using GetDynamicZone = DWORD(WINAPI*)(PDYNAMIC_TIME_ZONE_INFORMATION);

// Looks the function up at run time, so a system without it gives null here rather than failing to
// load the program.
template <class Fn>
Fn kernel32_function(const char* name) {
  HMODULE module = GetModuleHandleW(L"kernel32.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::uint64_t ticks_of(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

Win32Clock::Win32Clock() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

Instant Win32Clock::now() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const std::int64_t seconds = counter.QuadPart / frequency_;
  const std::int64_t rest = counter.QuadPart % frequency_;
  // Whole seconds are split off because the counter times 1,000,000,000 would soon overflow 64
  // bits. At 10,000,000 ticks a second, 25,000,001 gives 2 s and a rest of 5,000,001, so
  // 2,500,000,100 ns.
  return Instant(seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency_);
}

std::uint64_t Win32Clock::system_time() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return ticks_of(now);
}

std::optional<CalendarTime> Win32Clock::to_local_time(std::uint64_t filetime) {
  FILETIME input{static_cast<DWORD>(filetime & 0xFFFFFFFFu), static_cast<DWORD>(filetime >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&input, &utc)) return std::nullopt;
  SYSTEMTIME local{};
  static const auto to_local_ex = kernel32_function<ToLocalEx>("SystemTimeToTzSpecificLocalTimeEx");
  static const auto dynamic_zone =
      kernel32_function<GetDynamicZone>("GetDynamicTimeZoneInformation");
  bool converted = false;
  // The older call is used only when either function is absent; if both exist and one fails, the
  // result is empty.
  if (to_local_ex != nullptr && dynamic_zone != nullptr) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (dynamic_zone(&zone) != TIME_ZONE_ID_INVALID)
      converted = to_local_ex(&zone, &utc, &local) != 0;
  } else if (SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    converted = true;
  }
  if (!converted) return std::nullopt;
  CalendarTime out{local.wYear,   local.wMonth,  local.wDayOfWeek,    local.wDay, local.wHour,
                   local.wMinute, local.wSecond, local.wMilliseconds, 0};
  // local = UTC - bias; both sides at millisecond precision, so the difference is whole minutes.
  FILETIME local_file{}, utc_file{};
  if (SystemTimeToFileTime(&local, &local_file) && SystemTimeToFileTime(&utc, &utc_file)) {
    const auto difference = static_cast<std::int64_t>(ticks_of(utc_file)) -
                            static_cast<std::int64_t>(ticks_of(local_file));
    // With UTC at 12:00 and local time at 14:00 the difference is -72,000,000,000 ticks, and
    // dividing by 600,000,000 gives -120.
    out.bias_minutes = static_cast<std::int32_t>(difference / (60LL * 10'000'000));
  }
  return out;
}

void Win32Clock::sleep(Duration duration) {
  if (duration <= Duration::zero()) return;
  // Rounds up so the wait is not cut short: 1,500,000 ns becomes 2 ms.
  auto milliseconds = (duration.count() + 999'999) / 1'000'000;
  while (milliseconds > 0) {
    // Capped because Sleep takes 32 bits and reads 0xFFFFFFFF as forever; longer waits take
    // several steps.
    const DWORD step = milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(milliseconds);
    Sleep(step);
    milliseconds -= step;
  }
}

}  // namespace zavo::platform::win32
