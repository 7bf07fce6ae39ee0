/*
 * Counts calls per operation name and decides, from the rules set for that name, what each call
 * should suffer. The setters go through `add`, which turns a relative call number into an absolute
 * one; `next` advances the count and matches it against the stored rules, and `check` wraps `next`
 * for callers that need only the delay and the error. Counts and rules share one map under
 * `mutex_`, and clearing rules leaves the counts running.
 */
#include "platform/sim/faults.h"

#include <algorithm>

namespace zavo::platform::sim {

void Faults::add(FaultOperation operation, Rule rule, std::uint64_t call) {
  std::lock_guard<std::mutex> held(mutex_);
  auto& entry = operations_[std::string(operation.name())];
  // After 5 calls, a rule for call 3 is stored at 8. Call 0 is treated as 1, the next call.
  rule.at = entry.calls + std::max<std::uint64_t>(call, 1);
  entry.rules.push_back(rule);
}

void Faults::fail(FaultOperation operation, std::uint64_t call, std::uint32_t code) {
  add(operation, Rule{.kind = Kind::Fail, .at = 0, .code = code}, call);
}

void Faults::fail_from(FaultOperation operation, std::uint64_t call, std::uint32_t code) {
  add(operation, Rule{.kind = Kind::FailFrom, .at = 0, .code = code}, call);
}

void Faults::delay(FaultOperation operation, std::uint64_t call, Duration delay) {
  add(operation, Rule{.kind = Kind::Delay, .at = 0, .delay = delay}, call);
}

void Faults::short_write(FaultOperation operation, std::uint64_t call, std::size_t bytes) {
  add(operation, Rule{.kind = Kind::ShortWrite, .at = 0, .bytes = bytes}, call);
}

void Faults::clear(FaultOperation operation) {
  std::lock_guard<std::mutex> held(mutex_);
  if (auto found = operations_.find(operation.name()); found != operations_.end()) {
    found->second.rules.clear();
  }
}

void Faults::clear() {
  std::lock_guard<std::mutex> held(mutex_);
  for (auto& [name, entry] : operations_) entry.rules.clear();
}

std::uint64_t Faults::calls(FaultOperation operation) const {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = operations_.find(operation.name());
  return found == operations_.end() ? 0 : found->second.calls;
}

FaultAction Faults::next(FaultOperation operation) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = operations_.find(operation.name());
  if (found == operations_.end()) {
    found = operations_.emplace(std::string(operation.name()), Operation{}).first;
  }
  auto& entry = found->second;
  std::uint64_t call = ++entry.calls;
  FaultAction action;
  // Rules apply in the order they were set: a later matching error or short write replaces an
  // earlier one, while delays add up.
  for (const auto& rule : entry.rules) {
    switch (rule.kind) {
      case Kind::Fail:
        if (rule.at == call) action.error = rule.code;
        break;
      case Kind::FailFrom:
        if (call >= rule.at) action.error = rule.code;
        break;
      case Kind::Delay:
        if (rule.at == call) action.delay += rule.delay;
        break;
      case Kind::ShortWrite:
        if (rule.at == call) action.short_write = rule.bytes;
        break;
    }
  }
  // One-shot rules are spent once their call has come; a FailFrom rule stays until cleared.
  std::erase_if(entry.rules,
                [&](const Rule& rule) { return rule.kind != Kind::FailFrom && rule.at <= call; });
  return action;
}

std::optional<std::uint32_t> Faults::check(FaultOperation operation) {
  FaultAction action = next(operation);
  // `next` has released `mutex_` by now, so other threads can use the rules during the sleep.
  if (action.delay > Duration::zero()) clock_.sleep(action.delay);
  return action.error;
}

}  // namespace zavo::platform::sim
