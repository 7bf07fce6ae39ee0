/*
 * Keeps simulated time as one instant that moves only forward, and derives the wall clock from it;
 * the date conversions are plain arithmetic. A sleep either jumps that instant or, in manual mode,
 * blocks until another thread moves it. Each move changes the instant under mutex_, releases it,
 * then wakes sleepers, timed waiters and listeners in turn. Waiters read the time while holding
 * their own mutex, so taking one of those with mutex_ held could deadlock.
 */
#include "platform/sim/virtual_clock.h"

namespace zavo::platform::sim {
namespace {

constexpr std::uint64_t k_ticks_per_second = 10'000'000;
constexpr std::uint64_t k_ticks_per_day = 86'400 * k_ticks_per_second;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so a leap day comes last and January and February belong to the
  // year before. For 1601-01-01, y becomes 1600, era 4, yoe 0 and doy 306, giving 4 * 146097 + 306
  // - 719468 = -134774.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// 1601-01-01 in days since 1970-01-01.
const std::int64_t k_filetime_epoch_days = days_from_civil(1601, 1, 1);

}  // namespace

std::optional<CalendarTime> filetime_to_calendar(std::uint64_t filetime) {
  if (filetime >= 0x8000000000000000ull) return std::nullopt;
  const std::int64_t days = static_cast<std::int64_t>(filetime / k_ticks_per_day);
  const std::uint64_t rest = filetime % k_ticks_per_day;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days + k_filetime_epoch_days, year, month, day);
  // The range check at the top still lets through part of year 30828, which is refused here.
  if (year > 30827) return std::nullopt;
  CalendarTime time;
  time.year = static_cast<std::uint16_t>(year);
  time.month = static_cast<std::uint16_t>(month);
  time.day = static_cast<std::uint16_t>(day);
  time.day_of_week = static_cast<std::uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  const std::uint64_t seconds = rest / k_ticks_per_second;
  time.hour = static_cast<std::uint16_t>(seconds / 3600);
  time.minute = static_cast<std::uint16_t>(seconds / 60 % 60);
  time.second = static_cast<std::uint16_t>(seconds % 60);
  time.milliseconds = static_cast<std::uint16_t>(rest % k_ticks_per_second / 10'000);
  return time;
}

std::optional<std::uint64_t> calendar_to_filetime(const CalendarTime& time) {
  if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.hour > 23 || time.minute > 59 || time.second > 59 || time.milliseconds > 999) {
    return std::nullopt;
  }
  // A day past the month's end runs on into the next month: 31 April counts as 1 May, and
  // converting back exposes the mismatch.
  const std::int64_t days = days_from_civil(time.year, time.month, time.day);
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  if (m != time.month || d != time.day) return std::nullopt;  // 31 April and the like
  const std::uint64_t since_epoch = static_cast<std::uint64_t>(days - k_filetime_epoch_days);
  return since_epoch * k_ticks_per_day +
         ((time.hour * 60ull + time.minute) * 60ull + time.second) * k_ticks_per_second +
         time.milliseconds * 10'000ull;
}

Instant VirtualClock::now() {
  std::lock_guard<std::mutex> held(mutex_);
  return now_;
}

std::uint64_t VirtualClock::system_time() {
  std::lock_guard<std::mutex> held(mutex_);
  return system_base_ + static_cast<std::uint64_t>((now_ - system_base_at_).count() / 100);
}

std::optional<CalendarTime> VirtualClock::to_local_time(std::uint64_t filetime) {
  std::int32_t bias = 0;
  {
    std::lock_guard<std::mutex> held(mutex_);
    if (conversion_limit_ && filetime >= *conversion_limit_) return std::nullopt;
    bias = bias_minutes_;
  }
  const std::int64_t shift = -static_cast<std::int64_t>(bias) * 60 * 10'000'000;
  // A shift to before tick 0 has no date. A bias of -60 gives a shift of +36'000'000'000 ticks; a
  // bias of 60 gives the same negated, and the unsigned addition below then wraps round to a
  // subtraction.
  if (shift < 0 && filetime < static_cast<std::uint64_t>(-shift)) return std::nullopt;
  auto local = filetime_to_calendar(filetime + static_cast<std::uint64_t>(shift));
  if (local) local->bias_minutes = bias;
  return local;
}

void VirtualClock::sleep(Duration duration) {
  Instant deadline;
  {
    std::lock_guard<std::mutex> held(mutex_);
    // A negative duration counts as zero, so sleep_until returns at once. The lock has to end with
    // this block because sleep_until takes the same non-recursive mutex.
    deadline = now_ + (duration > Duration::zero() ? duration : Duration::zero());
  }
  sleep_until(deadline);
}

void VirtualClock::sleep_until(Instant deadline) {
  {
    std::unique_lock<std::mutex> held(mutex_);
    if (now_ >= deadline) return;
    if (!auto_advance_) {
      moved_.wait(held, [&] { return now_ >= deadline; });
      return;
    }
    now_ = deadline;
  }
  moved_.notify_all();
  notify_timed_waiters();
  notify_listeners();
}

