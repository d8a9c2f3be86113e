// Resampling kernels: values against the filter tables ImageMagick prints, the
// parameter setters and kernel-to-kernel assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/kernels.h"
#include "toolkit/resamplers.h"
#include "toolkit/persistent_bases.h"

namespace {

using namespace toolkit;

// Compares the resampling kernels with externally produced filter tables, then tests their limits,
// setters, notifications and copying. The table reader rebuilds the exact sample positions from
// the rounded ones in the fixture, and the comparison evaluates each kernel at both signs of those
// positions. A counting listener shows which setters announce a change and which stay silent. The
// last tests cover lifetime: a listener that dies before its kernel, and one that destroys the
// kernel as it is notified.
struct TableRow {
  double X, Value;
};

// Reads tests/fixtures/toolkit/kernel_<name>.txt (see make_kernel_tables.sh). The tool
// steps x by a single-precision 0.01 added to a double and prints it to two decimals;
// its last row is the support itself.
std::vector<TableRow> ReadTable(const std::string& Name) {
  // A file that cannot be opened gives an empty table, which the row count check in the calling
  // test turns into a failure.
  std::ifstream in(testing_support::FixturePath("toolkit/kernel_" + Name + ".txt"));
  std::vector<TableRow> rows;
  double support = 0;
  std::string line;
  while (std::getline(in, line)) {
    // This test comes before the comment filter because the support line itself starts with '#'.
    // The prefix is 12 characters long.
    if (line.rfind("# support = ", 0) == 0) support = std::stod(line.substr(12));
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    double printed = 0, value = 0;
    ls >> printed >> value;
    rows.push_back({printed, value});
  }
  double x = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const double printed = rows[i].X;
    // Using the printed position would add an error of up to 0.005 in x, far too much for the
    // tolerance of the comparison.
    rows[i].X = i + 1 == rows.size() ? support : x;
    // Two printed decimals can be off by 0.005; the small excess allows for rounding. A larger gap
    // means the rebuilt steps no longer match the file.
    EXPECT_NEAR(rows[i].X, printed, 0.0051) << Name << " row " << i;
    x += static_cast<double>(0.01f);
  }
  return rows;
}

struct KernelCase {
  const char* Table;
  // A factory lets a case adjust its kernel first: the last three need width 4 to match their
  // tables.
  std::function<std::unique_ptr<TCustomKernel>()> Make;
};

TEST(Kernels, AgreeWithTheIndependentFilterTables) {
  const KernelCase cases[] = {
      {"lanczos", [] { return std::make_unique<TLanczosKernel>(); }},
      {"mitchell", [] { return std::make_unique<TMitchellKernel>(); }},
      {"catrom", [] { return std::make_unique<TCubicKernel>(); }},
      {"catrom", [] { return std::make_unique<THermiteKernel>(); }},
      {"spline", [] { return std::make_unique<TSplineKernel>(); }},
      {"triangle", [] { return std::make_unique<TLinearKernel>(); }},
      {"hann", [] { auto k = std::make_unique<THannKernel>(); k->SetWidth(4); return k; }},
      {"hamming", [] { auto k = std::make_unique<THammingKernel>(); k->SetWidth(4); return k; }},
      {"blackman", [] { auto k = std::make_unique<TBlackmanKernel>(); k->SetWidth(4); return k; }},
  };
  for (const KernelCase& c : cases) {
    const std::vector<TableRow> rows = ReadTable(c.Table);
    // Too few rows would let the comparison pass without testing anything.
    ASSERT_GT(rows.size(), 100u) << c.Table;
    const auto k = c.Make();
    double worst = 0, worstX = 0;
    for (const TableRow& r : rows)
      for (double sign : {1.0, -1.0}) {
        // The tables list only non-negative positions, so using their values for both signs also
        // requires each default kernel to be symmetric.
        const double d = std::fabs(k->Evaluate(static_cast<float>(sign * r.X)) - r.Value);
        if (d > worst) worst = d, worstX = sign * r.X;
      }
    // Only the largest deviation is reported, with its position, so a bad kernel gives one message
    // instead of hundreds.
    EXPECT_LE(worst, 2e-6) << k->ClassName() << " vs " << c.Table << ", worst at x = " << worstX;
  }
}

