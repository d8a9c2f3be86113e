/*
 * Draws a list of positions as OpenGL points with one array call, using white, one shared colour
 * or a colour per point. TGLPoints owns the lists and the style; its setters call StructureChanged
 * when a value differs, and BuildGeometry turns the fields into GL calls. TGLPointParameters
 * brackets the draw: Apply sends the distance parameters before it and UnApply sends the defaults
 * after it. Its three sizes are streamed as one binary block.
 */
#include "engine3d/objects/points.h"

#include <algorithm>

#include "engine3d/base/coordinates.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {
// OpenGL refuses a negative point size, minimum, maximum or fade threshold: the setters and
// the form's reader alike hold them to 0.
float PointSize(float V) { return V < 0 ? 0 : V; }
}  // namespace

// The three sizes travel as the binary "PointParams", not as properties.
PLATFORM_CLASS_INFO(TGLPointParameters, TGLUpdateAbleObject, {
  b.Property("Enabled", &TGLPointParameters::Enabled, &TGLPointParameters::SetEnabled).Default(false);
  b.Property("MinSize", &TGLPointParameters::MinSize, &TGLPointParameters::SetMinSize).NotStored();
  b.Property("MaxSize", &TGLPointParameters::MaxSize, &TGLPointParameters::SetMaxSize).NotStored();
  b.Property("FadeTresholdSize", &TGLPointParameters::FadeTresholdSize, &TGLPointParameters::SetFadeTresholdSize)
      .NotStored();
  b.Property("DistanceAttenuation", &TGLPointParameters::DistanceAttenuation,
             &TGLPointParameters::SetDistanceAttenuation);
})
PLATFORM_CLASS_INFO(TGLPoints, TGLImmaterialSceneObject, {
  b.Property("Size", &TGLPoints::Size, &TGLPoints::SetSize).Stored([](const TGLPoints& o) { return o.Size() != 1; });
  b.Property("Style", &TGLPoints::Style, &TGLPoints::SetStyle).Default(psSquare);
  b.Property("PointParameters", &TGLPoints::PointParameters, &TGLPoints::SetPointParameters);
  b.Property("Static", &TGLPoints::Static, &TGLPoints::SetStatic);
  b.Property("NoZWrite", &TGLPoints::NoZWrite, &TGLPoints::SetNoZWrite);
})

TGLPointParameters::TGLPointParameters(platform::TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner),
      FDistanceAttenuation(std::make_unique<TGLCoordinates3>(this, TVector4f{1, 0, 0, 0}, coordVector)) {}

TGLPointParameters::~TGLPointParameters() = default;

void TGLPointParameters::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<const TGLPointParameters*>(Source);
  if (!src) return;
  FMinSize = src->FMinSize;
  FMaxSize = src->FMaxSize;
  FFadeTresholdSize = src->FFadeTresholdSize;
  FDistanceAttenuation->Assign(src->FDistanceAttenuation.get());
}

// The last argument decides whether the block is written. Sizes left at 0, 128 and 1 are not, so a
// form without the block depends on the field initialisers having those same values.
void TGLPointParameters::DefineProperties(platform::TFiler& Filer) {
  TGLUpdateAbleObject::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      cBinaryPropertyName, [this](platform::TStream& S) { ReadData(S); },
      [this](platform::TStream& S) { WriteData(S); }, PointParamsStored());
}

void TGLPointParameters::ReadData(platform::TStream& Stream) {
  // Reading into a local first is what leaves the fields untouched when the read raises. The X, Y,
  // Z order must match WriteData.
  const TVector3f v = ReadVector3fLE(Stream);
  FMinSize = PointSize(v.X);
  FMaxSize = PointSize(v.Y);
  FFadeTresholdSize = PointSize(v.Z);
}

void TGLPointParameters::WriteData(platform::TStream& Stream) const {
  WriteVector3fLE(Stream, TVector3f{FMinSize, FMaxSize, FFadeTresholdSize});
}

