// The events and hooks the engine fires: the table in docs/engine3d.md against the engine's
// headers and sources and the scene-graph fuzz target, and events whose handler frees the
// object that holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/base/file_io.h"
#include "engine3d/base/xcollection.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/behaviours.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "gl_test_support.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error, so a wrong path shows up later
// as a failed search in the callers.
std::string ReadText(const fs::path& Path) {
  std::ifstream f(Path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The root comes from a macro set at build time, so the tests read the source tree itself and do
// not depend on the working directory. The path is built once and returned by reference.
const fs::path& SourceRoot() {
  static const fs::path root(RAVELT_SOURCE_DIR);
  return root;
}

// Extension includes the dot, as in ".h". The order of the files is unspecified, and a missing
// engine3d directory makes the iterator throw.
std::vector<fs::path> EngineFiles(const std::string& Extension) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(SourceRoot() / "engine3d"))
    if (e.is_regular_file() && e.path().extension() == Extension) files.push_back(e.path());
  return files;
}

// Fuzz is empty when the table's last cell holds a dash, meaning that no fuzz event is named for
// the row.
struct TRow {
  std::string Kind, Name, Fuzz;
};

// The rows of the table under "## Events and hooks", and the section's text.
std::vector<TRow> TableRows(std::string& Section) {
  const std::string doc = ReadText(SourceRoot() / "docs" / "engine3d.md");
  const size_t start = doc.find("## Events and hooks");
  EXPECT_NE(start, std::string::npos);
  // The section runs to the next second-level heading. A "### " subheading does not end it,
  // because the pattern needs a space after two hashes. With no later heading it runs to the end
  // of the document.
  const size_t end = doc.find("\n## ", start + 1);
  Section = doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::vector<TRow> rows;
  // The whole line has to match: "| event | `TFoo.OnBar` | text | `eBar` |" gives the kind
  // "event", the name "TFoo.OnBar" and, from group 4, "eBar" without backticks. Lines of any other
  // shape, such as the header row, are skipped silently, so a mistyped row counts as absent.
  const std::regex row(R"(^\| (event|hook|process hook) \| `([^`]+)` \| [^|]+ \| (`(\w+)`|—) \|$)");
  std::istringstream lines(Section);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.push_back({m[1], m[2], m[4]});
  }
  return rows;
}

// "Class.Member" of every delegate member (and list of delegates) declared in an engine header.
std::set<std::string> EventMembersInHeaders() {
  std::set<std::string> found;
  // Only a line starting at column zero and free of semicolons changes the current class. Forward
  // declarations are thus passed over, and members of an indented nested type are credited to the
  // enclosing class.
  const std::regex classLine(R"(^(?:class|struct)\s+(\w+)\b[^;]*$)");
  // The semicolon must follow the names directly, so a member with an initializer is not found. A
  // new delegate type whose name does not end in "Event" has to be added to this pattern.
  const std::regex member(
      R"(^\s*(?:platform::)?(?:T\w*Event|TOnCustomPerspective|TEvent<[^;]*>|std::vector<(?:platform::)?T\w*Event>)\s+(\w+(?:\s*,\s*\w+)*)\s*;)");
  for (const fs::path& f : EngineFiles(".h")) {
    std::istringstream lines(ReadText(f));
    std::string cls;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_match(line, m, classLine)) cls = m[1];
      if (std::regex_search(line, m, member)) {
        // One declaration may name several members: "OnA, OnB" becomes "OnA OnB", which the stream
        // splits into two entries for the same class.
        std::istringstream names(std::regex_replace(std::string(m[1]), std::regex(R"(\s*,\s*)"), " "));
        for (std::string n; names >> n;) found.insert(cls + "." + n);
      }
    }
  }
  return found;
}

