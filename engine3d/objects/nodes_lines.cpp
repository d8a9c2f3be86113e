/*
 * Keeps lists of 3D nodes and draws lines, loops, segments and curves through them, with an
 * optional marker on each node. A node edit travels from the node to its collection and from there
 * to the owning line as StructureChanged; BeginUpdate and EndUpdate on the collection fold many
 * edits into one such notice. The line's node colour is the default for new nodes, and a change of
 * it is passed on to the nodes that still carry the old one. When drawing, the line style is
 * pushed, the curve emitted and the style popped before the markers are drawn.
 */
#include "engine3d/objects/nodes_lines.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine3d/base/vector_geometry.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "platform/rtl/float_format.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {

// A line node's colour is written when it differs from the line's node colour, and also
// whenever that node colour is not the start colour: the nodes are read before the node
// colour, so a node that took its colour from a changed node colour must carry it.
bool LinesNodeColorStored(const TGLLinesNode& Node) {
  const auto* lines = dynamic_cast<const TGLNodedLines*>(Node.Collection()->Owner());
  // Without a noded line as owner there is no node colour to compare with, so the colour is
  // written.
  if (!lines) return true;
  const TColorVector line = lines->NodeColor()->Color(), own = Node.Color()->Color();
  const TColorVector start{0, 0, 1, 1};
  // With a start-blue line, a blue node is left out and a red one written. Once the line's node
  // colour is red, the red nodes are written as well. The comparison is by bits, not by tolerance.
  return !Vec4SameBits(own, line) || !Vec4SameBits(line, start);
}

}  // namespace

PLATFORM_CLASS_INFO(TGLNode, platform::TPersistent, {
  b.Property("X", &TGLNode::X, &TGLNode::SetX).Stored([](const TGLNode& o) { return o.IsCoordinateStored(0); });
  b.Property("Y", &TGLNode::Y, &TGLNode::SetY).Stored([](const TGLNode& o) { return o.IsCoordinateStored(1); });
  b.Property("Z", &TGLNode::Z, &TGLNode::SetZ).Stored([](const TGLNode& o) { return o.IsCoordinateStored(2); });
})
PLATFORM_CLASS_INFO(TGLNodes, platform::TPersistent)
PLATFORM_CLASS_INFO(TGLLinesNode, TGLNode, {
  b.Property("Color", &TGLLinesNode::Color, &TGLLinesNode::SetColor).Stored(std::function(LinesNodeColorStored));
})
PLATFORM_CLASS_INFO(TGLLinesNodes, TGLNodes)
PLATFORM_CLASS_INFO(TGLLineBase, TGLImmaterialSceneObject, {
  b.Property("LineColor", &TGLLineBase::LineColor, &TGLLineBase::SetLineColor);
  b.Property("LinePattern", &TGLLineBase::LinePattern, &TGLLineBase::SetLinePattern).Default(uint16_t{0xFFFF});
  b.Property("LineWidth", &TGLLineBase::LineWidth, &TGLLineBase::SetLineWidth)
      .Stored([](const TGLLineBase& o) { return o.LineWidth() != 1; });
  b.Property("AntiAliased", &TGLLineBase::AntiAliased, &TGLLineBase::SetAntiAliased).Default(false);
})
PLATFORM_CLASS_INFO(TGLNodedLines, TGLLineBase, {
  b.Property("Nodes", &TGLNodedLines::Nodes, &TGLNodedLines::SetNodes);
  b.Property("NodesAspect", &TGLNodedLines::NodesAspect, &TGLNodedLines::SetNodesAspect).Default(lnaAxes);
  b.Property("NodeColor", &TGLNodedLines::NodeColor, &TGLNodedLines::SetNodeColor);
  b.Property("NodeSize", &TGLNodedLines::NodeSize, &TGLNodedLines::SetNodeSize)
      .Stored([](const TGLNodedLines& o) { return o.NodeSize() != 1; });
})
PLATFORM_CLASS_INFO(TGLLines, TGLNodedLines, {
  b.Property("Division", &TGLLines::Division, &TGLLines::SetDivision).Default(10);
  b.Property("SplineMode", &TGLLines::SplineMode, &TGLLines::SetSplineMode).Default(lsmLines);
  b.Property("Options", &TGLLines::Options, &TGLLines::SetOptions);
})

// --- nodes ---

TGLNode::TGLNode(TGLNodes* ACollection) : FCollection(ACollection) {}

