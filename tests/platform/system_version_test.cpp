/*
 * Checks the program's version against the one in CMakeLists.txt, and the strictness of the
 * version parser. The first test reads the project line with a regular expression, so it depends
 * on that line keeping its form.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/system/version.h"

using namespace platform;

TEST(SystemVersion, ProgramVersionIsTheProjectVersion) {
  std::ifstream f(std::string(RAVELT_SOURCE_DIR) + "/CMakeLists.txt");
  std::ostringstream text;
  text << f.rdbuf();
  std::smatch m;
  const std::string s = text.str();
  ASSERT_TRUE(std::regex_search(s, m, std::regex(R"(project\(RAVELT VERSION ([0-9.]+))")));
  TFileVersion expected;
  ASSERT_TRUE(ParseFileVersion(m[1].str(), expected));
  EXPECT_EQ(ProgramFileVersion().Text(), expected.Text());
  // Guards against both sides agreeing merely because neither was filled in.
  EXPECT_NE(expected.Text(), "0.0.0.0");
}

TEST(SystemVersion, VersionTextIsParsedStrictly) {
  // One to four numbers are accepted and missing ones become 0, so "7" gives 7.0.0.0. A part may
  // be at most 65535.
  const struct {
    const char* Text;
    bool Ok;
    const char* Parsed;
  } cases[] = {
      {"1.2.3.4", true, "1.2.3.4"}, {"1.2.3", true, "1.2.3.0"},   {"7", true, "7.0.0.0"},
      {"65535.0.0.1", true, "65535.0.0.1"},
      {"65536.0", false, ""},       {"1.2.3.4.5", false, ""},     {"1..2", false, ""},
      {"1.2.", false, ""},          {"", false, ""},              {"v1.2", false, ""},
      {"1.-2", false, ""},          {"1.2 ", false, ""},
  };
  for (const auto& c : cases) {
    TFileVersion v;
    EXPECT_EQ(ParseFileVersion(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v.Text(), c.Parsed) << c.Text;
    }
  }
}
