// How the Windows smokes judge a compiler's refusal: a missing feature alone is the compiler's
// limit, anything else in its messages is a fault of the program.
#include "support/compile_verdict.h"

#include <gtest/gtest.h>

#include <string>

namespace zavo::testing {
namespace {

TEST(CompileVerdict, OnlyAMissingFeatureWithNothingElseWrongIsTheCompilersLimit) {
  const std::string notimpl = "D3DCompile failed: HRESULT(0x80004001); ";
  const std::string lacking =
      "<anonymous>:5:1: E5017: Aborting due to not yet implemented feature.";
  const struct {
    const char* name;
    std::string error;
    bool lacks;
  } cases[] = {
      {"the feature alone", notimpl + lacking, true},
      {"with a warning", notimpl + "<anonymous>:2:3: W5300: Implicit truncation.\n" + lacking,
       true},
      {"and an undefined identifier later",
       notimpl + lacking +
           "\n<anonymous>:30:10: E5005: Identifier \"foo\" "
           "was not declared.",
       false},
      {"another code", "D3DCompile failed: HRESULT(0x80004005); " + lacking, false},
      {"E_NOTIMPL without the words", notimpl + "<anonymous>:5:1: E5017: unsupported.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compiler_lacks_a_feature(c.error), c.lacks);
  }

  // A function the abort left undefined is no other fault; one the program lacks is.
  const std::string source =
      "float4 axis(float p) {\n  return p > 0 ? 1 : 0;\n}\n"
      "float4 main() {\n  return axis(1) + other(2);\n}\n";
  const std::string aborted = notimpl + lacking + "\n<anonymous>:5:10: E5005: Function ";
  EXPECT_TRUE(compiler_lacks_a_feature(aborted + "\"axis\" is not defined.", source));
  EXPECT_FALSE(compiler_lacks_a_feature(aborted + "\"other\" is not defined.", source));
  EXPECT_FALSE(compiler_lacks_a_feature(aborted + "\"axis\" is not defined."));
}

}  // namespace
}  // namespace zavo::testing