// Copies the four stored components without a notice of its own; TGLNodes::Assign copies many
// nodes and sends one notice when it is done.
void TGLNode::Assign(const platform::TPersistent* Source) {
  if (auto* src = dynamic_cast<const TGLNode*>(Source)) {
    for (int i = 0; i < 4; ++i) FCoords[i] = src->FCoords[i];
    return;
  }
  platform::TPersistent::Assign(Source);
}

void TGLNode::SetCoordinate(int Index, float Value) {
  // Only X, Y and Z can be set by index; the fourth component is out of reach here.
  PLATFORM_ASSERT(Index >= 0 && Index < 3);
  FCoords[Index] = Value;
  if (FCollection) FCollection->NotifyChange();
}

bool TGLNode::IsCoordinateStored(int Index) const {
  PLATFORM_ASSERT(Index >= 0 && Index < 3);
  // Zero is the value left out of the form: a node at (1, 0, 2) stores X and Z.
  return FCoords[Index] != 0;
}

std::string TGLNode::GetDisplayName() const {
  const platform::TFormatSettings fs = platform::UserFormatSettings();
  // Four decimals with the user's separators: (1.5, 0, -2) reads "1.5000; 0.0000; -2.0000" where
  // the decimal separator is a point. The semicolons keep the parts distinct where it is a comma.
  auto f = [&](float V) { return platform::FloatToStrF(V, platform::TFloatFormat::ffFixed, 17, 4, fs); };
  return f(FCoords[0]) + "; " + f(FCoords[1]) + "; " + f(FCoords[2]);
}

TGLNodes::TGLNodes(platform::TPersistent* AOwner, TGLNodeFactory ItemFactory)
    : FOwner(AOwner), FFactory(ItemFactory) {}

TGLNodes::~TGLNodes() = default;

TGLNode* TGLNodes::Add() {
  // The factory decides the node type, and without one a plain TGLNode is made. If making the node
  // throws, the list has not been touched yet.
  FItems.push_back(FFactory ? FFactory(this) : std::make_unique<TGLNode>(this));
  NotifyChange();
  // The list keeps ownership. The pointer survives further additions, since the vector moves its
  // unique_ptrs and not the nodes, but it dies with Delete, Clear or Assign.
  return FItems.back().get();
}

TGLNode* TGLNodes::AddNode(float X, float Y, float Z) {
  // Add and the three setters would each send a notice; inside this bracket they become one, sent
  // once the node has its final position. In an outer bracket even that one waits for the outer
  // EndUpdate.
  BeginUpdate();
  TGLNode* n = Add();
  n->SetX(X);
  n->SetY(Y);
  n->SetZ(Z);
  EndUpdate();
  return n;
}

size_t TGLNodes::CheckedIndex(int32_t Index) const {
  // The check comes before the conversion to an unsigned type, where a negative index would turn
  // into a huge one. In an empty list no index passes.
  if (Index < 0 || Index >= Count()) throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return static_cast<size_t>(Index);
}

void TGLNodes::Delete(int32_t Index) {
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(Index)));
  NotifyChange();
}

void TGLNodes::Clear() {
  FItems.clear();
  NotifyChange();
}

void TGLNodes::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<const TGLNodes*>(Source);
  if (!src) {
    platform::TPersistent::Assign(Source);
    return;
  }
  // Must come before the clear below, which would destroy the very nodes that are to be copied.
  if (src == this) return;
  BeginUpdate();
  FItems.clear();
  // New nodes come from this list's own factory and then take over the source's values, so the two
  // lists share no nodes. Pointers to the earlier nodes are no longer valid.
  for (const auto& item : src->FItems) Add()->Assign(item.get());
  EndUpdate();
}

void TGLNodes::EndUpdate() {
  // The counter does not drop below zero. A call without a matching BeginUpdate still sends a
  // notice.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) NotifyChange();
}

void TGLNodes::NotifyChange() {
  // Inside an update bracket the notice is dropped here, and EndUpdate makes up for it when the
  // counter reaches zero.
  if (FUpdateCount != 0) return;
  // An owner that is not an updatable component is not told.
  if (auto* owner = dynamic_cast<TGLUpdateAbleComponent*>(FOwner)) owner->NotifyChange(this);
}

void TGLNodes::Update(TGLNode* Item) {
  (void)Item;
  NotifyChange();
}