void TGLPointParameters::SetEnabled(bool V) {
  if (V == FEnabled) return;
  FEnabled = V;
  NotifyChange(this);
}

void TGLPointParameters::SetMinSize(float V) {
  if (V == FMinSize) return;
  FMinSize = PointSize(V);
  NotifyChange(this);
}

void TGLPointParameters::SetMaxSize(float V) {
  if (V == FMaxSize) return;
  FMaxSize = PointSize(V);
  NotifyChange(this);
}

void TGLPointParameters::SetFadeTresholdSize(float V) {
  if (V == FFadeTresholdSize) return;
  FFadeTresholdSize = PointSize(V);
  NotifyChange(this);
}

// The extension flag guards entry points that a driver without point parameters may not provide.
void TGLPointParameters::Apply() {
  if (!FEnabled || !GLFlags.ARB_point_parameters) return;
  GL.glPointParameterf(GL_POINT_SIZE_MIN, FMinSize);
  GL.glPointParameterf(GL_POINT_SIZE_MAX, FMaxSize);
  GL.glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, FFadeTresholdSize);
  // OpenGL multiplies the point size by sqrt(1 / (a + b*d + c*d*d)) at eye distance d. With (0, 0,
  // 1) a point of size 8 at distance 4 is drawn at size 2; the initial (1, 0, 0) keeps the size
  // constant.
  GL.glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, FDistanceAttenuation->AsAddress());
}

// Tests the same two conditions as Apply, so Enabled must not change between the two calls or the
// parameters would stay set.
void TGLPointParameters::UnApply() {
  if (!FEnabled || !GLFlags.ARB_point_parameters) return;
  static const GLfloat cDefaultAttenuation[3] = {1, 0, 0};
  GL.glPointParameterf(GL_POINT_SIZE_MIN, 0);
  GL.glPointParameterf(GL_POINT_SIZE_MAX, 128);
  GL.glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 1);
  GL.glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, cDefaultAttenuation);
}

TGLPoints::TGLPoints(platform::TComponent* AOwner)
    : TGLImmaterialSceneObject(AOwner),
      FPositions(std::make_unique<TAffineVectorList>()),
      FColors(std::make_unique<TVectorList>()),
      FPointParameters(std::make_unique<TGLPointParameters>(this)) {
  // Mirrors FStatic, which starts false; SetStatic keeps the flag and the field in step.
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  ObjectStyle.Include(TGLObjectStyle::NeverCulled);
  // A new object starts with one point at its origin.
  FPositions->Add(TAffineVector{0, 0, 0});
}

TGLPoints::~TGLPoints() = default;

void TGLPoints::Assign(const platform::TPersistent* Source) {
  // The lists' notices wait for the copy to end: the handler they reach may free the object.
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLPoints*>(Source)) {
    FSize = src->FSize;
    FStyle = src->FStyle;
    FPositions->Assign(src->FPositions.get());
    FColors->Assign(src->FColors.get());
    StructureChanged();
  }
  // Runs for a source of any class, so one that is not a TGLPoints still reaches the inherited
  // copy.
  TGLImmaterialSceneObject::Assign(Source);
  // Has to stay last: the notices let through here may free this object, so no member may be
  // touched afterwards.
  hold.Release();
}

void TGLPoints::SetSize(float V) {
  if (V == FSize) return;
  FSize = V;
  StructureChanged();
}

void TGLPoints::SetStyle(TGLPointStyle V) {
  if (V == FStyle) return;
  FStyle = V;
  StructureChanged();
}

void TGLPoints::SetStatic(bool V) {
  if (V == FStatic) return;
  FStatic = V;
  // A display list captures the array contents when it is compiled, so static points keep the
  // positions and colours they had at that moment until the list is rebuilt.
  if (V)
    ObjectStyle.Exclude(TGLObjectStyle::RenderWithoutList);
  else
    ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  StructureChanged();
}