// The deadline is fixed before the lock is let go, so time that passes in between counts toward
// the timeout. The lock must be free during the sleep because moving time can take that same
// mutex, through notify_timed_waiters or a listener.
void VirtualClock::wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable&,
                            Duration timeout) {
  const Instant deadline = now() + (timeout > Duration::zero() ? timeout : Duration::zero());
  lock.unlock();
  sleep_until(deadline);
  lock.lock();
}

void VirtualClock::advance(Duration duration) {
  {
    std::lock_guard<std::mutex> held(mutex_);
    if (duration > Duration::zero()) now_ += duration;
  }
  moved_.notify_all();
  notify_timed_waiters();
  notify_listeners();
}

void VirtualClock::advance_to(Instant instant) {
  {
    std::lock_guard<std::mutex> held(mutex_);
    // Another thread may already have moved time past this instant, as when two auto-advance waits
    // race; time then stays where it is.
    if (instant > now_) now_ = instant;
  }
  moved_.notify_all();
  notify_timed_waiters();
  notify_listeners();
}

bool VirtualClock::auto_advance() {
  std::lock_guard<std::mutex> held(mutex_);
  return auto_advance_;
}

void VirtualClock::set_auto_advance(bool on) {
  std::lock_guard<std::mutex> held(mutex_);
  auto_advance_ = on;
}

void VirtualClock::set_system_time(std::uint64_t filetime) {
  std::lock_guard<std::mutex> held(mutex_);
  // Both fields change under one lock, so system_time cannot combine a new base with an old
  // instant. now_ is untouched, so pending deadlines stand.
  system_base_ = filetime;
  system_base_at_ = now_;
}

void VirtualClock::set_time_zone_bias(std::int32_t minutes) {
  std::lock_guard<std::mutex> held(mutex_);
  bias_minutes_ = minutes;
}

void VirtualClock::set_conversion_limit(std::optional<std::uint64_t> filetime) {
  std::lock_guard<std::mutex> held(mutex_);
  conversion_limit_ = filetime;
}

void VirtualClock::on_advance(std::function<void()> listener) {
  std::lock_guard<std::mutex> held(listeners_mutex_);
  listeners_.push_back(std::move(listener));
}

void VirtualClock::notify_listeners() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard<std::mutex> held(listeners_mutex_);
    // Calling from a copy lets a listener use on_advance without deadlocking; one added that way
    // first runs at the next move.
    listeners = listeners_;
  }
  for (auto& listener : listeners) listener();
}

std::size_t VirtualClock::timed_waiters() {
  std::lock_guard<std::mutex> held(timed_waiters_mutex_);
  return timed_waiters_.size();
}

void VirtualClock::notify_timed_waiters() {
  // Held for the whole walk, so wait_manually cannot erase its entry and return meanwhile, and the
  // mutex and condition pointers stay valid.
  std::lock_guard<std::mutex> held(timed_waiters_mutex_);
  for (const TimedWaiter& waiter : timed_waiters_) {
    // Under the waiter's mutex: it is either before its check of the time or inside its wait.
    std::lock_guard<std::mutex> waiting(*waiter.mutex);
    waiter.condition->notify_all();
  }
}

bool VirtualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                              std::optional<Instant> deadline, const std::function<bool()>& ready) {
  // Asking ready before looking at the deadline makes a condition that holds right at the deadline
  // a success, including one that a listener made true during the move of time below.
  while (!ready()) {
    if (!deadline) {
      changed.wait(lock);
      continue;
    }
    if (now() >= *deadline) return false;
    if (!auto_advance()) {
      if (wait_manually(lock, changed, *deadline, ready)) return true;
      continue;  // taken again while the lock was let go, or the deadline came
    }
    // Nobody else will move time for us: the wait lasts until its deadline.
    lock.unlock();
    advance_to(*deadline);
    lock.lock();
  }
  return true;
}

bool VirtualClock::wait_manually(std::unique_lock<std::mutex>& lock,
                                 std::condition_variable& changed, Instant deadline,
                                 const std::function<bool()>& ready) {
  // The waiter list is only touched with `lock` released: a move of time holds the list's
  // mutex while it takes each waiter's.
  lock.unlock();
  std::list<TimedWaiter>::iterator self;
  {
    std::lock_guard<std::mutex> held(timed_waiters_mutex_);
    self = timed_waiters_.insert(timed_waiters_.end(), TimedWaiter{lock.mutex(), &changed});
  }
  // State and time may have changed while the lock was free, so the loop checks both before its
  // first wait.
  lock.lock();
  while (!ready() && now() < deadline) changed.wait(lock);
  lock.unlock();
  {
    std::lock_guard<std::mutex> held(timed_waiters_mutex_);
    timed_waiters_.erase(self);
  }
  lock.lock();
  // Asked again because the lock was free during the erase. On false, wait_until goes round once
  // more and decides whether the deadline has come.
  return ready();
}

}  // namespace zavo::platform::sim