TEST(Kernels, WidthsAndClamping) {
  struct Expect {
    std::unique_ptr<TCustomKernel> K;
    float Width;
    bool Clamps;
  };
  Expect e[] = {{std::make_unique<TBoxKernel>(), 1, false},      {std::make_unique<TLinearKernel>(), 1, false},
                {std::make_unique<TCosineKernel>(), 1, false},   {std::make_unique<TSplineKernel>(), 2, true},
                {std::make_unique<TMitchellKernel>(), 2, true},  {std::make_unique<TCubicKernel>(), 2, true},
                {std::make_unique<THermiteKernel>(), 2, true},   {std::make_unique<TAlbrechtKernel>(), 3, true},
                {std::make_unique<TLanczosKernel>(), 3, true},   {std::make_unique<TGaussianKernel>(), 3, true},
                {std::make_unique<TBlackmanKernel>(), 3, true},  {std::make_unique<THannKernel>(), 3, true},
                {std::make_unique<THammingKernel>(), 3, true},   {std::make_unique<TSinshKernel>(), 3, true}};
  // The loop takes references because the entries own their kernels and cannot be copied. In this
  // table the kernels of width 1 need no clamping and the wider ones do.
  for (auto& x : e) {
    EXPECT_EQ(x.K->KernelWidth(), x.Width) << x.K->ClassName();
    EXPECT_EQ(x.K->NeedsClamping(), x.Clamps) << x.K->ClassName();
  }
}

TEST(Kernels, EdgeValues) {
  TBoxKernel box;
  EXPECT_EQ(box.Evaluate(-0.5f), 1);
  // Both edges belong to the box, so a sample exactly halfway counts for both neighbours; the next
  // representable value outside is already zero.
  EXPECT_EQ(box.Evaluate(0.5f), 1);
  EXPECT_EQ(box.Evaluate(std::nextafter(0.5f, 1.0f)), 0);
  EXPECT_EQ(box.Evaluate(std::nextafter(-0.5f, -1.0f)), 0);
  TLinearKernel lin;
  EXPECT_EQ(lin.Evaluate(0), 1);
  EXPECT_EQ(lin.Evaluate(-1), 0);
  EXPECT_EQ(lin.Evaluate(1), 0);
  THermiteKernel h;
  // Zeros at the other whole positions and one at the centre mean that a sample point keeps its
  // own value.
  for (float x : {1.0f, -1.0f, 2.0f, -2.0f}) EXPECT_EQ(h.Evaluate(x), 0) << x;
  EXPECT_EQ(h.Evaluate(0), 1);
  // With default bias and tension the cubic is 1.5 * 0.125 - 2.5 * 0.25 + 1 = 0.5625, which a
  // float holds exactly.
  EXPECT_EQ(h.Evaluate(0.5f), 0.5625f);
  EXPECT_EQ(h.Evaluate(-0.5f), 0.5625f);
  TSinshKernel s;
  EXPECT_EQ(s.Evaluate(0), 1);
  for (float x : {0.3f, 1.7f, 2.9f}) EXPECT_EQ(s.Evaluate(x), s.Evaluate(-x)) << x;
  // sin(pi x) k / sinh(pi k x) at x = 1/2, k = 1/2.
  EXPECT_NEAR(s.Evaluate(0.5f), 0.5 / std::sinh(M_PI / 4), 1e-6);
}

