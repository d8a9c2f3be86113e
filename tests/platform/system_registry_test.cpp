/*
 * Checks a settings store that keeps registry-style keys in text files, one file per key under a
 * configuration folder. TRegistryIniFile reads and writes typed values by section and name, and
 * saves its changes on UpdateFile or, failing that, in its destructor. The tests therefore call
 * UpdateFile or end the writer's scope before they look at the file. The store in use is a global
 * setting: the fixture installs one over a temporary folder for each test, while the path tests at
 * the end need none.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <sstream>

#include "common/test_paths.h"
#include "platform/system/registry.h"
#include "platform/system/registry_file_store.h"

using namespace platform;

namespace {

const char kKey[] = "\\Software\\VENDRIL PROJECT\\RAVELT";

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets its own configuration folder behind the file store.
class SystemRegistry : public ::testing::Test {
protected:
  void SetUp() override { SetRegistryStoreForTesting(std::make_shared<TFileRegistryStore>(FDir.Path())); }
  // Runs before FDir is destroyed, so the store is let go while its folder still exists.
  void TearDown() override { SetRegistryStoreForTesting(nullptr); }
  // Where the store keeps kKey: the leading "Software" part is dropped and the last part becomes
  // the file name.
  std::string KeyFile() const { return FDir.File("VENDRIL PROJECT/RAVELT.ini"); }
  testing_support::TempDir FDir;
};

}  // namespace

TEST_F(SystemRegistry, ValuesRoundTripWithTheirTypes) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  // Holds characters that have a meaning in the file, line ends, a control character, UTF-8 and,
  // added separately behind the first 16 bytes, a zero byte.
  const std::string awkward = std::string("a=b\nc\\d;[e]\r\x01 \xC3\xA9", 16) + std::string(1, '\0') + "end";
  // Chosen to show any loss on the way through text, among them a negative zero, a huge value and
  // 5e-324, the smallest positive double.
  const double reals[] = {1.5, 0.1, -0.0, 1e300, 5e-324, -123456.789};
  {
    TRegistryIniFile reg(kKey);
    // Written as a subtraction because 2147483648 without its sign does not fit an int.
    reg.WriteInteger("Setup", "View Level", -2147483647 - 1);
    reg.WriteString("Setup", "Title", awkward);
    reg.WriteString(awkward, awkward, "name and section too");
    reg.WriteString("Setup", "Empty", "");
    for (size_t i = 0; i < std::size(reals); ++i) reg.WriteFloat("Shading", "R" + std::to_string(i), reals[i]);
    reg.WriteFloat("Shading", "NaN", std::nan(""));
    reg.WriteBool("Shading", "SelfShadow", true);
    reg.WriteBool("Shading", "Off", false);
    TStringStream bin(allBytes);
    reg.WriteBinaryStream("Bake", "Blob", bin);
    reg.UpdateFile();
  }
  TRegistryIniFile reg(kKey);
  EXPECT_EQ(reg.ReadInteger("setup", "VIEW LEVEL", 0), -2147483647 - 1);
  EXPECT_EQ(reg.ReadString("Setup", "Title", ""), awkward);
  EXPECT_EQ(reg.ReadString(awkward, awkward, ""), "name and section too");
  EXPECT_TRUE(reg.ValueExists("Setup", "Empty"));
  EXPECT_EQ(reg.ReadString("Setup", "Empty", "default"), "");
  for (size_t i = 0; i < std::size(reals); ++i) {
    const double got = reg.ReadFloat("Shading", "R" + std::to_string(i), 99);
    EXPECT_EQ(got, reals[i]) << i;
    // -0.0 == 0.0 is true, so the sign has to be compared separately.
    EXPECT_EQ(std::signbit(got), std::signbit(reals[i])) << i;
  }
  EXPECT_TRUE(std::isnan(reg.ReadFloat("Shading", "NaN", 0)));
  EXPECT_TRUE(reg.ReadBool("Shading", "SelfShadow", false));
  EXPECT_FALSE(reg.ReadBool("Shading", "Off", true));
  TMemoryStream out;
  // Two bytes go in first to show that the read writes at the current position and then sets it
  // back to where the data begins: 2, not 258.
  out.WriteBuffer("xy", 2);
  EXPECT_EQ(reg.ReadBinaryStream("Bake", "Blob", out), 256);
  EXPECT_EQ(out.Position(), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory()) + 2, 256), allBytes);

  // The file is plain text, one line per value.
  const std::string text = ReadFile(KeyFile());
  // A backslash is doubled, and "=", ";", brackets and control characters become \x with two hex
  // digits, so "=" is \x3d and a line feed \x0a. That keeps each value on one line.
  EXPECT_NE(text.find("[Setup]\nView Level=int:-2147483648\nTitle=str:a\\x3db\\x0ac\\\\d\\x3b\\x5be\\x5d\\x0d\\x01 \xC3\xA9\\x00end\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("R0=real:1.5\n"), std::string::npos);
  EXPECT_NE(text.find("SelfShadow=bool:true\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(KeyFile()).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

TEST_F(SystemRegistry, MissingValuesAndOtherTypesReadAsDefaults) {
  TRegistryIniFile reg(kKey);
  reg.WriteString("S", "Str", "12");
  reg.WriteInteger("S", "Int", 5);
  reg.WriteFloat("S", "Real", 2.5);
  reg.WriteBool("S", "Bool", true);
  TStringStream bytes("\x01\x02");
  reg.WriteBinaryStream("S", "Bin", bytes);
  reg.UpdateFile();
  TRegistryIniFile again(kKey);
  TMemoryStream sink;
  for (const char* name : {"Missing", "Str", "Int", "Real", "Bool", "Bin"}) {
    const std::string n = name;
    SCOPED_TRACE(n);
    const bool isInt = n == "Int" || n == "Bool";  // Booleans are integers to the class library
    if (!isInt) {
      EXPECT_EQ(again.ReadInteger("S", n, -7), -7);
      EXPECT_EQ(again.ReadBool("S", n, false), false);
    }
    if (n != "Str") {
      EXPECT_EQ(again.ReadString("S", n, "dflt"), "dflt");
    }
    if (n != "Real") {
      EXPECT_EQ(again.ReadFloat("S", n, -1.25), -1.25);
    }
    if (n != "Bin") {
      EXPECT_EQ(again.ReadBinaryStream("S", n, sink), 0);
    }
  }
  EXPECT_EQ(sink.Size(), 0);
  EXPECT_EQ(again.ReadInteger("Other", "Int", 3), 3);
  // Booleans are integers to the class library's callers.
  EXPECT_EQ(again.ReadInteger("S", "Bool", 0), 1);
  EXPECT_TRUE(again.ReadBool("S", "Int", false));
}

TEST_F(SystemRegistry, CorruptFileReadsAsDefaultsAndIsKeptUntilTheNextSave) {
  const std::string good = "; RAVELT settings 1\n[Setup]\nView Level=int:2\n";
  const std::string end = "; end\n";
  // Empty or garbage files, files cut short before the "; end" line, and files with one bad part:
  // a malformed number, an odd count of hex digits, an integer one above 2147483647, an unknown
  // escape or type, a value outside a section, another number in the header.
  const std::string cases[] = {
      "",
      "garbage\n",
      std::string("\0\xFF\x10[Setup]\n", 10),
      good,  // cut after a whole line
      good + "Zoom=real:1.",
      good + "Zoom=re",
      good + "; en",
      good + "Zoom=real:1.5x\n" + end,
      good + "Blob=bin:0g\n" + end,
      good + "Blob=bin:123\n" + end,
      good + "Big=int:2147483648\n" + end,
      good + "Flag=bool:yes\n" + end,
      good + "Name=str:bad\\q\n" + end,
      good + "Name=what:1\n" + end,
      good + "[Setup\n" + end,
      "; RAVELT settings 1\nOrphan=int:1\n; end\n",
      "; RAVELT settings 2\n[Setup]\nView Level=int:2\n; end\n",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    WriteFile(KeyFile(), bytes);
    {
      TRegistryIniFile reg(kKey);
      // Several of the files hold a sound line with 2, yet the default 1 comes back: one bad part
      // discards the whole file.
      EXPECT_EQ(reg.ReadInteger("Setup", "View Level", 1), 1);
      EXPECT_FALSE(reg.SectionExists("Setup"));
    }
    // An object that has only read saves nothing when destroyed, so the damaged text is still
    // there.
    EXPECT_EQ(ReadFile(KeyFile()), bytes);
  }
  {
    TRegistryIniFile reg(kKey);
    // No UpdateFile here: the destructor saves, and the new file replaces the unreadable one.
    reg.WriteInteger("Setup", "TxWidth", 1024);
  }
  TRegistryIniFile reg(kKey);
  EXPECT_EQ(reg.ReadInteger("Setup", "TxWidth", 512), 1024);
}

TEST_F(SystemRegistry, InterruptedSaveLeavesThePreviousSettings) {
  {
    TRegistryIniFile reg(kKey);
    reg.WriteFloat("Setup", "Zoom", 4);
    reg.WriteInteger("Setup", "SoDir", 3);
  }
  // A save that died half way leaves its temporary file beside the real one.
  WriteFile(FDir.File("VENDRIL PROJECT/.RAVELT.ini.a1B2c3"), "; RAVELT settings 1\n[Setup]\nZoom=real:8");
  // The leftover holds 8 for the same value, so reading 4 below shows that it is ignored.
  ASSERT_EQ(ReadFile(KeyFile()), "; RAVELT settings 1\n[Setup]\nZoom=real:4\nSoDir=int:3\n; end\n");
  TRegistryIniFile reg(kKey);
  EXPECT_EQ(reg.ReadFloat("Setup", "Zoom", 1), 4.0);
  EXPECT_EQ(reg.ReadInteger("Setup", "SoDir", 0), 3);
}

TEST_F(SystemRegistry, FailedSaveRaisesAndTheDestructorStaysQuiet) {
  // A plain file in the folder's place makes the save fail even for a user whom permissions do not
  // stop.
  WriteFile(FDir.File("VENDRIL PROJECT"), "a file where the folder should be");
  auto reg = std::make_unique<TRegistryIniFile>(kKey);
  reg->WriteInteger("Setup", "SoX", 1);
  try {
    reg->UpdateFile();
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message().rfind("Cannot save settings to \"" + KeyFile() + "\". ", 0), 0u) << e.Message();
  }
  // Destructors are noexcept by default, so an exception leaving this one would end the whole test
  // program.
  EXPECT_NO_THROW(reg.reset());
}

// Switches the C and C++ locales to German (decimal comma) for the object's life. When the
// machine has no such locale, one is compiled into a private folder if the sources are there.
class TGermanLocale {
public:
  // setlocale with nullptr only asks, and a later call may overwrite the text it returns, hence
  // the copy in a std::string.
  TGermanLocale() : FOldC(std::setlocale(LC_ALL, nullptr)), FOldCpp(std::locale()) {
    if (!std::setlocale(LC_ALL, kName) && std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
      const std::string cmd = "localedef -i de_DE -f UTF-8 '" + FDir.File(kName) + "' >/dev/null 2>&1";
      // localedef can exit with a non-zero status for mere warnings, so finding the written file
      // also counts as success.
      if (std::system(cmd.c_str()) == 0 || std::filesystem::exists(FDir.File(kName) + "/LC_NUMERIC")) {
        if (const char* old = std::getenv("LOCPATH")) FOldPath = old;
        setenv("LOCPATH", FDir.Path().c_str(), 1);
        FSetPath = true;
        std::setlocale(LC_ALL, kName);
      }
    }
    // Judged by the decimal point in force, not by which step above worked. std::locale throws on
    // an unknown name, so it is built only when this holds.
    FActive = std::string(std::localeconv()->decimal_point) == ",";
    if (FActive) std::locale::global(std::locale(kName));
  }
  ~TGermanLocale() {
    // Restoring a named C++ locale sets the C locale as well, so the C locale is put back second
    // to have the last word.
    std::locale::global(FOldCpp);
    std::setlocale(LC_ALL, FOldC.c_str());
    if (FSetPath && FOldPath)
      setenv("LOCPATH", FOldPath->c_str(), 1);
    else if (FSetPath)
      unsetenv("LOCPATH");
  }
  bool Active() const { return FActive; }

private:
  static constexpr const char* kName = "de_DE.UTF-8";
  testing_support::TempDir FDir;
  std::string FOldC;
  std::locale FOldCpp;
  std::optional<std::string> FOldPath;
  bool FSetPath = false;
  bool FActive = false;
};

TEST_F(SystemRegistry, RealsAreWrittenWithAPointUnderADecimalCommaLocale) {
  std::string text;
  double back = 0;
  {
    TGermanLocale german;
    if (!german.Active()) GTEST_SKIP() << "no decimal-comma locale available";
    {
      TRegistryIniFile reg(kKey);
      reg.WriteFloat("Setup", "Zoom", 2.25);
    }
    text = ReadFile(KeyFile());
    TRegistryIniFile reg(kKey);
    // Read while the German locale is still active: a parser bound to it would stop at the point
    // and give 2.
    back = reg.ReadFloat("Setup", "Zoom", 0);
  }
  EXPECT_NE(text.find("Zoom=real:2.25\n"), std::string::npos) << text;
  EXPECT_EQ(back, 2.25);
}

TEST_F(SystemRegistry, ObjectsOnTheSameKeyKeepEachOthersValues) {
  TRegistryIniFile a(kKey);
  // Both objects exist before either saves, so b's save must keep the SoX that a stored in the
  // meantime.
  TRegistryIniFile b(kKey);
  a.WriteInteger("Setup", "SoX", 10);
  b.WriteInteger("Setup", "SoY", 20);
  a.UpdateFile();
  b.UpdateFile();
  TRegistryIniFile c(kKey);
  EXPECT_EQ(c.ReadInteger("Setup", "SoX", 0), 10);
  EXPECT_EQ(c.ReadInteger("Setup", "SoY", 0), 20);
}

TEST_F(SystemRegistry, SectionsAndValuesCanBeListedAndRemoved) {
  SetRegistryStoreForTesting(std::make_shared<TMemoryRegistryStore>());
  TRegistryIniFile reg(kKey);
  reg.WriteInteger("Setup", "B", 1);
  reg.WriteInteger("Setup", "A", 2);
  reg.WriteInteger("setup", "b", 3);  // same value, first spelling kept
  reg.WriteInteger("Setup\\Sub", "X", 1);
  reg.WriteInteger("Shading", "Ke", 1);
  EXPECT_EQ(reg.ReadSection("SETUP"), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(reg.ReadInteger("Setup", "B", 0), 3);
  EXPECT_EQ(reg.ReadSections(), (std::vector<std::string>{"Setup", "Setup\\Sub", "Shading"}));
  reg.DeleteKey("Setup", "B");
  EXPECT_FALSE(reg.ValueExists("Setup", "B"));
  EXPECT_TRUE(reg.SectionExists("Setup"));
  // Takes the subsection "Setup\Sub" with it, but not "Shading".
  reg.EraseSection("Setup");
  EXPECT_FALSE(reg.SectionExists("Setup"));
  EXPECT_FALSE(reg.SectionExists("Setup\\Sub"));
  EXPECT_TRUE(reg.SectionExists("Shading"));
  EXPECT_TRUE(reg.ReadSection("Setup").empty());
  reg.UpdateFile();
  TRegistryIniFile again(kKey);
  EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"Shading"}));
  // Nothing reached the configuration folder.
  EXPECT_TRUE(std::filesystem::is_empty(FDir.Path()));
}

TEST(SystemRegistryPaths, KeyPathsMapToFilesInsideTheConfigFolder) {
  // A leading "Software" is dropped whatever its case, unless it is the whole key, and empty parts
  // between backslashes vanish. A leading dot, a slash and a percent sign become % and two hex
  // digits, so ".." turns into the ordinary name "%2E." and does not lead to the parent folder.
  const struct {
    const char* Key;
    const char* File;
  } cases[] = {
      {"\\Software\\VENDRIL PROJECT\\RAVELT", "/c/VENDRIL PROJECT/RAVELT.ini"},
      {"Software\\VENDRIL PROJECT\\RAVELT\\", "/c/VENDRIL PROJECT/RAVELT.ini"},
      {"\\SOFTWARE\\\\Vendor", "/c/Vendor.ini"},
      {"\\Other\\Key", "/c/Other/Key.ini"},
      {"\\Software", "/c/Software.ini"},
      {"\\Software\\..\\..\\x", "/c/%2E./%2E./x.ini"},
      {"\\Software\\a/b\\.hidden\\100%", "/c/a%2Fb/%2Ehidden/100%25.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(RegistryFilePath("/c/", c.Key), c.File) << c.Key;
}

TEST(SystemRegistryPaths, ConfigFolderFollowsXdgConfigHome) {
  // The values are copied into strings at once, since setenv may invalidate the pointers that
  // getenv returned.
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
  EXPECT_EQ(UserConfigDir(), "/xdg/conf");
  setenv("XDG_CONFIG_HOME", "relative/conf", 1);
  EXPECT_EQ(UserConfigDir(), "/home/someone/.config");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserConfigDir(), "/home/someone/.config");
  EXPECT_EQ(TFileRegistryStore().FilePath(kKey), "/home/someone/.config/VENDRIL PROJECT/RAVELT.ini");
  // This variable is already unset here, so only an earlier value needs putting back; HOME still
  // holds the test's value and needs both branches.
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}
