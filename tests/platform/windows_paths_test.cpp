/*
 * Pins down the text rules for joining and splitting Windows paths, with both slash kinds taken as
 * separators. Each test walks a table and prints the failing input.
 */
#include "platform/windows_paths.h"

#include <gtest/gtest.h>

namespace zavo::platform::windows_paths {
namespace {

TEST(WindowsPaths, Join) {
  struct Case {
    std::string_view base, name, joined;
  };
  for (const Case& c : {
           // An empty side still follows the rules: an empty base adds no separator, though the
           // name loses its leading one, while an empty name leaves the base with a separator at
           // its end.
           Case{"C:\\a", "b", "C:\\a\\b"},
           Case{"C:\\a\\", "b", "C:\\a\\b"},
           Case{"C:\\a/", "\\\\b", "C:\\a/b"},  // one separator, the base's own kept
           Case{"C:\\", "b", "C:\\b"},
           Case{"C:", "b", "C:\\b"},
           Case{"", "\\b", "b"},
           Case{"a", "", "a\\"},
       }) {
    EXPECT_EQ(join(c.base, c.name), c.joined) << c.base << " + " << c.name;
  }
}

TEST(WindowsPaths, ParentAndFileName) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> parent;
    std::string_view file_name;
  };
  for (const Case& c : {
           // A root keeps its separator as a parent, where a plain folder drops it. A root itself
           // has no parent and an empty name.
           Case{"C:\\a\\b.txt", "C:\\a", "b.txt"},
           Case{"C:/a/b", "C:/a", "b"},
           Case{"C:\\a", "C:\\", "a"},
           Case{"C:\\a\\\\", "C:\\", ""},  // trailing separators belong to no name
           Case{"C:\\", std::nullopt, ""},
           Case{"\\a", "\\", "a"},
           Case{"\\", std::nullopt, ""},
           Case{"\\\\server\\share\\f", "\\\\server\\share", "f"},
           Case{"a\\b\\", "a", ""},
           Case{"name", std::nullopt, "name"},
           // A drive-relative form has no folder part and is its own name.
           Case{"C:a", std::nullopt, "C:a"},
           Case{"C:", std::nullopt, "C:"},
           Case{"", std::nullopt, ""},
       }) {
    // A missing parent must be nullopt, which does not compare equal to an empty string.
    EXPECT_EQ(parent(c.path), c.parent ? std::optional<std::string>(*c.parent) : std::nullopt)
        << c.path;
    EXPECT_EQ(file_name(c.path), c.file_name) << c.path;
  }
}

}  // namespace
}  // namespace zavo::platform::windows_paths
