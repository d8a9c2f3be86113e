// Conversions whose images cannot be made (each image allocation refused in turn): a conversion
// either gives the picture it gives when nothing is refused, or says it failed and leaves the
// image as it was; it never gives a black picture, another format's rows or a lost alpha channel.
#include <gtest/gtest.h>

#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_load_budget.h"
#include "tests/imaging/ie_test_util.h"
#include "tests/imaging/refused_copy_util.h"

using namespace imaging_test;


TEST(ConvertRefused, EveryPairGivesItsPictureOrKeepsTheImage) {
  for (Storage s : {Storage::Memory, Storage::File})
    for (TIEPixelFormat from : AllFormats())
      for (TIEPixelFormat to : AllFormats())
        for (bool alpha : {false, true}) {
          if (from == to) continue;
          SCOPED_TRACE(std::string(StorageName(s)) + ", " + std::to_string(int(from)) + " to " +
                       std::to_string(int(to)) + (alpha ? " with alpha" : ""));
          auto ref = RefusalPicture(s, from, alpha);
          const TImageState before = StateOf(*ref);
          ASSERT_TRUE(ref->SetPixelFormat(to));
          const TImageState converted = StateOf(*ref);
          // A conversion keeps the alpha bytes as they are (1-bit results lost them).
          EXPECT_EQ(converted.Alpha, before.Alpha);
          WalkRefusals([&](int64_t n) {
            auto b = RefusalPicture(s, from, alpha);
            bool ok = false;
            const TRefusedRun run = RunRefusing(n, [&] { ok = b->SetPixelFormat(to); });
            EXPECT_FALSE(run.Raised);
            if (ok)
              EXPECT_EQ(StateOf(*b), converted) << "refusal " << n;
            else
              EXPECT_EQ(StateOf(*b), before) << "refusal " << n;
            EXPECT_TRUE(ok || run.Hit);
            return run;
          });
        }
}

// Codecs convert into a target they allocated: a refused step writes nothing into it, and a
// copy made to keep the caller's picture never changes that picture.
TEST(ConvertRefused, ConvertPixelsFromAndConvertedCopies) {
  for (TIEPixelFormat from : AllFormats())
    for (TIEPixelFormat to : AllFormats())
      for (bool alpha : {false, true}) {
        if (from == to) continue;
        SCOPED_TRACE(std::to_string(int(from)) + " to " + std::to_string(int(to)) + (alpha ? " with alpha" : ""));
        auto ref = RefusalPicture(Storage::Memory, from, alpha);
        ASSERT_TRUE(ref->SetPixelFormat(to));
        const TImageState converted = StateOf(*ref);
        WalkRefusals([&](int64_t n) {
          auto source = RefusalPicture(Storage::Memory, from, alpha);
          const TImageState before = StateOf(*source);
          std::unique_ptr<TIEBitmap> copy;
          const TRefusedRun run = RunRefusing(n, [&] { copy = IEConvertedCopy(*source, to); });
          EXPECT_EQ(StateOf(*source), before) << "refusal " << n;
          if (copy) {
            EXPECT_EQ(StateOf(*copy), converted) << "refusal " << n;
          } else {
            EXPECT_TRUE(run.Hit) << "refusal " << n;
          }
          return run;
        });
        WalkRefusals([&](int64_t n) {
          auto source = RefusalPicture(Storage::Memory, from, alpha);
          auto target = NewImage(Storage::Memory, 9, 5, to);
          FillPattern(*target, 99);
          const TImageState untouched = StateOf(*target);
          bool ok = false;
          const TRefusedRun run = RunRefusing(n, [&] { ok = target->ConvertPixelsFrom(*source); });
          if (ok)
            EXPECT_EQ(StateOf(*target), converted) << "refusal " << n;
          else
            EXPECT_EQ(StateOf(*target), untouched) << "refusal " << n;
          return run;
        });
      }
}

// The conversions a load's budget refuses: CMYK, 48-bit, CIELab and 32-bit pictures brought down
// to grey, a palette or one bit go through a 24-bit picture, which the budget weighs too.
TEST(ConvertRefused, DownConversionsUnderABudgetFailAndKeepThePicture) {
  const int64_t saved = IEGetLoadBudget();
  for (TIEPixelFormat from : {ieCMYK, ieRGB48, ieCIELab, ie32RGB})
    for (TIEPixelFormat to : {ie1g, ie8g, ie8p, ie16g}) {
      if (from == ieRGB48 && (to == ie8g || to == ie16g)) continue;  // a rule of their own, no 24-bit step
      SCOPED_TRACE(std::to_string(int(from)) + " to " + std::to_string(int(to)));
      auto b = RefusalPicture(Storage::Memory, from, true);
      const TImageState before = StateOf(*b);
      IESetLoadBudget(IEPictureBytes(9, 5, IEPixelFormatBits[to]) + 8);  // the result fits, its 24-bit step not
      bool ok = true;
      {
        TIELoadBudgetScope budget;
        ok = b->SetPixelFormat(to);
      }
      IESetLoadBudget(saved);
      EXPECT_FALSE(ok);
      EXPECT_EQ(StateOf(*b), before);
    }
}