void TGLPoints::SetNoZWrite(bool V) {
  if (V == FNoZWrite) return;
  FNoZWrite = V;
  StructureChanged();
}

void TGLPoints::BuildGeometry(TRenderContextInfo& rci) {
  (void)rci;
  int32_t n = FPositions->Count();
  // OpenGL refuses a size that is not above 0 (and leaves the error pending for the next
  // call to take as its own): points of no size draw nothing.
  if (n == 0 || !(FSize > 0)) return;
  // Every state changed below lies in these groups: later objects see the state as before,
  // and the state cache stays right.
  GL.glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
                  GL_POINT_BIT);
  const bool colorArray = FColors->Count() > 1;
  if (FColors->Count() == 0)
    GL.glColor4f(1, 1, 1, 1);
  else if (FColors->Count() == 1)
    GL.glColor4fv(&FColors->List()[0].X);
  else {
    // Stops the draw from reading past the shorter list: 10 positions with 4 colours draw the
    // first 4 points.
    n = std::min(n, FColors->Count());
    GL.glColorPointer(4, GL_FLOAT, 0, FColors->List());
    GL.glEnableClientState(GL_COLOR_ARRAY);
  }
  // Without lighting the point colours reach the screen as given; the points have no normals to
  // light.
  GL.glDisable(GL_LIGHTING);
  GL.glVertexPointer(3, GL_FLOAT, 0, FPositions->List());
  GL.glEnableClientState(GL_VERTEX_ARRAY);
  if (FNoZWrite) GL.glDepthMask(GL_FALSE);
  GL.glPointSize(FSize);
  FPointParameters->Apply();
  const bool locked = GLFlags.EXT_compiled_vertex_array && n > 64;
  // Locking promises the driver that the first n array entries stay unchanged until the unlock, so
  // it comes after the pointers are set. Clouds of 64 points or fewer skip it.
  if (locked) GL.glLockArraysEXT(0, n);
  auto smooth = [] { GL.glEnable(GL_POINT_SMOOTH); };
  auto blend = [](GLenum Dst) {
    GL.glEnable(GL_BLEND);
    GL.glBlendFunc(GL_SRC_ALPHA, Dst);
  };
  auto alphaTest = [](GLenum Func, float Ref) {
    GL.glEnable(GL_ALPHA_TEST);
    GL.glAlphaFunc(Func, Ref);
  };
  // The smooth styles rely on GL_POINT_SMOOTH multiplying each fragment's alpha by its coverage,
  // which the alpha test and the blending then use.
  switch (FStyle) {
    case psSquare: GL.glDisable(GL_BLEND); break;
    case psRound:
      smooth();
      // Cuts a hard-edged disc without blending. The colour's own alpha counts too: at 0.4 even a
      // fully covered fragment fails the test.
      alphaTest(GL_GREATER, 0.5f);
      GL.glDisable(GL_BLEND);
      break;
    case psSmooth:
      smooth();
      // Drops fully transparent fragments, which would otherwise still write depth and hide what
      // is drawn behind them later.
      alphaTest(GL_NOTEQUAL, 0);
      blend(GL_ONE_MINUS_SRC_ALPHA);
      break;
    case psSmoothAdditive:
      smooth();
      alphaTest(GL_NOTEQUAL, 0);
      blend(GL_ONE);
      break;
    // Adds the colour, weighted by its alpha, to what is already there, so overlapping points
    // brighten each other.
    case psSquareAdditive: blend(GL_ONE); break;
  }
  GL.glDrawArrays(GL_POINTS, 0, n);
  if (locked) GL.glUnlockArraysEXT();
  FPointParameters->UnApply();
  // Client array state is not part of glPushAttrib, so it has to be switched off by hand;
  // colorArray recalls whether the colour array was switched on.
  GL.glDisableClientState(GL_VERTEX_ARRAY);
  if (colorArray) GL.glDisableClientState(GL_COLOR_ARRAY);
  GL.glPopAttrib();
}

}  // namespace engine3d
