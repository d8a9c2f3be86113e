#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/events.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/sysutils.h"

using namespace platform;

namespace {

// An object with an event, as every component holds its events.
struct THolder {
  TEvent<int32_t(int32_t)> OnAsk;
};

}  // namespace

// A handler may unassign or replace the delegate it is called through, or free the object that
// holds it, while it runs: the call holds the closure, so what the handler captured lives until
// it returns, whatever the caller of the event does.
TEST(Events, AHandlerOutlivesTheDelegateItIsCalledThrough) {
  struct TCase {
    const char* Name;
    // What the handler does to its own delegate before it reads its captures.
    std::function<void(THolder*& Holder)> Change;
  };
  const TCase cases[] = {
      {"unassigns itself", [](THolder*& H) { H->OnAsk = nullptr; }},
      {"replaces itself", [](THolder*& H) { H->OnAsk = [](int32_t V) { return -V; }; }},
      {"frees its holder",
       [](THolder*& H) {
         delete H;
         H = nullptr;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* holder = new THolder;
    auto text = std::make_shared<const std::string>("held by the closure");
    const std::weak_ptr<const std::string> seen = text;
    bool aliveAfterChange = false;
    std::string readAfterChange;
    holder->OnAsk = [&holder, &c, text, &seen, &aliveAfterChange, &readAfterChange](int32_t V) {
      c.Change(holder);
      aliveAfterChange = !seen.expired();
      readAfterChange = *text;
      return V + int32_t(text->size());
    };
    text.reset();  // the closure holds the only reference now
    EXPECT_EQ(holder->OnAsk(1), 20);
    EXPECT_TRUE(aliveAfterChange);
    EXPECT_EQ(readAfterChange, "held by the closure");
    // Once the call returned, a closure that is no longer assigned is gone.
    EXPECT_TRUE(seen.expired());
    delete holder;
  }
}

// A destructor cannot pass a raise on: an event it reaches (inside a TDestructorScope) ends with
// its handler's raise, as an unassigned one would return, and the destructor goes on. The handler
// itself runs as anywhere else: an event it fires raises to it. Outside every destructor, a
// handler's raise reaches the caller.
TEST(Events, ARaiseFromAHandlerADestructorReachesEndsThere) {
  TEvent<int32_t(int32_t)> raising = [](int32_t) -> int32_t { throw Exception("raised by a handler"); };
  EXPECT_THROW(raising(1), Exception);

  struct TOwner {
    TEvent<int32_t(int32_t)> OnEnd;
    std::vector<std::string>* Steps;
    ~TOwner() {
      const TDestructorScope ending;
      Steps->push_back("answer " + std::to_string(OnEnd(1)));
      Steps->push_back("next step");
    }
  };
  std::vector<std::string> steps;
  {
    TOwner owner{[&](int32_t) -> int32_t {
                   try {
                     raising(2);
                   } catch (const Exception& e) {
                     steps.push_back(std::string("the handler caught ") + e.Message());
                   }
                   throw Exception("raised at the end");
                 },
                 &steps};
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"the handler caught raised by a handler", "answer 0", "next step"}));
  EXPECT_THROW(raising(3), Exception);
}