// The fuzz target's events, by their enumerator names.
std::set<std::string> FuzzEvents() {
  const std::string src = ReadText(SourceRoot() / "fuzz" / "engine3d_scene_graph_fuzz.cpp");
  const size_t start = src.find("enum TEvent : uint8_t {");
  // eEvents closes the range and is itself left out of the set, so it must stay after the real
  // enumerators.
  const size_t end = src.find("eEvents", start);
  EXPECT_NE(start, std::string::npos);
  std::set<std::string> names;
  const std::string body = src.substr(start, end - start);
  // The capital after the "e" keeps the keyword "enum" out, and the word boundary keeps out the
  // "Event" inside TEvent.
  const std::regex word(R"(\be[A-Z]\w*)");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), word); it != std::sregex_iterator(); ++it)
    names.insert(it->str());
  return names;
}

TEST(EventsTable, ListsEveryEventOfTheEngineAndTheFuzzTargetReachesThem) {
  std::string section;
  const std::vector<TRow> rows = TableRows(section);
  ASSERT_FALSE(rows.empty());
  std::set<std::string> tabled;
  for (const TRow& r : rows)
    if (r.Kind == "event") tabled.insert(r.Name);
  // Comparing whole sets fails both ways: for a member the table lacks and for a row whose member
  // is gone from the headers.
  EXPECT_EQ(tabled, EventMembersInHeaders());

  std::string headers;
  for (const fs::path& f : EngineFiles(".h")) headers += ReadText(f);
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    if (r.Kind == "hook") {
      const std::string cls = r.Name.substr(0, r.Name.find('.')), method = r.Name.substr(r.Name.find('.') + 1);
      // The trailing space skips "class TFoo;" and longer names such as "class TFooBar".
      const size_t at = headers.find("class " + cls + " ");
      ASSERT_NE(at, std::string::npos) << "no class " << cls;
      const size_t next = headers.find("\n};", at);
      // Excluding ";" and "(" between "virtual" and the name keeps the match within one
      // declaration, so another method's "virtual" cannot satisfy it.
      EXPECT_TRUE(std::regex_search(headers.substr(at, next - at), std::regex("virtual [^;(]*\\b" + method + "\\(")))
          << cls << " has no virtual " << method;
    } else if (r.Kind == "process hook") {
      EXPECT_TRUE(std::regex_search(headers, std::regex("\\b" + r.Name + "\\(")));
    }
  }

  const std::set<std::string> fuzz = FuzzEvents();
  for (const TRow& r : rows) {
    if (r.Fuzz.empty()) continue;
    EXPECT_TRUE(fuzz.count(r.Fuzz)) << r.Name << ": the fuzz target has no " << r.Fuzz;
  }
  // The reverse check accepts the backticked name anywhere in the section, prose included.
  for (const std::string& e : fuzz) EXPECT_NE(section.find("`" + e + "`"), std::string::npos) << e << " is not in the table";
}

// Each handler frees what holds its event and then uses what it captured: the event's call holds
// the closure, so its captures live until it returns.
class EventsCalledThroughACopy : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
  }
};

