// Forms: creation through the application, closing, the main form, and
// TApplicationEvents.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gui_fixture.h"

using namespace platform;

namespace {

class FormsTest : public guitest::GuiTest {};

// A form that records its life in a shared log.
class TLoggingForm : public TForm {
public:
  explicit TLoggingForm(TComponent* AOwner) : TForm(AOwner) {
    OnCreate = [](TObject*) { Log().push_back("create"); };
    OnDestroy = [](TObject*) { Log().push_back("destroy"); };
    OnClose = [](TObject*, TCloseAction& a) {
      Log().push_back("close");
      a = NextAction;
    };
    OnCloseQuery = [](TObject*, bool& can) { can = AllowClose; };
  }
  static std::vector<std::string>& Log() {
    static std::vector<std::string> l;
    return l;
  }
  static inline TCloseAction NextAction = TCloseAction::caHide;
  static inline bool AllowClose = true;
};

TEST_F(FormsTest, CreateFormMakesTheMainFormAndClosingItEndsTheProgram) {
  TLoggingForm::Log().clear();
  TLoggingForm *main = nullptr, *about = nullptr;
  Application->Initialize();
  Application->CreateForm(main);
  Application->CreateForm(about);
  EXPECT_EQ(Application->MainForm(), main);
  EXPECT_EQ(TLoggingForm::Log(), (std::vector<std::string>{"create", "create"}));
  main->Show();
  TLoggingForm::AllowClose = false;
  main->Close();
  EXPECT_FALSE(Application->Terminated());
  TLoggingForm::AllowClose = true;
  main->Perform(WM_CLOSE);
  EXPECT_TRUE(Application->Terminated());
  Application->Run();  // returns at once
  // The application frees its forms; each hears OnDestroy while whole.
  delete Application;
  Application = new TApplication(nullptr);
  EXPECT_EQ(std::count(TLoggingForm::Log().begin(), TLoggingForm::Log().end(), "destroy"), 2);
}

TEST_F(FormsTest, ClosingASecondFormHidesOrFreesIt) {
  TLoggingForm::Log().clear();
  MakeForm();
  Form->Show();
  auto* other = new TLoggingForm(nullptr);
  other->AfterConstruction();
  other->Show();
  EXPECT_TRUE(other->Active());
  TLoggingForm::NextAction = TCloseAction::caHide;
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_TRUE(Form->Active());
  other->Show();
  TLoggingForm::NextAction = TCloseAction::caNone;
  other->Close();
  EXPECT_TRUE(other->Visible());
  TLoggingForm::NextAction = TCloseAction::caFree;
  other->Close();
  Application->ProcessMessages();  // freed once the close is done
  EXPECT_EQ(TLoggingForm::Log().back(), "destroy");
  TLoggingForm::NextAction = TCloseAction::caHide;
}

TEST_F(FormsTest, ApplicationEventsHearIdleAndExceptions) {
  TApplicationEvents a(nullptr), b(nullptr);
  int idles = 0;
  std::vector<std::string> errors;
  a.OnIdle = [&](TObject*, bool&) { ++idles; };
  b.OnIdle = [&](TObject*, bool&) { ++idles; };
  a.OnException = [&](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  Application->Idle();
  EXPECT_EQ(idles, 2);
  try {
    throw Exception("x");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(Script.Requests.empty());
}

// A form whose OnDestroy raises goes all the same, by every route to its end (a plain delete,
// Free, closing it with caFree, the application's teardown), and the raise ends the handler
// only: the destructor ran it unguarded (std::terminate), and Free raised before it freed the
// form, which stayed alive.
TEST_F(FormsTest, AnOnDestroyThatRaisesLetsTheFormGo) {
  struct TWatchedForm : TForm {
    explicit TWatchedForm(TComponent* AOwner, int& Gone) : TForm(AOwner), FGone(Gone) {
      OnDestroy = [](TObject*) { throw Exception("raised while the form ends"); };
    }
    ~TWatchedForm() override { ++FGone; }
    int& FGone;
  };
  const struct {
    const char* Name;
    std::function<void(TWatchedForm*)> End;
  } routes[] = {
      {"delete", [](TWatchedForm* F) { delete F; }},
      {"Free", [](TWatchedForm* F) { F->Free(); }},
      {"closed with caFree",
       [](TWatchedForm* F) {
         F->OnClose = [](TObject*, TCloseAction& A) { A = TCloseAction::caFree; };
         F->Show();
         F->Close();
         Application->ProcessMessages();
       }},
      {"the application's teardown",
       [](TWatchedForm*) {
         delete Application;
         Application = new TApplication(nullptr);
       }},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.Name);
    int gone = 0;
    auto* f = new TWatchedForm(Application, gone);
    f->AfterConstruction();
    EXPECT_NO_THROW(r.End(f));
    EXPECT_EQ(gone, 1);
  }
}

TEST_F(FormsTest, PositionCentresOnTheScreenOrTheMainForm) {
  TForm* f = MakeForm(299, 199);
  f->Position = TPosition::poScreenCenter;
  f->Show();
  EXPECT_NEAR(f->Left() + f->Width() / 2, Screen->Width() / 2, 1);
  EXPECT_NEAR(f->Top() + f->Height() / 2, Screen->Height() / 2, 1);
}

}  // namespace