TEST(Kernels, WindowedSincOneAtZeroAndZeroAtTheWidth) {
  std::vector<std::unique_ptr<TWindowedSincKernel>> ks;
  ks.push_back(std::make_unique<TAlbrechtKernel>());
  ks.push_back(std::make_unique<TLanczosKernel>());
  ks.push_back(std::make_unique<TGaussianKernel>());
  ks.push_back(std::make_unique<TBlackmanKernel>());
  ks.push_back(std::make_unique<THannKernel>());
  ks.push_back(std::make_unique<THammingKernel>());
  for (auto& k : ks) {
    EXPECT_NEAR(k->Evaluate(0), 1, 1e-6) << k->ClassName();
    // The default width is 3, and the value there must be exactly zero, not merely the small
    // remainder of a computed sine.
    EXPECT_EQ(k->Evaluate(3), 0) << k->ClassName();
    EXPECT_EQ(k->Evaluate(-3), 0) << k->ClassName();
    k->SetWidth(0);  // infinite inverse width: zero everywhere, no error
    EXPECT_EQ(k->Evaluate(0), 0) << k->ClassName();
  }
  // The Gaussian window is 2^(-x^2/sigma).
  TGaussianKernel g;
  const double x = 0.75;
  EXPECT_NEAR(g.Evaluate(float(x)), std::sin(M_PI * x) / (M_PI * x) * std::pow(2.0, -x * x / 1.33), 2e-7);
}

TEST(Kernels, AlbrechtWindowIsItsCoefficientPolynomial) {
  TAlbrechtKernel a;
  // 2 and 11 are the limits of the term count and 5 lies between them.
  for (int32_t terms : {2, 5, 11}) {
    a.SetTerms(terms);
    for (double x : {0.0, 0.4, 1.3, 2.2}) {
      const double q = std::cos(M_PI * x / 3);
      double w = 0;
      // The polynomial is evaluated from the highest coefficient down. At x = 0 the cosine is 1,
      // so the window is simply the sum of the coefficients.
      for (int32_t i = terms - 1; i >= 0; --i) w = w * q + a.Coefficients()[i];
      // The quotient is 0 / 0 at zero, so its limit 1 is put in directly.
      const double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
      EXPECT_NEAR(a.Evaluate(float(x)), sinc * w, 2e-6) << terms << " terms at " << x;
    }
  }
}

struct Listener : TNotifiablePersistent {
  int32_t Calls = 0;
  void Changed() override { ++Calls; }
};

TEST(Kernels, SettersClampIgnoreAndNotify) {
  Listener l;
  TLanczosKernel k;
  k.SetListener(&l);
  k.SetWidth(10);
  // Width is capped at 4 and its inverse follows at once; the evaluation would be wrong if the two
  // drifted apart.
  EXPECT_EQ(k.Width(), 4);
  EXPECT_EQ(k.InverseWidth(), 0.25f);
  EXPECT_EQ(l.Calls, 1);
  k.SetWidth(4);
  // Setting the value already held is no change and is not announced.
  EXPECT_EQ(l.Calls, 1);
  // Comparisons with NaN are false, so clamping alone would not reliably stop it; the setter has
  // to leave the width as it was.
  k.SetWidth(NAN);
  EXPECT_EQ(k.Width(), 4);
  EXPECT_EQ(l.Calls, 1);

  TAlbrechtKernel a;
  a.SetListener(&l);
  a.SetTerms(1);
  EXPECT_EQ(a.Terms(), 2);
  // One term is raised to the minimum of two, and the coefficients are replaced to match.
  EXPECT_EQ(a.Coefficients()[1], 0.4616446053292749);
  a.SetTerms(20);
  EXPECT_EQ(a.Terms(), 11);
  EXPECT_EQ(l.Calls, 1);  // terms are not announced

  TGaussianKernel g;
  g.SetListener(&l);
  EXPECT_EQ(g.Sigma(), 1.33f);
  g.SetSigma(0);
  // Zero is ignored, since the exponent factor divides by sigma.
  EXPECT_EQ(g.Sigma(), 1.33f);
  g.SetSigma(2);
  // 2^(-x^2 / sigma) equals exp(-x^2 * ln 2 / sigma), so the stored factor for sigma 2 is about
  // -0.3466.
  EXPECT_EQ(g.ExponentFactor(), static_cast<float>(-std::log(2.0) / 2));
  EXPECT_EQ(l.Calls, 2);

  TSinshKernel s;
  s.SetCoeff(0);
  EXPECT_EQ(s.Coeff(), 0.5f);
}

