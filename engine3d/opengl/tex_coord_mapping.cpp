/*
 * Switches fifteen global function pointers between five families of calls: null, main, second,
 * dual and arbitrary. The MapTexCoordTo functions choose a family and hand it to Apply, which
 * re-points the wrappers at once or, between BeginTexCoordMappingUpdate and
 * EndTexCoordMappingUpdate, only notes the mode for the outermost End to apply. The mode, the
 * nesting count, the unit list and the ban on the second unit are plain process-wide state without
 * locking. Apart from the null family, the wrappers end in the entry-point table GL, so its
 * functions must be loaded before geometry code calls them.
 */
#include "engine3d/opengl/tex_coord_mapping.h"

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {

// Null family: arguments are ignored.
void Null2f(GLfloat, GLfloat) {}
void Null3f(GLfloat, GLfloat, GLfloat) {}
void Null4f(GLfloat, GLfloat, GLfloat, GLfloat) {}
void Nullfv(const GLfloat*) {}
void NullGenf(GLenum, GLenum, GLfloat) {}
void NullGenfv(GLenum, GLenum, const GLfloat*) {}
void NullGeni(GLenum, GLenum, GLint) {}
void NullGeniv(GLenum, GLenum, const GLint*) {}
void NullPointer(GLint, GLenum, GLsizei, const void*) {}
void NullCap(GLenum) {}

// Main family: the plain calls, through the entry-point table.
void Main2f(GLfloat s, GLfloat t) { GL.glTexCoord2f(s, t); }
// The table is read at each call, not when the family is assigned, so a mode may be chosen before
// the entry points are loaded.
void Main2fv(const GLfloat* v) { GL.glTexCoord2fv(v); }
void Main3f(GLfloat s, GLfloat t, GLfloat r) { GL.glTexCoord3f(s, t, r); }
void Main3fv(const GLfloat* v) { GL.glTexCoord3fv(v); }
void Main4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { GL.glTexCoord4f(s, t, r, q); }
void Main4fv(const GLfloat* v) { GL.glTexCoord4fv(v); }
void MainGenf(GLenum c, GLenum p, GLfloat v) { GL.glTexGenf(c, p, v); }
void MainGenfv(GLenum c, GLenum p, const GLfloat* v) { GL.glTexGenfv(c, p, v); }
void MainGeni(GLenum c, GLenum p, GLint v) { GL.glTexGeni(c, p, v); }
void MainGeniv(GLenum c, GLenum p, const GLint* v) { GL.glTexGeniv(c, p, v); }
void MainPointer(GLint n, GLenum t, GLsizei s, const void* p) { GL.glTexCoordPointer(n, t, s, p); }
void MainEnableClient(GLenum c) { GL.glEnableClientState(c); }
void MainDisableClient(GLenum c) { GL.glDisableClientState(c); }
void MainEnable(GLenum c) { GL.glEnable(c); }
void MainDisable(GLenum c) { GL.glDisable(c); }

// Multitexture coordinates for one unit.
void Unit2f(GLenum u, GLfloat s, GLfloat t) { GL.glMultiTexCoord2fARB(u, s, t); }
// These calls name their unit as an argument, so they leave the active unit alone, unlike the
// generation and enable calls below.
void Unit2fv(GLenum u, const GLfloat* v) { GL.glMultiTexCoord2fvARB(u, v); }
void Unit3f(GLenum u, GLfloat s, GLfloat t, GLfloat r) { GL.glMultiTexCoord3fARB(u, s, t, r); }
void Unit3fv(GLenum u, const GLfloat* v) { GL.glMultiTexCoord3fvARB(u, v); }
void Unit4f(GLenum u, GLfloat s, GLfloat t, GLfloat r, GLfloat q) { GL.glMultiTexCoord4fARB(u, s, t, r, q); }
void Unit4fv(GLenum u, const GLfloat* v) { GL.glMultiTexCoord4fvARB(u, v); }

// Runs a call on one server-side unit, leaving unit 0 active.
template <class F>
void OnUnit(GLenum Unit, F Call) {
  // Texture generation and texture enables act on the active unit and take no unit argument, so
  // the unit has to be selected around the call.
  GL.glActiveTextureARB(Unit);
  Call();
  // Goes back to unit 0, not to the unit active before; a caller working on another unit must
  // select it again afterwards.
  GL.glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Runs an array call on one client-side unit, leaving unit 0 client-active.
template <class F>
void OnClientUnit(GLenum Unit, F Call) {
  // Coordinate arrays and their enables follow the client-active unit, a selector separate from
  // the server-side one; OnUnit would leave them on the wrong unit.
  GL.glClientActiveTextureARB(Unit);
  Call();
  GL.glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// Second family.
void Second2f(GLfloat s, GLfloat t) { Unit2f(GL_TEXTURE1_ARB, s, t); }
void Second2fv(const GLfloat* v) { Unit2fv(GL_TEXTURE1_ARB, v); }
void Second3f(GLfloat s, GLfloat t, GLfloat r) { Unit3f(GL_TEXTURE1_ARB, s, t, r); }
void Second3fv(const GLfloat* v) { Unit3fv(GL_TEXTURE1_ARB, v); }
void Second4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { Unit4f(GL_TEXTURE1_ARB, s, t, r, q); }
void Second4fv(const GLfloat* v) { Unit4fv(GL_TEXTURE1_ARB, v); }
void SecondGenf(GLenum c, GLenum p, GLfloat v) { OnUnit(GL_TEXTURE1_ARB, [&] { GL.glTexGenf(c, p, v); }); }
void SecondGenfv(GLenum c, GLenum p, const GLfloat* v) { OnUnit(GL_TEXTURE1_ARB, [&] { GL.glTexGenfv(c, p, v); }); }
void SecondGeni(GLenum c, GLenum p, GLint v) { OnUnit(GL_TEXTURE1_ARB, [&] { GL.glTexGeni(c, p, v); }); }
void SecondGeniv(GLenum c, GLenum p, const GLint* v) { OnUnit(GL_TEXTURE1_ARB, [&] { GL.glTexGeniv(c, p, v); }); }
void SecondPointer(GLint n, GLenum t, GLsizei s, const void* p) {
  OnClientUnit(GL_TEXTURE1_ARB, [&] { GL.glTexCoordPointer(n, t, s, p); });
}
void SecondEnableClient(GLenum c) { OnClientUnit(GL_TEXTURE1_ARB, [&] { GL.glEnableClientState(c); }); }
void SecondDisableClient(GLenum c) { OnClientUnit(GL_TEXTURE1_ARB, [&] { GL.glDisableClientState(c); }); }
void SecondEnable(GLenum c) { OnUnit(GL_TEXTURE1_ARB, [&] { GL.glEnable(c); }); }
void SecondDisable(GLenum c) { OnUnit(GL_TEXTURE1_ARB, [&] { GL.glDisable(c); }); }

// Dual family: the active unit, then the second one.
void Dual2f(GLfloat s, GLfloat t) { Main2f(s, t); Second2f(s, t); }
void Dual2fv(const GLfloat* v) { Main2fv(v); Second2fv(v); }
void Dual3f(GLfloat s, GLfloat t, GLfloat r) { Main3f(s, t, r); Second3f(s, t, r); }
void Dual3fv(const GLfloat* v) { Main3fv(v); Second3fv(v); }
void Dual4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { Main4f(s, t, r, q); Second4f(s, t, r, q); }
void Dual4fv(const GLfloat* v) { Main4fv(v); Second4fv(v); }
// The main call has to come first: it acts on the unit active on entry, while the second one ends
// with unit 0 active.
void DualGenf(GLenum c, GLenum p, GLfloat v) { MainGenf(c, p, v); SecondGenf(c, p, v); }
void DualGenfv(GLenum c, GLenum p, const GLfloat* v) { MainGenfv(c, p, v); SecondGenfv(c, p, v); }
void DualGeni(GLenum c, GLenum p, GLint v) { MainGeni(c, p, v); SecondGeni(c, p, v); }
void DualGeniv(GLenum c, GLenum p, const GLint* v) { MainGeniv(c, p, v); SecondGeniv(c, p, v); }
void DualPointer(GLint n, GLenum t, GLsizei s, const void* p) { MainPointer(n, t, s, p); SecondPointer(n, t, s, p); }
void DualEnableClient(GLenum c) { MainEnableClient(c); SecondEnableClient(c); }
void DualDisableClient(GLenum c) { MainDisableClient(c); SecondDisableClient(c); }
void DualEnable(GLenum c) { MainEnable(c); SecondEnable(c); }
void DualDisable(GLenum c) { MainDisable(c); SecondDisable(c); }

// The mode whose family the wrappers now hold. Apply compares against it to skip needless
// re-assignment.
TMapTexCoordMode gMode = mtcmUndefined;
// Has a meaning only while gUpdateCount is above 0: the last mode asked for in the update, or the
// mode in force at its start.
TMapTexCoordMode gPending = mtcmUndefined;
// Nesting depth of updates; only the step from 1 back to 0 applies the pending mode.
int32_t gUpdateCount = 0;
bool gSecondForbidden = false;
uint32_t gAssignments = 0;

// The units of the arbitrary mode, read by the Arb calls each time they run. A new list therefore
// takes effect without re-assigning the wrappers.
std::vector<GLenum>& ArbitraryUnits() {
  static std::vector<GLenum> units;
  return units;
}

// Arbitrary family: every listed unit in order, then unit 0 active again.
template <class F>
void EachUnit(F Call) {
  // A unit listed twice gets the call twice. With an empty list the call never runs, yet unit 0
  // still becomes active.
  for (GLenum u : ArbitraryUnits()) {
    GL.glActiveTextureARB(u);
    Call();
  }
  GL.glActiveTextureARB(GL_TEXTURE0_ARB);
}
template <class F>
void EachClientUnit(F Call) {
  for (GLenum u : ArbitraryUnits()) {
    GL.glClientActiveTextureARB(u);
    Call();
  }
  GL.glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// Coordinates are sent unit by unit with the unit as argument, so no selection or reset to unit 0
// is needed here.
void Arb2f(GLfloat s, GLfloat t) { for (GLenum u : ArbitraryUnits()) Unit2f(u, s, t); }
void Arb2fv(const GLfloat* v) { for (GLenum u : ArbitraryUnits()) Unit2fv(u, v); }
void Arb3f(GLfloat s, GLfloat t, GLfloat r) { for (GLenum u : ArbitraryUnits()) Unit3f(u, s, t, r); }
void Arb3fv(const GLfloat* v) { for (GLenum u : ArbitraryUnits()) Unit3fv(u, v); }
void Arb4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { for (GLenum u : ArbitraryUnits()) Unit4f(u, s, t, r, q); }
void Arb4fv(const GLfloat* v) { for (GLenum u : ArbitraryUnits()) Unit4fv(u, v); }
void ArbGenf(GLenum c, GLenum p, GLfloat v) { EachUnit([&] { GL.glTexGenf(c, p, v); }); }
void ArbGenfv(GLenum c, GLenum p, const GLfloat* v) { EachUnit([&] { GL.glTexGenfv(c, p, v); }); }
void ArbGeni(GLenum c, GLenum p, GLint v) { EachUnit([&] { GL.glTexGeni(c, p, v); }); }
void ArbGeniv(GLenum c, GLenum p, const GLint* v) { EachUnit([&] { GL.glTexGeniv(c, p, v); }); }
void ArbPointer(GLint n, GLenum t, GLsizei s, const void* p) {
  EachClientUnit([&] { GL.glTexCoordPointer(n, t, s, p); });
}
void ArbEnableClient(GLenum c) { EachClientUnit([&] { GL.glEnableClientState(c); }); }
void ArbDisableClient(GLenum c) { EachClientUnit([&] { GL.glDisableClientState(c); }); }
void ArbEnable(GLenum c) { EachUnit([&] { GL.glEnable(c); }); }
void ArbDisable(GLenum c) { EachUnit([&] { GL.glDisable(c); }); }

// The constants below fill this struct by position. Several neighbours share a type, such as the
// four capability calls at the end, so the compiler does not notice two swapped entries; keep the
// field order and the lists in step.
struct TFamily {
  TTexCoord2fProc TexCoord2f;
  TTexCoordfvProc TexCoord2fv;
  TTexCoord3fProc TexCoord3f;
  TTexCoordfvProc TexCoord3fv;
  TTexCoord4fProc TexCoord4f;
  TTexCoordfvProc TexCoord4fv;
  TTexGenfProc TexGenf;
  TTexGenfvProc TexGenfv;
  TTexGeniProc TexGeni;
  TTexGenivProc TexGeniv;
  TTexCoordPointerProc TexCoordPointer;
  TCapabilityProc EnableClientState;
  TCapabilityProc DisableClientState;
  TCapabilityProc Enable;
  TCapabilityProc Disable;
};

// The three vector forms share Nullfv and the four capability calls share NullCap, since their
// signatures are the same.
constexpr TFamily kNull{Null2f,   Nullfv,    Null3f,    Nullfv,      Null4f,   Nullfv,  NullGenf, NullGenfv,
                        NullGeni, NullGeniv, NullPointer, NullCap, NullCap, NullCap, NullCap};
constexpr TFamily kMain{Main2f,   Main2fv,   Main3f,      Main3fv,          Main4f,            Main4fv,
                        MainGenf, MainGenfv, MainGeni,    MainGeniv,        MainPointer,       MainEnableClient,
                        MainDisableClient,   MainEnable,  MainDisable};
constexpr TFamily kSecond{Second2f,   Second2fv,   Second3f,      Second3fv,          Second4f,
                          Second4fv,  SecondGenf,  SecondGenfv,   SecondGeni,         SecondGeniv,
                          SecondPointer, SecondEnableClient, SecondDisableClient, SecondEnable, SecondDisable};
constexpr TFamily kDual{Dual2f,   Dual2fv,   Dual3f,      Dual3fv,          Dual4f,          Dual4fv,
                        DualGenf, DualGenfv, DualGeni,    DualGeniv,        DualPointer,     DualEnableClient,
                        DualDisableClient,   DualEnable,  DualDisable};
constexpr TFamily kArbitrary{Arb2f,   Arb2fv,   Arb3f,      Arb3fv,          Arb4f,          Arb4fv,
                             ArbGenf, ArbGenfv, ArbGeni,    ArbGeniv,        ArbPointer,     ArbEnableClient,
                             ArbDisableClient,  ArbEnable,  ArbDisable};

// Replaces the whole set together, so wrappers of two families are never left mixed; a wrapper
// added to TFamily must be copied here too.
void Assign(const TFamily& F) {
  MappedTexCoord2f = F.TexCoord2f;
  MappedTexCoord2fv = F.TexCoord2fv;
  MappedTexCoord3f = F.TexCoord3f;
  MappedTexCoord3fv = F.TexCoord3fv;
  MappedTexCoord4f = F.TexCoord4f;
  MappedTexCoord4fv = F.TexCoord4fv;
  MappedTexGenf = F.TexGenf;
  MappedTexGenfv = F.TexGenfv;
  MappedTexGeni = F.TexGeni;
  MappedTexGeniv = F.TexGeniv;
  MappedTexCoordPointer = F.TexCoordPointer;
  MappedEnableClientState = F.EnableClientState;
  MappedDisableClientState = F.DisableClientState;
  MappedEnable = F.Enable;
  MappedDisable = F.Disable;
  ++gAssignments;
}

// Applies a mode outside an update; the pointers change only when the mode does.
void Apply(TMapTexCoordMode Mode, const TFamily& F, bool NeedsMultitexture) {
  // Within an update nothing is switched: a later request overwrites an earlier one, and geometry
  // emitted meanwhile still goes through the old family.
  if (gUpdateCount > 0) {
    gPending = Mode;
    return;
  }
  // For the arbitrary mode this return is harmless to a changed unit list, which the caller has
  // stored already and the wrappers read afresh.
  if (gMode == Mode) return;
  // Reached only on a real switch, so asking for a multitexture mode inside an update does not
  // test the extension until the update ends.
  if (NeedsMultitexture) PLATFORM_ASSERT_MSG(GLFlags.ARB_multitexture, "GL_ARB_multitexture required");
  gMode = Mode;
  Assign(F);
}

// Turns a mode into unit bits, bit n for unit n: main is 1, second is 2, and dual is both, 3.
uint32_t MaskOf(TMapTexCoordMode Mode) {
  switch (Mode) {
    case mtcmMain: return 1;
    case mtcmSecond: return 2;
    case mtcmDual: return 3;
    case mtcmArbitrary: {
      uint32_t m = 0;
      // GL_TEXTURE0_ARB is 0x84C0, whose low five bits are zero, so the low bits of a unit enum
      // are its number: 0x84C3 & 31 is 3, which sets bit 8.
      for (GLenum u : ArbitraryUnits()) m |= 1u << (u & 31);
      return m;
    }
    // The null and undefined modes end here, so a mask may be asked for only once a mode that
    // reaches some unit is chosen.
    default: PLATFORM_ASSERT_MSG(false, "No texture-coordinate mapping in force"); return 0;
  }
}

}  // namespace

// Starting on the null functions makes the wrappers callable even before InitTexCoordMapping has
// run.
TTexCoord2fProc MappedTexCoord2f = Null2f;
TTexCoordfvProc MappedTexCoord2fv = Nullfv;
TTexCoord3fProc MappedTexCoord3f = Null3f;
TTexCoordfvProc MappedTexCoord3fv = Nullfv;
TTexCoord4fProc MappedTexCoord4f = Null4f;
TTexCoordfvProc MappedTexCoord4fv = Nullfv;
TTexGenfProc MappedTexGenf = NullGenf;
TTexGenfvProc MappedTexGenfv = NullGenfv;
TTexGeniProc MappedTexGeni = NullGeni;
TTexGenivProc MappedTexGeniv = NullGeniv;
TTexCoordPointerProc MappedTexCoordPointer = NullPointer;
TCapabilityProc MappedEnableClientState = NullCap;
TCapabilityProc MappedDisableClientState = NullCap;
TCapabilityProc MappedEnable = NullCap;
TCapabilityProc MappedDisable = NullCap;

void InitTexCoordMapping() {
  // With the mode undefined and the count at 0, the null request below passes both early returns
  // in Apply and really re-assigns the wrappers.
  gMode = mtcmUndefined;
  gPending = mtcmUndefined;
  gUpdateCount = 0;
  MapTexCoordToNull();
}

void DoneTexCoordMapping() {
  ArbitraryUnits().clear();
  ArbitraryUnits().shrink_to_fit();
}

TMapTexCoordMode CurrentTexCoordMappingMode() { return gMode; }
uint32_t TexCoordMappingAssignments() { return gAssignments; }

void MapTexCoordToNull() { Apply(mtcmNull, kNull, false); }
void MapTexCoordToMain() { Apply(mtcmMain, kMain, false); }

void MapTexCoordToSecond() {
  // The ban is looked at when a mapping is requested. Without the second unit nothing remains of
  // this mode, so it becomes null.
  if (gSecondForbidden) {
    MapTexCoordToNull();
    return;
  }
  Apply(mtcmSecond, kSecond, true);
}

void MapTexCoordToDual() {
  // Dual without its second unit is just the main mapping.
  if (gSecondForbidden) {
    MapTexCoordToMain();
    return;
  }
  Apply(mtcmDual, kDual, true);
}

// The list is replaced at once, even inside an update; only the change of mode waits for the end.
void MapTexCoordToArbitrary(const std::vector<GLenum>& Units) {
  std::vector<GLenum>& kept = ArbitraryUnits();
  kept.clear();
  // Order and duplicates are kept; only unit 1 is dropped while it is forbidden, so units 0, 1, 2
  // become 0, 2.
  for (GLenum u : Units)
    if (!(gSecondForbidden && u == GL_TEXTURE1_ARB)) kept.push_back(u);
  Apply(mtcmArbitrary, kArbitrary, true);
}

void MapTexCoordToArbitraryMask(uint32_t Mask) {
  std::vector<GLenum> units;
  for (uint32_t k = 0; k < 8; ++k)
    if (Mask & (1u << k)) units.push_back(GL_TEXTURE0_ARB + k);
  MapTexCoordToArbitrary(units);
}

// Widens the mapping instead of replacing it: with main in force (mask 1), adding 4 gives 5, units
// 0 and 2. The result is always the arbitrary mode, and a null or undefined mode fails the
// assertion in MaskOf.
void MapTexCoordToArbitraryAdd(uint32_t Mask) { MapTexCoordToArbitraryMask(Mask | TexCoordMappingMask()); }

uint32_t TexCoordMappingMask() { return MaskOf(gUpdateCount > 0 ? gPending : gMode); }

void BeginTexCoordMappingUpdate() {
  // Only the outermost Begin copies the mode; a nested one must not discard a request already
  // pending.
  if (++gUpdateCount == 1) gPending = gMode;
}

void EndTexCoordMappingUpdate() {
  // The count drops before the mapping calls below, so Apply sees 0 and switches instead of
  // storing the mode again. Each End must match one Begin.
  if (--gUpdateCount != 0 || gPending == gMode) return;
  switch (gPending) {
    case mtcmNull: MapTexCoordToNull(); break;
    case mtcmMain: MapTexCoordToMain(); break;
    // Going through the public call looks at the ban again, so a ban set since the request still
    // turns second into null and dual into main.
    case mtcmSecond: MapTexCoordToSecond(); break;
    case mtcmDual: MapTexCoordToDual(); break;
    // Applied directly because MapTexCoordToArbitrary has already stored the unit list; calling it
    // here would need the list again.
    case mtcmArbitrary: Apply(mtcmArbitrary, kArbitrary, true); break;
    case mtcmUndefined: break;
  }
}

// Affects later mapping requests only; wrappers already assigned and units already listed stay as
// they are until the next one.
void ForbidSecondTextureUnit() { gSecondForbidden = true; }
void AllowSecondTextureUnit() { gSecondForbidden = false; }
bool SecondTextureUnitForbidden() { return gSecondForbidden; }

}  // namespace engine3d