// Copies the coordinates into separate arrays, since the spline takes one array per axis. The null
// argument stands in the place of a fourth axis, which nodes do not use.
std::unique_ptr<TCubicSpline> TGLNodes::CreateNewCubicSpline() const {
  std::vector<float> x(FItems.size()), y(FItems.size()), z(FItems.size());
  for (size_t i = 0; i < FItems.size(); ++i) {
    x[i] = FItems[i]->X();
    y[i] = FItems[i]->Y();
    z[i] = FItems[i]->Z();
  }
  return std::make_unique<TCubicSpline>(x.data(), y.data(), z.data(), nullptr, Count());
}

// --- line nodes ---

namespace {
std::unique_ptr<TGLNode> MakeLinesNode(TGLNodes* Collection) { return std::make_unique<TGLLinesNode>(Collection); }
}  // namespace

TGLLinesNode::TGLLinesNode(TGLNodes* ACollection) : TGLNode(ACollection) {
  auto* lines = ACollection ? dynamic_cast<TGLNodedLines*>(ACollection->Owner()) : nullptr;
  // A line node needs a noded line behind its collection, because its first colour comes from
  // there. A null collection or another kind of owner raises.
  if (!lines) throw platform::EInvalidCast("Invalid class typecast");
  // Starting with the line's current node colour is what lets OnNodeColorChanged recognise the
  // node later as one that follows the line.
  FColor = std::make_unique<TGLColor>(this, lines->NodeColor()->Color(),
                                      platform::TNotifyEvent(this, &TGLLinesNode::OnColorChange));
}

TGLLinesNode::~TGLLinesNode() = default;

void TGLLinesNode::Assign(const platform::TPersistent* Source) {
  // A source that is a plain TGLNode has no colour to give: the coordinates are copied below and
  // this node's colour stays.
  if (auto* src = dynamic_cast<const TGLLinesNode*>(Source)) FColor->Assign(src->FColor.get());
  TGLNode::Assign(Source);
}

void TGLLinesNode::OnColorChange(platform::TObject* Sender) {
  (void)Sender;
  if (Collection()) Collection()->NotifyChange();
}

TGLLinesNodes::TGLLinesNodes(platform::TComponent* AOwner) : TGLNodes(AOwner, &MakeLinesNode) {}

// Reports a structure change rather than a plain change, because node positions and colours are
// part of the drawn geometry.
void TGLLinesNodes::NotifyChange() {
  if (UpdateCount() != 0) return;
  if (auto* obj = dynamic_cast<TGLBaseSceneObject*>(Owner())) obj->StructureChanged();
}

// --- line base ---

TGLLineBase::TGLLineBase(platform::TComponent* AOwner)
    : TGLImmaterialSceneObject(AOwner), FLineColor(std::make_unique<TGLColor>(this, TColorVector{1, 1, 1, 1})) {}

TGLLineBase::~TGLLineBase() = default;

void TGLLineBase::Assign(const platform::TPersistent* Source) {
  // The setters' notices wait for the copy to end: the handler they reach may free the object.
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLLineBase*>(Source)) {
    SetLineColor(src->FLineColor.get());
    SetLinePattern(src->FLinePattern);
    SetLineWidth(src->FLineWidth);
    SetAntiAliased(src->FAntiAliased);
  }
  TGLImmaterialSceneObject::Assign(Source);
  hold.Release();
}

void TGLLineBase::NotifyChange(platform::TObject* Sender) {
  // The line colour is issued by SetupLineStyle as part of the geometry, so a change made inside
  // the colour object calls for a rebuild just as SetLineColor does.
  if (Sender == FLineColor.get()) StructureChanged();
  TGLImmaterialSceneObject::NotifyChange(Sender);
}

void TGLLineBase::SetLineColor(const TGLColor* Value) {
  FLineColor->Assign(Value);
  StructureChanged();
}

void TGLLineBase::SetLinePattern(uint16_t Value) {
  if (Value == FLinePattern) return;
  FLinePattern = Value;
  StructureChanged();
}

void TGLLineBase::SetLineWidth(float Value) {
  if (Value == FLineWidth) return;
  FLineWidth = Value;
  StructureChanged();
}

void TGLLineBase::SetAntiAliased(bool Value) {
  if (Value == FAntiAliased) return;
  FAntiAliased = Value;
  StructureChanged();
}

