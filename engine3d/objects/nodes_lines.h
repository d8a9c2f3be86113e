// Nodes (edited 3D points that notify their owner and make a cubic spline) and the line
// objects drawn through them: polyline, cubic spline, Bezier curve, NURBS curve, separate
// segments or a closed loop, with optional node markers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/color.h"
#include "engine3d/base/spline.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/material/custom_scene_objects.h"
#include "platform/rtl/filer.h"

namespace engine3d {

class TGLNodes;

class TGLNode : public platform::TPersistent {
  PLATFORM_CLASS(TGLNode, platform::TPersistent)
public:
  explicit TGLNode(TGLNodes* ACollection);

  void Assign(const platform::TPersistent* Source) override;
  TGLNodes* Collection() const { return FCollection; }
  float X() const { return FCoords[0]; }
  float Y() const { return FCoords[1]; }
  float Z() const { return FCoords[2]; }
  float W() const { return FCoords[3]; }
  void SetX(float V) { SetCoordinate(0, V); }
  void SetY(float V) { SetCoordinate(1, V); }
  void SetZ(float V) { SetCoordinate(2, V); }
  void SetW(float V) { FCoords[3] = V; }
  // Index 0, 1 or 2 (X, Y, Z); any other is an assertion.
  void SetCoordinate(int Index, float Value);
  bool IsCoordinateStored(int Index) const;
  TVector4f AsVector() const { return Vec4Of(); }
  // "x; y; z" with four decimals in the user's number format.
  std::string GetDisplayName() const;

private:
  TVector4f Vec4Of() const { return TVector4f{FCoords[0], FCoords[1], FCoords[2], FCoords[3]}; }
  TGLNodes* FCollection;
  float FCoords[4] = {0, 0, 0, 0};
};

using TGLNodeFactory = std::unique_ptr<TGLNode> (*)(TGLNodes* Collection);

// An owned list of nodes; edits tell an update-able owner. Forms stream it as a collection.
class TGLNodes : public platform::TPersistent, public platform::ICollectionItems {
  PLATFORM_CLASS(TGLNodes, platform::TPersistent)
public:
  // A null factory makes plain TGLNode items.
  explicit TGLNodes(platform::TPersistent* AOwner, TGLNodeFactory ItemFactory = nullptr);
  ~TGLNodes() override;

  platform::TPersistent* Owner() const { return FOwner; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Items and Delete raise EListError "List index out of bounds (<i>)" for a bad index.
  TGLNode* Items(int32_t Index) const { return FItems[CheckedIndex(Index)].get(); }
  TGLNode* Add();
  // A node at the given position.
  TGLNode* AddNode(float X, float Y, float Z);
  void Delete(int32_t Index);
  void Clear();
  void Assign(const platform::TPersistent* Source) override;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }
  virtual void NotifyChange();
  void Update(TGLNode* Item);

  // A spline through X, Y and Z of the nodes (at least two).
  std::unique_ptr<TCubicSpline> CreateNewCubicSpline() const;

  int32_t CollectionCount() const override { return Count(); }
  platform::TPersistent* CollectionItem(int32_t Index) const override { return Items(Index); }
  platform::TPersistent* CollectionAdd() override { return Add(); }
  void CollectionClear() override { Clear(); }

protected:
  platform::TPersistent* GetOwner() const override { return FOwner; }

private:
  size_t CheckedIndex(int32_t Index) const;

  platform::TPersistent* FOwner;
  TGLNodeFactory FFactory;
  std::vector<std::unique_ptr<TGLNode>> FItems;
  int32_t FUpdateCount = 0;
};

class TGLLines;

// A line node with its own colour, started from the line's node colour.
class TGLLinesNode : public TGLNode {
  PLATFORM_CLASS(TGLLinesNode, TGLNode)
public:
  explicit TGLLinesNode(TGLNodes* ACollection);
  ~TGLLinesNode() override;

  void Assign(const platform::TPersistent* Source) override;
  TGLColor* Color() const { return FColor.get(); }
  void SetColor(const TGLColor* Value) { FColor->Assign(Value); }

private:
  void OnColorChange(platform::TObject* Sender);
  std::unique_ptr<TGLColor> FColor;
};

class TGLLinesNodes : public TGLNodes {
  PLATFORM_CLASS(TGLLinesNodes, TGLNodes)
public:
  explicit TGLLinesNodes(platform::TComponent* AOwner);
  // The owning scene object rebuilds its geometry.
  void NotifyChange() override;
};

class TGLLineBase : public TGLImmaterialSceneObject {
  PLATFORM_CLASS(TGLLineBase, TGLImmaterialSceneObject)
public:
  explicit TGLLineBase(platform::TComponent* AOwner);
  ~TGLLineBase() override;