// Each closure holds its own copy of N and reads it after the delete. Had the closure died with
// its sender, that read would touch freed memory. N starts at 0, so each run of a handler adds 1
// to Ran.
TEST_F(EventsCalledThroughACopy, HandlersFreeingTheirSender) {
  struct TCase {
    const char* What;
    std::function<void(std::shared_ptr<int>, int&)> Run;  // the handler's counter, and how often it ran
  } cases[] = {
      {"a buffer's structural change",
       [](std::shared_ptr<int> N, int& Ran) {
         auto* buffer = new TGLSceneBuffer();
         buffer->OnStructuralChange = [buffer, N, &Ran](platform::TObject*) {
           delete buffer;
           Ran += ++*N > 0;
         };
         buffer->SignalStructuralChange();
       }},
      {"a camera's view",
       [](std::shared_ptr<int> N, int& Ran) {
         auto* camera = new TGLCamera(nullptr);
         camera->CustomViewHandler = [camera, N, &Ran](platform::TObject*) {
           delete camera;
           Ran += ++*N > 0;
         };
         camera->Apply();
       }},
      {"a camera's custom projection",
       [](std::shared_ptr<int> N, int& Ran) {
         auto* camera = new TGLCamera(nullptr);
         camera->SetCameraStyle(csCustom);
         camera->OnCustomPerspective = [camera, N, &Ran](const TRectangle&, int32_t, int32_t, int32_t, float& Radius) {
           delete camera;
           // Written after the camera is gone, so the reference passed in must not point into the
           // camera.
           Radius = 1;
           Ran += ++*N > 0;
         };
         camera->ApplyPerspective({0, 0, 8, 8}, 8, 8, 96);
       }},
      {"a virtual handle's allocation and deletion",
       [](std::shared_ptr<int> N, int& Ran) {
         auto context = std::make_unique<TGLWin32Context>();
         context->CreateMemoryContext(nullptr, 4, 4, 1);
         // The first pass frees the handle while it is being allocated, the second while it is
         // being destroyed. In each pass the other handler returns early, so the handle is deleted
         // only once.
         for (const bool allocation : {true, false}) {
           auto* handle = new TGLVirtualHandle;
           handle->OnAllocate = [handle, N, allocation, &Ran](TGLVirtualHandle*, GLuint& Name) {
             // Set before the delete, since the reference may point into the handle.
             Name = 1;
             if (!allocation) return;
             delete handle;
             Ran += ++*N > 0;
           };
           handle->OnDestroy = [handle, N, allocation, &Ran](TGLVirtualHandle*, GLuint&) {
             if (allocation) return;
             delete handle;
             Ran += ++*N > 0;
           };
           context->Activate();
           handle->AllocateHandle();
           // In the allocation pass the handle is already freed here and must not be touched.
           if (!allocation) handle->DestroyHandle();
           context->Deactivate();
         }
         // The context must not keep a pointer to either freed handle.
         EXPECT_TRUE(context->OwnedHandles().empty());
       }},
      {"the file provider's stream and existence",
       [](std::shared_ptr<int> N, int& Ran) {
         for (const bool stream : {true, false}) {
           auto* io = new TApplicationFileIO(nullptr);
           io->OnFileStream = [io, N, &Ran](const std::string&, uint16_t) -> platform::TStream* {
             delete io;
             Ran += ++*N > 0;
             return nullptr;
           };
           io->OnFileStreamExists = [io, N, &Ran](const std::string&) {
             delete io;
             Ran += ++*N > 0;
             return false;
           };
           // Neither call is passed io, so the handlers are reached only through the provider the
           // process has in place.
           if (stream)
             EXPECT_THROW(OpenDataStream("/nonexistent/ravelt-events-table", cDataStreamRead), platform::Exception);
           else
             EXPECT_FALSE(DataStreamExists("/nonexistent/ravelt-events-table"));
         }
       }},
      {"the process's stream hooks set again by themselves",
       [](std::shared_ptr<int> N, int& Ran) {
         SetDataStreamHooks(
             [N, &Ran](const std::string&, uint16_t) -> std::unique_ptr<platform::TStream> {
               // Clearing the hooks replaces the very function that is running, yet N is still
               // read on the next line.
               SetDataStreamHooks(nullptr, nullptr);
               Ran += ++*N > 0;
               return nullptr;
             },
             [N, &Ran](const std::string&) {
               SetDataStreamHooks(nullptr, nullptr);
               Ran += ++*N > 0;
               return false;
             });
         EXPECT_EQ(OpenDataStream("x", cDataStreamRead), nullptr);
         EXPECT_FALSE(DataStreamHooksDefined());
       }},
      {"a collection's end, whose handler sets another and raises",
       [](std::shared_ptr<int> N, int& Ran) {
         SetXCollectionDestroyEvent([N, &Ran](TXCollection*) {
           SetXCollectionDestroyEvent(nullptr);
           Ran += ++*N > 0;
           // Nothing around the delete below catches this, so the engine has to absorb it for the
           // case to pass.
           throw platform::Exception("raised in a collection's end");
         });
         TGLScene scene(nullptr);
         auto* object = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
         // The result is unused; the call is there so that the object has a collection to destroy.
         object->GetBehaviours();
         delete object;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    int ran = 0;
    c.Run(std::make_shared<int>(0), ran);
    EXPECT_GT(ran, 0);
  }
}

}  // namespace