// Everything changed here lies inside the pushed groups, so the pop restores it and the
// state cache stays right.
void TGLLineBase::SetupLineStyle(TRenderContextInfo& rci) {
  (void)rci;
  GL.glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  GL.glDisable(GL_LIGHTING);
  bool blending = false;
  // Three settings below may each need blending. The flag makes sure the GL calls are issued once,
  // and not at all for a solid, opaque line without smoothing.
  auto blend = [&] {
    if (blending) return;
    GL.glEnable(GL_BLEND);
    GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    blending = true;
  };
  // With all 16 bits set the pattern has no gaps, so stippling stays off.
  if (FLinePattern != 0xFFFF) {
    GL.glEnable(GL_LINE_STIPPLE);
    blend();
    GL.glLineStipple(1, FLinePattern);
  }
  if (FAntiAliased) {
    GL.glEnable(GL_LINE_SMOOTH);
    blend();
  } else {
    // Switched off explicitly, since smoothing may be on in the state that was current before the
    // push.
    GL.glDisable(GL_LINE_SMOOTH);
  }
  GL.glLineWidth(FLineWidth);
  if (FLineColor->Alpha() != 1) {
    blend();
    GL.glColor4fv(FLineColor->ColorAddress());
  } else {
    // The three-component call sets alpha to 1, which is the value just tested for.
    GL.glColor3fv(FLineColor->ColorAddress());
  }
  GL.glDepthMask(GL_TRUE);
  // Less-or-equal lets a line appear on a surface of the same depth, which a strict comparison
  // would reject.
  GL.glDepthFunc(GL_LEQUAL);
}

void TGLLineBase::RestoreLineStyle(TRenderContextInfo& rci) {
  (void)rci;
  // Pops the one group pushed by SetupLineStyle. The two calls have to be paired, and whatever was
  // pushed in between must be popped first.
  GL.glPopAttrib();
}

// --- noded lines ---

TGLNodedLines::TGLNodedLines(platform::TComponent* AOwner)
    : TGLLineBase(AOwner),
      FNodeColor(std::make_unique<TGLColor>(this, TColorVector{0, 0, 1, 1},
                                            platform::TNotifyEvent(this, &TGLNodedLines::OnNodeColorChanged))),
      FNodes(std::make_unique<TGLLinesNodes>(this)) {}

TGLNodedLines::~TGLNodedLines() {
  // Nodes first: their colours must not outlive the line.
  FNodes.reset();
}

void TGLNodedLines::Assign(const platform::TPersistent* Source) {
  // The setters' notices wait for the copy to end: the handler they reach may free the object.
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLNodedLines*>(Source)) {
    SetNodes(src->FNodes.get());
    FNodesAspect = src->FNodesAspect;
    FNodeColor->Assign(src->FNodeColor.get());
    FNodeSize = src->FNodeSize;
  }
  TGLLineBase::Assign(Source);
  hold.Release();
}

// Finds the largest distance from the origin on each axis, not half the width of the node cloud:
// nodes at (1, -4, 0) and (-3, 2, 0) give (3, 4, 0). The node positions alone count, and an empty
// line gives zeros.
TVector4f TGLNodedLines::HalfExtents() {
  TVector4f r{0, 0, 0, 0};
  for (int32_t i = 0; i < FNodes->Count(); ++i) {
    const TVector4f v = FNodes->Items(i)->AsVector();
    for (int k = 0; k < 4; ++k) r[k] = std::max(r[k], std::fabs(v[k]));
  }
  return r;
}

void TGLNodedLines::SetNodes(const TGLLinesNodes* Value) {
  FNodes->Assign(Value);
  StructureChanged();
}

void TGLNodedLines::SetNodesAspect(TLineNodesAspect Value) {
  if (Value == FNodesAspect) return;
  FNodesAspect = Value;
  StructureChanged();
}

void TGLNodedLines::SetNodeColor(const TGLColor* Value) {
  FNodeColor->Assign(Value);
  StructureChanged();
}

void TGLNodedLines::OnNodeColorChanged(platform::TObject* Sender) {
  (void)Sender;
  // The node colour is constructed before the node list, so a notice could arrive while there are
  // no nodes yet.
  if (!FNodes) return;
  const TVector4f now = FNodeColor->Color();
  FNodes->BeginUpdate();
  for (int32_t i = 0; i < FNodes->Count(); ++i) {
    auto* node = static_cast<TGLLinesNode*>(FNodes->Items(i));
    // A node that still has the old colour bit for bit is taken to follow the line and gets the
    // new one. When blue changes to red, blue nodes turn red and a green node stays green. A node
    // set by hand to exactly the old colour follows as well.
    if (Vec4SameBits(node->Color()->Color(), FOldNodeColor)) node->Color()->Assign(FNodeColor.get());
  }
  FNodes->EndUpdate();
  // Updated after the loop, which needs the previous colour for its comparison; the next change
  // then compares with this one.
  FOldNodeColor = now;
}