  void Assign(const platform::TPersistent* Source) override;
  void NotifyChange(platform::TObject* Sender) override;

  TGLColor* LineColor() const { return FLineColor.get(); }
  void SetLineColor(const TGLColor* Value);
  uint16_t LinePattern() const { return FLinePattern; }
  void SetLinePattern(uint16_t Value);
  float LineWidth() const { return FLineWidth; }
  void SetLineWidth(float Value);
  bool AntiAliased() const { return FAntiAliased; }
  void SetAntiAliased(bool Value);

protected:
  void SetupLineStyle(TRenderContextInfo& rci);
  void RestoreLineStyle(TRenderContextInfo& rci);

private:
  std::unique_ptr<TGLColor> FLineColor;
  uint16_t FLinePattern = 0xFFFF;
  float FLineWidth = 1;
  bool FAntiAliased = false;
};

enum class TLineNodesAspect : uint8_t { lnaInvisible, lnaAxes, lnaCube, lnaDodecahedron };
using enum TLineNodesAspect;

class TGLNodedLines : public TGLLineBase {
  PLATFORM_CLASS(TGLNodedLines, TGLLineBase)
public:
  explicit TGLNodedLines(platform::TComponent* AOwner);
  ~TGLNodedLines() override;

  void Assign(const platform::TPersistent* Source) override;
  TVector4f HalfExtents() override;

  TGLLinesNodes* Nodes() const { return FNodes.get(); }
  void SetNodes(const TGLLinesNodes* Value);
  TLineNodesAspect NodesAspect() const { return FNodesAspect; }
  void SetNodesAspect(TLineNodesAspect Value);
  TGLColor* NodeColor() const { return FNodeColor.get(); }
  void SetNodeColor(const TGLColor* Value);
  float NodeSize() const { return FNodeSize; }
  void SetNodeSize(float Value);

  void AddNode(float X, float Y, float Z);

protected:
  void DrawNode(TRenderContextInfo& rci, const TColorVector& Color, float X, float Y, float Z);

private:
  void OnNodeColorChanged(platform::TObject* Sender);
  std::unique_ptr<TGLColor> FNodeColor;  // before the nodes: new nodes read it
  std::unique_ptr<TGLLinesNodes> FNodes;
  TLineNodesAspect FNodesAspect = lnaAxes;
  TVector4f FOldNodeColor{0, 0, 1, 1};
  float FNodeSize = 1;
};

enum class TLineSplineMode : uint8_t { lsmLines, lsmCubicSpline, lsmBezierSpline, lsmNURBSCurve, lsmSegments, lsmLoop };
using enum TLineSplineMode;
enum class TLinesOption : uint8_t { loUseNodeColorForLines };
using enum TLinesOption;
using TLinesOptions = platform::TSet<TLinesOption>;

class TGLLines : public TGLNodedLines {
  PLATFORM_CLASS(TGLLines, TGLNodedLines)
public:
  explicit TGLLines(platform::TComponent* AOwner);
  ~TGLLines() override;

  void Assign(const platform::TPersistent* Source) override;
  int64_t GeneratedVertexCount() const override;
  void BuildGeometry(TRenderContextInfo& rci) override;

  int32_t Division() const { return FDivision; }
  void SetDivision(int32_t Value);
  TLineSplineMode SplineMode() const { return FSplineMode; }
  void SetSplineMode(TLineSplineMode Value);
  TLinesOptions Options() const { return FOptions; }
  void SetOptions(TLinesOptions Value);

  // The NURBS curve's order, knots and sampling tolerance (not published).
  int32_t NURBSOrder() const { return FNURBSOrder; }
  void SetNURBSOrder(int32_t Value);
  float NURBSTolerance() const { return FNURBSTolerance; }
  void SetNURBSTolerance(float Value);
  TSingleList* NURBSKnots() const { return FNURBSKnots.get(); }

private:
  int32_t FDivision = 10;
  TLineSplineMode FSplineMode = lsmLines;
  TLinesOptions FOptions;
  int32_t FNURBSOrder = 0;
  float FNURBSTolerance = 50;
  std::unique_ptr<TSingleList> FNURBSKnots;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TLineNodesAspect, "lnaInvisible", "lnaAxes", "lnaCube", "lnaDodecahedron")
PLATFORM_ENUM_INFO(engine3d::TLineSplineMode, "lsmLines", "lsmCubicSpline", "lsmBezierSpline", "lsmNURBSCurve",
                   "lsmSegments", "lsmLoop")
PLATFORM_ENUM_INFO(engine3d::TLinesOption, "loUseNodeColorForLines")
