// The whole program refuses diskette images it can't use before it starts.
#include <gtest/gtest.h>

#include "support/images.h"

namespace {

// An image that can't be used ends it with 66, one diskette given twice with 64.
TEST(DisketteStartUp, UnusableImagesEndTheRunWithStatus66) {
  images::TempDir dir;
  std::string good = dir.Path("good.img"), odd = dir.Path("odd.img");
  ASSERT_TRUE(images::MakeVolume(good, 720));
  ASSERT_TRUE(images::WriteHostFile(odd, std::string(1000, '\0')));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;  // on standard error
  };
  const Case cases[] = {
      {{"-a", dir.Path("none.img")}, 66, {"'" + dir.Path("none.img") + "'", "does not exist"}},
      {{"-a", good, "--drive-b", odd},
       66,
       {"'" + odd + "'", "drive B:", "1000 bytes", "163840 (160K)", "2949120 (2.88M)"}},
      {{"-a", good, "-b", "ro:" + good}, 64, {"'" + good + "'", "same diskette"}},
      {{"--fail-diskette", "a:read:0:10"}, 64, {"a:read:0:10"}},
      {{"--fail-alloc", "x"}, 64, {"--fail-alloc"}},
      {{"-a", good, "-a", good, "--", "/?"}, 64, {"same diskette", "drive A:"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {DISKTWIN_BINARY, "--keys", ""};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    images::ToolRun run = images::RunTool(argv);
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.status, c.status);
    for (const auto& text : c.said) EXPECT_NE(run.err.find(text), std::string::npos) << text;
  }
}

}  // namespace