void TGLNodedLines::SetNodeSize(float Value) {
  // Zero and negative sizes become 1, so a size of -3 draws like the default.
  FNodeSize = Value <= 0 ? 1 : Value;
  StructureChanged();
}

void TGLNodedLines::AddNode(float X, float Y, float Z) { FNodes->AddNode(X, Y, Z); }

// Moves the origin to the node and draws the marker there, so the shape functions need no
// position. FNodeSize is the full size: the axes get half of it as their length, the wire cube
// takes it as its edge, and the dodecahedron is scaled by it. The axes do not use Color.
void TGLNodedLines::DrawNode(TRenderContextInfo& rci, const TColorVector& Color, float X, float Y, float Z) {
  GL.glPushMatrix();
  GL.glTranslatef(X, Y, Z);
  switch (FNodesAspect) {
    case lnaAxes: engine3d::DrawAxes(rci, 0xCCCC, FNodeSize / 2); break;
    case lnaCube: DrawWireCube(rci, false, Color, FNodeSize); break;
    case lnaDodecahedron:
      if (rci.stateCache)
        rci.stateCache->SetMaterialColors(GL_FRONT, TVector4f{0, 0, 0, 1}, TVector4f{0.2f, 0.2f, 0.2f, 1}, Color,
                                          TVector4f{0, 0, 0, 1}, 0);
      // The solid is modelled at size 1, so the extra matrix is needed for other sizes only.
      if (FNodeSize != 1) {
        GL.glPushMatrix();
        GL.glScalef(FNodeSize, FNodeSize, FNodeSize);
        DrawDodecahedron();
        GL.glPopMatrix();
      } else {
        DrawDodecahedron();
      }
      break;
    default:
      GL.glPopMatrix();
      PLATFORM_ASSERT(false);
  }
  GL.glPopMatrix();
}

// --- lines ---

TGLLines::TGLLines(platform::TComponent* AOwner)
    : TGLNodedLines(AOwner), FNURBSKnots(std::make_unique<TSingleList>()) {}

TGLLines::~TGLLines() = default;

void TGLLines::Assign(const platform::TPersistent* Source) {
  // The setters' notices wait for the copy to end: the handler they reach may free the object.
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLLines*>(Source)) {
    SetDivision(src->FDivision);
    SetSplineMode(src->FSplineMode);
    SetOptions(src->FOptions);
  }
  TGLNodedLines::Assign(Source);
  hold.Release();
}

void TGLLines::SetDivision(int32_t Value) {
  if (Value == FDivision) return;
  // Limits the value to the range from 1 to cMaxObjectDivisions, so 0 is kept as 1 and the
  // divisions by it while drawing have a non-zero divisor.
  FDivision = std::clamp(Value, 1, cMaxObjectDivisions);
  StructureChanged();
}

void TGLLines::SetSplineMode(TLineSplineMode Value) {
  if (Value == FSplineMode) return;
  FSplineMode = Value;
  StructureChanged();
}

void TGLLines::SetOptions(TLinesOptions Value) {
  FOptions = Value;
  StructureChanged();
}

void TGLLines::SetNURBSOrder(int32_t Value) {
  if (Value == FNURBSOrder) return;
  // Stored as given; BuildGeometry draws no NURBS curve unless the order is above zero.
  FNURBSOrder = Value;
  StructureChanged();
}

void TGLLines::SetNURBSTolerance(float Value) {
  if (Value == FNURBSTolerance) return;
  FNURBSTolerance = Value;
  StructureChanged();
}