TEST(Kernels, AssignCopiesPublishedParametersByName) {
  TLanczosKernel from;
  from.SetWidth(2.5f);
  TBlackmanKernel to;
  // The classes differ, but both publish Width, and matching goes by property name.
  to.Assign(&from);
  EXPECT_EQ(to.Width(), 2.5f);
  EXPECT_EQ(to.InverseWidth(), 1 / 2.5f);  // through the setter

  THermiteKernel h1, h2;
  h1.SetBias(0.25f);
  h1.SetTension(-0.5f);
  h2.Assign(&h1);
  EXPECT_EQ(h2.Bias(), 0.25f);
  EXPECT_EQ(h2.Tension(), -0.5f);

  // Lanczos has Width, the cubic kernel has no such property.
  TCubicKernel c;
  EXPECT_THROW(c.Assign(&from), platform::EPropertyError);
}

TEST(Kernels, CreatedFromTheirClass) {
  // The created object belongs to the caller, hence the owning pointer.
  std::unique_ptr<platform::TObject> o(platform::CreateInstance(TMitchellKernel::StaticClass()));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ClassName(), "TMitchellKernel");
  // The windowed sinc base is abstract, so creating it by class raises instead of returning null.
  EXPECT_THROW(platform::CreateInstance(TWindowedSincKernel::StaticClass()), platform::EAbstractError);
}

}  // namespace

// A listener freed while the kernel lives is forgotten, not called.
TEST(Kernels, AFreedListenerIsForgotten) {
  TLanczosKernel k;
  {
    Listener l;
    k.SetListener(&l);
    k.SetWidth(2);
    EXPECT_EQ(l.Calls, 1);
  }
  // Destroying the listener clears the kernel's pointer, so the next width change finds nobody to
  // call.
  EXPECT_EQ(k.Listener(), nullptr);
  k.SetWidth(3);  // would call the freed listener
  Listener a, b;
  k.SetListener(&a);
  k.SetListener(&b);
  k.SetWidth(1);
  // Setting a second listener replaces the first, which hears nothing of the later change.
  EXPECT_EQ(a.Calls, 0);
  EXPECT_EQ(b.Calls, 1);
}

namespace {

// An assignment tells the destination's listener once, at its end: a listener that frees the
// destination (here through the bitmap that owns its resampler) stopped the copy midway, which
// went on writing into the freed kernel.
TEST(Kernels, AssignTellsTheListenerOnceAtItsEnd) {
  TSinshKernel from;
  // Two properties are changed so that announcing each one separately would call the listener
  // before the copy is complete.
  from.SetWidth(2.5f);
  from.SetCoeff(0.75f);
  // The bitmap is created with new because its own change handler deletes it; nothing else in the
  // test frees it.
  auto* b = new TBT32Bitmap(4, 4);
  auto* r = MakeResampler<TKernelResampler>(b);
  r->SetKernelClassName("TSinshKernel");
  TCustomKernel* to = r->Kernel();
  to->SetListener(b);
  int32_t changes = 0;
  b->OnChange = [&](platform::TObject* Sender) {
    // The count is raised before the delete, which takes the bitmap's stored handler and its
    // captures with it.
    ++changes;
    delete static_cast<TBT32Bitmap*>(Sender);
  };
  to->Assign(&from);
  // Only the local counter may be read now: b, r and to all point to destroyed objects.
  EXPECT_EQ(changes, 1);
  // Nothing changed, nothing told; a copy that stops at a missing property tells what it changed.
  TSinshKernel same;
  Listener l;
  same.SetListener(&l);
  same.Assign(&same);
  TSinshKernel copy;
  copy.Assign(&same);
  // copy already holds the same values, so assigning them back changes nothing in same.
  same.Assign(&copy);
  EXPECT_EQ(l.Calls, 0);
  TAlbrechtKernel albrecht;  // Width, then Terms, which a Lanczos kernel lacks
  albrecht.SetWidth(2);
  TLanczosKernel lanczos;
  lanczos.SetListener(&l);
  EXPECT_THROW(lanczos.Assign(&albrecht), platform::EPropertyError);
  EXPECT_EQ(lanczos.Width(), 2.0f);
  // The width change is announced once even though the assignment ends in an exception.
  EXPECT_EQ(l.Calls, 1);
}

}  // namespace
