#pragma once
// The error of a result the test expects to have failed. A success fails the test at the
// caller's line and gives a default error in place of reading one that is not there, so the
// test program goes on. It sits beside `fail` in the project's namespace, so the tests in any
// of its namespaces call it unqualified.
#include <expected>
#include <source_location>

#include <gtest/gtest.h>

namespace zavo {

template <class T, class E>
E error_of(const std::expected<T, E>& result,
           std::source_location where = std::source_location::current()) {
  if (result) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "succeeded where the test expects a failure";
    return E{};
  }
  return result.error();
}

}  // namespace zavo