namespace {
// Blends the four components linearly: T = 0 gives A, and T = 0.25 between 0 and 1 gives 0.25.
TColorVector LerpColor(const TColorVector& A, const TColorVector& B, float T) {
  return TColorVector{A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T, A.Z + (B.Z - A.Z) * T, A.W + (B.W - A.W) * T};
}

// The highest order of curve the driver evaluates, as the last draw found it; OpenGL
// promises at least 8, which is what a count made before any draw assumes.
int32_t gBezierPieceOrder = 8;

int32_t BezierPieceOrder() {
  // The query needs a current OpenGL context, which is why it belongs to drawing while
  // GeneratedVertexCount uses the remembered value. If the query writes nothing, order stays 0 and
  // the result is 8.
  GLint order = 0;
  GL.glGetIntegerv(GL_MAX_EVAL_ORDER, &order);
  gBezierPieceOrder = std::max<int32_t>(order, 8);
  return gBezierPieceOrder;
}

// Rounds (Nodes - 1) / (Order - 1) up, since neighbouring pieces share a node. With 20 nodes and
// order 8 that is 25 / 7 = 3 pieces, starting at nodes 0, 7 and 14 and holding 8, 8 and 6 nodes.
// Order must be above 1.
int64_t BezierPieces(int32_t Nodes, int32_t Order) { return (int64_t{Nodes} - 1 + Order - 2) / (Order - 1); }
}  // namespace

// Counts the curve vertices from FDivision as set, not from the scaled value used for drawing.
// Five nodes with division 10 give 41 for a cubic spline; 20 nodes at order 8 give 3 * 11 = 33 for
// a Bezier curve. The 64-bit products leave room for large node counts.
int64_t TGLLines::GeneratedVertexCount() const {
  const int32_t n = Nodes()->Count();
  if (n < 2 || FDivision <= 1) return 0;
  if (FSplineMode == lsmCubicSpline) return int64_t{FDivision} * (n - 1) + 1;
  if (FSplineMode == lsmBezierSpline) return BezierPieces(n, gBezierPieceOrder) * (int64_t{FDivision} + 1);
  return 0;  // the nodes alone, or a curve the NURBS renderer samples by its tolerance
}

void TGLLines::BuildGeometry(TRenderContextInfo& rci) {
  TGLLinesNodes& nodes = *Nodes();
  const int32_t n = nodes.Count();
  // One node makes no line; its marker is not drawn either.
  if (n < 2) return;
  // Fewer segments between the nodes when the scene's objects ask for more than its budget.
  const int32_t division = ScaledDivisions(FDivision, DetailScale(), 10);
  // The cast holds because the factory of TGLLinesNodes makes line nodes and nothing else.
  auto node = [&](int32_t i) { return static_cast<TGLLinesNode*>(nodes.Items(i)); };
  const bool nodeColors = FOptions.Contains(loUseNodeColorForLines);

  SetupLineStyle(rci);
  // Comes after the push in SetupLineStyle, so RestoreLineStyle undoes it too.
  if (rci.depthTestOn) GL.glEnable(GL_DEPTH_TEST);
  std::vector<TVector3f> positions;
  std::vector<TVector4f> colors;
  if (FSplineMode == lsmBezierSpline || FSplineMode == lsmNURBSCurve) {
    for (int32_t i = 0; i < n; ++i) {
      // OpenGL and GLU read control points from consecutive floats, so the positions and colours
      // are gathered from the separate node objects into arrays first.
      positions.push_back(Vec3Make(node(i)->X(), node(i)->Y(), node(i)->Z()));
      colors.push_back(node(i)->Color()->Color());
    }
  }
  if (FSplineMode == lsmBezierSpline) {
    GL.glPushAttrib(GL_EVAL_BIT);
    GL.glEnable(GL_MAP1_VERTEX_3);
    // With the colour map enabled, a Bezier curve blends the node colours along its length whether
    // or not loUseNodeColorForLines is set.
    GL.glEnable(GL_MAP1_COLOR_4);
  }
  if (FSplineMode == lsmBezierSpline && division > 1) {
    // The driver evaluates curves up to an order of its own: more nodes than that are drawn
    // as consecutive curves of that order at most, each from the node where the last ended.
    const int32_t order = BezierPieceOrder();
    // Steps by order - 1, so that the last node of one piece is the first of the next and the line
    // has no gap. Stopping before n - 1 avoids a final piece made of a single node.
    for (int32_t first = 0; first < n - 1; first += order - 1) {
      const int32_t count = std::min(order, n - first);
      GL.glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, count, &positions[static_cast<size_t>(first)].X);
      GL.glMap1f(GL_MAP1_COLOR_4, 0, 1, 4, count, &colors[static_cast<size_t>(first)].X);
      GL.glBegin(GL_LINE_STRIP);
      // Both ends are included: division 10 evaluates 11 points, from exactly 0 to exactly 1.
      for (int32_t d = 0; d <= division; ++d) GL.glEvalCoord1f(static_cast<float>(d) / division);
      GL.glEnd();
    }
  } else if (!(FSplineMode == lsmNURBSCurve && FDivision >= 2)) {
    // Bezier and NURBS modes also come here when the division is 1, and are then drawn as a plain
    // strip through the nodes. In segment mode the nodes are taken in pairs, and OpenGL ignores an
    // odd last one.
    GL.glBegin(FSplineMode == lsmSegments ? GL_LINES : FSplineMode == lsmLoop ? GL_LINE_LOOP : GL_LINE_STRIP);
    if (division > 1 && FSplineMode == lsmCubicSpline) {
      const std::unique_ptr<TCubicSpline> spline = nodes.CreateNewCubicSpline();
      // Three nodes with division 10 give 21 vertices, d from 0 to 20.
      for (int32_t d = 0; d <= division * (n - 1); ++d) {
        if (nodeColors) {
          // The quotient selects the node gap and the remainder the place in it: with division 10,
          // d = 13 lies 0.3 of the way from node 1 to node 2. The last d gives k = n - 1, where
          // there is no next node to blend with, so the last node's colour is taken as it is.
          const int32_t k = d / division;
          const TColorVector c =
              k < n - 1 ? LerpColor(node(k)->Color()->Color(), node(k + 1)->Color()->Color(),
                                    static_cast<float>(d % division) / division)
                        : node(n - 1)->Color()->Color();
          GL.glColor4fv(&c.X);
        }
        float x, y, z;
        // The spline parameter advances by 1 from one node to the next, in step with the colour
        // blend above.
        spline->SplineXYZ(static_cast<float>(d) / division, x, y, z);
        GL.glVertex3f(x, y, z);
      }
    } else {
      for (int32_t i = 0; i < n; ++i) {
        if (nodeColors) GL.glColor4fv(node(i)->Color()->ColorAddress());
        GL.glVertex3f(node(i)->X(), node(i)->Y(), node(i)->Z());
      }
    }
    GL.glEnd();
  }
  // The curve reads knot count minus order control points: never more than the nodes.
  if (FSplineMode == lsmNURBSCurve && FDivision >= 2 && FNURBSOrder > 0 && FNURBSKnots->Count() > 0 &&
      FNURBSKnots->Count() - FNURBSOrder <= n) {
    GLUnurbs* nurbs = gluNewNurbsRenderer();
    // GLU returns null when it lacks the memory for a renderer; the curve is then left out and
    // drawing goes on.
    if (nurbs) {
      gluNurbsProperty(nurbs, GLU_SAMPLING_TOLERANCE, FNURBSTolerance);
      gluNurbsProperty(nurbs, GLU_DISPLAY_MODE, GLU_FILL);
      gluBeginCurve(nurbs);
      // The stride of 3 floats matches the packed positions gathered earlier, which are filled in
      // this mode too.
      gluNurbsCurve(nurbs, FNURBSKnots->Count(), FNURBSKnots->List(), 3, &positions[0].X, FNURBSOrder,
                    GL_MAP1_VERTEX_3);
      gluEndCurve(nurbs);
      gluDeleteNurbsRenderer(nurbs);
    }
  }
  // The evaluator group was pushed after the line style, so it has to be popped before it.
  if (FSplineMode == lsmBezierSpline) GL.glPopAttrib();
  RestoreLineStyle(rci);

  if (NodesAspect() != lnaInvisible) {
    // The markers are drawn after the line style is restored, so its stipple pattern and width do
    // not carry over to them.
    GL.glPushAttrib(GL_ENABLE_BIT);
    if (!rci.skipBlending) {
      GL.glEnable(GL_BLEND);
      GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    GL.glDisable(GL_TEXTURE_2D);
    // The cube map target exists only where the extension does; elsewhere this call would raise an
    // OpenGL error.
    if (GLFlags.ARB_texture_cube_map) GL.glDisable(GL_TEXTURE_CUBE_MAP);
    // Markers use each node's own colour, whatever loUseNodeColorForLines says about the line.
    for (int32_t i = 0; i < n; ++i) DrawNode(rci, node(i)->Color()->Color(), node(i)->X(), node(i)->Y(), node(i)->Z());
    GL.glPopAttrib();
  }
}

}  // namespace engine3d
