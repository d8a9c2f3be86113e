// TVoradIrVect: a TVoradIrView that keeps a list of vector objects above its image. Objects
// are TIEVObjectRec records named by handles (record indexes); NewObjectTemplate (handle -1)
// holds what every new object starts from. Images of bitmap objects live in a table of shared,
// use-counted bitmaps. The object table, the shared bitmaps and the selection are in
// ie_voradir_vect.cpp; the IEV stream in ie_vect_iev.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/ie_progress_guard.h"
#include "imaging/display/vector/ie_vect_types.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/graphics/picture.h"
#include "platform/gui/gui_types.h"
#include "platform/rtl/events.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEEdit;
class TIETextControl;

// Object events.
using TIEVObjectMoveResizeEvent =
    platform::TEvent<void(platform::TObject* Sender, int32_t hobj, int32_t Grip, int32_t& OffsetX, int32_t& OffsetY)>;
using TIEVObjectClickEvent = platform::TEvent<void(platform::TObject* Sender, int32_t hobj)>;
using TIEVNewObject = TIEVObjectClickEvent;
using TIEUserSelectObject = TIEVObjectClickEvent;
// Measurement events: the handler may rewrite the text that is drawn.
using TIEVMeasureHintEvent = platform::TEvent<void(platform::TObject* Sender, std::string& Text, double Value)>;
using TIEOnPresentMeasure =
    platform::TEvent<void(platform::TObject* Sender, std::string& Text, double Value, TIEVValType ValType)>;
using TIEVDragLenEndEvent = platform::TEvent<void(platform::TObject* Sender, double Value)>;
class TIECanvas;

// drawing objects: (sender, hobj, destination, destination rectangle, drawing alpha, handled)
using TIEDrawObjectEvent =
    platform::TEvent<void(platform::TObject*, int32_t, platform::TBitmap*, const platform::TRect&, bool, bool&)>;

// Picking, grips and geometric edits
class TIECanvas;
// The box of an angle: a rectangle centred on the vertex (Points[1]) that holds both arms' ends.
platform::TRect IEVAngleBounds(const platform::TPoint (&Points)[3]);

// The text shown after a measured value in Unit ("pixels" for an unknown unit).
const char* IEUnitText(TIEUnits Unit);

struct TIEVSharedBitmap {
  std::unique_ptr<TIEBitmap> Bitmap;  // none: a free entry
  int32_t UseCount = 0;
};

class TVoradIrVect : public TVoradIrView {
  PLATFORM_CLASS(TVoradIrVect, TVoradIrView)
public:
  explicit TVoradIrVect(platform::TComponent* AOwner);
  ~TVoradIrVect() override;

  // --- object table ------------------------------------------------------------------
  // -1 the template, -2 the last record, else the record at that index; nil for -3/-4 and for
  // a handle past the table (a stale one after RemoveAllObjects). A pointer is valid until the
  // next append.
  TIEVObjectRec* GetObjRecord(int32_t hobj);
  int32_t ObjectsCount() const { return int32_t(FObjectList.size()); }
  int32_t RecordCount() const { return int32_t(FObjectRecords.size()); }
  // Handles of the objects in drawing order (the last on top).
  const std::vector<int32_t>& ObjectList() const { return FObjectList; }
  // Appends a copy of Source (owned parts copied by kind, user block not) and returns its handle;
  // a record of kind 0 (no object) is not appended and gives -4.
  int32_t AppendObject(const TIEVObjectRec& Source);
  void FreeObjectParts(TIEVObjectRec& Rec);
  void FreeObjTextParts(TIEVObjectRec& Rec);
  void FreeObjectList();
  void RemoveAllObjects();
  // A reference to a record stays good across a user event (a draw or mouse event, a user
  // object's code) while the handler neither grew the table past its room nor removed the
  // records. WatchRecord before the event, RecordHeld after it; a record outside the table
  // (the template, a caller's own) is always held.
  struct TRecordWatch {
    uint64_t Epoch = 0;
    const TIEVObjectRec* Records = nullptr;  // nil: a record outside the table
  };
  TRecordWatch WatchRecord(const TIEVObjectRec& Rec) const;
  // Counts the times the records were removed (RemoveAllObjects, a stream that failed to
  // load): a handle kept across a user event still names its object while this is unchanged.
  uint64_t ObjectTableRemovals() const { return FObjectTableRemovals; }
  // An object kept across user code (an event, a paint, an Update, a user object's own code):
  // Record() looks it up again by its handle each time, which names it while the records
  // were not removed; nil once they were (or for a handle that names no object). Appending
  // moves the records, so the record is asked for again after every such call.
  class TObjectHold {
  public:
    TObjectHold(TVoradIrVect& View, int32_t Handle)
        : FView(View), FHandle(Handle), FRemovals(View.FObjectTableRemovals) {}
    TIEVObjectRec* Record() const {
      return FRemovals == FView.FObjectTableRemovals && FHandle >= 0 ? FView.GetObjRecord(FHandle) : nullptr;
    }
    int32_t Handle() const { return FHandle; }

  private:
    TVoradIrVect& FView;
    int32_t FHandle;
    uint64_t FRemovals;
  };
  // Held around every call into a user object: one whose objects are removed meanwhile (by
  // its own code, say) is freed only when the outermost call has returned.
  class TUserObjectCall {
  public:
    explicit TUserObjectCall(TVoradIrVect& V) : FView(V) { ++FView.FUserObjectCalls; }
    ~TUserObjectCall();
    TUserObjectCall(const TUserObjectCall&) = delete;
    TUserObjectCall& operator=(const TUserObjectCall&) = delete;

  private:
    TVoradIrVect& FView;
  };
  bool RecordHeld(const TRecordWatch& Watch) const {
    return !Watch.Records || (Watch.Epoch == FObjectTableEpoch && Watch.Records == FObjectRecords.data());
  }
  void AddPolylinePoint(int32_t hobj, int32_t X, int32_t Y);
  void SetObjUserBlock(int32_t hobj, void* Block);
  void SetObjUserBlockSize(int32_t hobj, int32_t Size);
  void SetObjFont(int32_t hobj, const platform::TFont* Font);
  platform::TFontStyles GetObjFontStyles(int32_t hobj);

  // --- selection -----------------------------------------------------------------------
  void AddToSelection(int32_t hobj);
  void SelectObject(int32_t hobj);
  bool IsObjectSelected(int32_t hobj) const;
  void DeselectObject(int32_t hobj);
  void DeselectAll();
  void DeselectAllAndUpdate();
  const std::vector<int32_t>& SelectedObjects() const { return FSelectedObjects; }

  // --- shared bitmaps -------------------------------------------------------------------
  int32_t AllocSharedBitmapSlot();
  void ReleaseSharedBitmap(int32_t Index);
  // Gives the object a copy of Bitmap (shared with an equal stored image when ShareBitmaps
  // is on); nil takes its image away. The caller keeps Bitmap.
  void SetObjBitmap(int32_t hobj, TIEBitmap* Bitmap);
  void SetObjBitmapIndex(int32_t hobj, int32_t Index);
  // nil for a negative or unknown index or a free entry.
  TIEBitmap* GetSharedBitmap(int32_t Index) const;
  int32_t SharedBitmapUseCount(int32_t Index) const;
  int32_t SharedBitmapsCount() const { return int32_t(FSharedBitmaps.size()); }
  // From the last entry down, the first whose image equals Bitmap; -1 for none.
  int32_t FindSharedBitmap(TIEBitmap* Bitmap) const;
  // Drops the free entries and renumbers the objects' and the template's indexes.
  void CompactSharedBitmaps();
  // Gives the object a 24-bit bitmap of that size showing the platform's stock icon IconId
  // (platform/graphics/stock_icons.h); an id that names none leaves the bitmap as made.
  void SetObjBitmapFromIcon(int32_t hobj, int32_t IconId, int32_t Width, int32_t Height);

  // --- IEV stream (ie_vect_iev.cpp) ---------------------------------------------------------
  // The block is made whole before the caller's stream is touched: False (or the raise of an
  // image writer) leaves that stream as it was.
  bool SaveToStreamIEV(platform::TStream& Stream) override;
  // False for a wrong signature or version and for a damaged block: the objects, the
  // selection, the shared bitmaps and the measurement scale stay as they were. A stream that
  // cannot seek (a pipe) is read through a forward view and left at the block's end. A stream of
  // the control's own state (TIEOwnStateStream) is not held to the load budget.
  bool LoadFromStreamIEV(platform::TStream& Stream) override;
  bool LoadObjectsFile(platform::TStream& Stream) override;
  // An empty name: False without touching anything. Raises the file error of a missing file.
  bool LoadFromFileIEV(const std::string& FileName);
  // One object (hobj >= 0) or every object in drawing order (-3, -4).
  void WriteObjectRecords(platform::TStream& Stream, int32_t hobj);
  // False when an object lies where the objects reader refuses it (beyond any image).
  bool ObjectsStorable();
  // Reads one record and appends its object; a nesting record appends its nested records and
  // gives -4. Without KeepBitmapIndexes bitmap objects lose their image.
  int32_t ReadObjectRecord(platform::TStream& Stream, char Version, bool KeepBitmapIndexes);

  // --- overrides and interaction state -----------------------------------------------------
  void Update() override;
  void DoViewChange(int32_t Change) override;
  void SetDpiX(int32_t Value) override;
  void SetDpiY(int32_t Value) override;
  // The view's rules, then a view mode ends the object modes.
  void SetMouseInteract(uint16_t Value) override;
  void CancelInteraction();
  // True for every vector control, with or without objects: the processing component records
  // and restores object undo steps only through such a control.
  bool HasObjects() const override { return true; }

  // --- object undo (ie_vect_undo.cpp) ----------------------------------------------------------
  // Records a snapshot when ObjAutoUndo is on: in the control's own list or, in ieumShared
  // mode, as an ieuObject step of the processing component.
  void SaveObjUndo();
  void SaveObjUndoSeparated();
  // Takes the stream; drops the oldest snapshots while the list holds ObjUndoLimit or more.
  void PushObjUndo(std::unique_ptr<platform::TMemoryStream> Stream);
  void DropLastObjUndo();
  void ClearObjUndo();
  int32_t ObjUndoCount() const { return int32_t(FObjUndoList.size()); }
  // The snapshot at Index (0 the oldest), nil outside the list.
  const platform::TMemoryStream* ObjUndoAt(int32_t Index) const;
  // Reads the newest snapshot back into the control and removes it; False when there is none
  // or it cannot be read. A snapshot that was not read (a handler raised as an open edit
  // ended, or it is damaged) stays on the list; ObjAutoUndo is off while it is read, and back
  // however the restore ends.
  bool RestoreObjUndo();
  TIEVUndoMode ObjUndoMode = ieumSeparated;
  bool LastUndoAutomatic = false;
  bool GestureChanged = false;

  // --- combined layers-and-objects file (ie_vect_all_file.cpp) ---------------------------------
  // The stream must be new (position 0): an offset int32, the layers block, the IEV block.
  bool SaveToStreamALL(platform::TStream& Stream, int32_t ImageFormat) override;
  bool LoadFromStreamALL(platform::TStream& Stream) override;
  // An empty name: False without touching anything. Raises the file error of a missing file.
  bool LoadFromFileALL(const std::string& FileName);

  // --- object events, copying and queries (ie_vect_events.cpp) ---------------------------------
  virtual void DoVectorialChanged();
  virtual void DoObjectMoveResize(int32_t hobj, int32_t Grip, int32_t& OffsetX, int32_t& OffsetY);
  virtual void DoObjectClick(int32_t hobj);
  virtual void DoObjectDblClick(int32_t hobj);
  virtual void DoObjectOver(int32_t hobj);
  virtual void DoBeforeVectorialChanged();
  virtual void DoNewObject(int32_t hobj);
  virtual void DoUserSelectObject(int32_t hobj);
  virtual void DoUserDeselectObject(int32_t hobj);
  // The view's assignment, then for a vector source its objects and measurement scale; nil
  // removes every object.
  void Assign(const platform::TPersistent* Source) override;
  void CopyObjectsTo(TVoradIrVect* Dest);
  int32_t CopyObjectTo(int32_t hobj, TVoradIrVect* Dest);
  // (0, 0) to one past the largest corner of any object, at most INT32_MAX.
  platform::TRect GetObjectsExtent();
  bool FitImageToObjects() override;
  // Merges the layers without the objects, which stay objects.
  bool FlattenLayers() override;
  static int32_t AnglePointCount(const platform::TPoint* Points);
  const platform::TPicture& ObjGripImage() const { return FObjGripImage; }
  void SetObjGripImage(const platform::TPicture* Value);
  bool BeforeChangeSent = false;
  TIEVObjectMoveResizeEvent OnObjectMoveResize;
  TIEVObjectClickEvent OnObjectClick, OnObjectDblClick, OnObjectOver;
  TIEVNewObject OnNewObject;
  TIEUserSelectObject OnUserSelectObject, OnUserDeselectObject;
  platform::TNotifyEvent OnBeforeVectorialChanged;

  // --- measurement (ie_vect_measure.cpp) ------------------------------------------------------
  // Units per bitmap pixel for Unit at the control's resolution and MeasureScale.
  void ComputeMeasureFactors(TIEUnits Unit, double& FactorX, double& FactorY);
  TIEUnits MUnit() const { return FMUnit; }
  void SetMUnit(TIEUnits Value);
  int32_t FloatDigits() const { return FFloatDigits; }
  void SetFloatDigits(int32_t Value);
  int32_t FloatPrecision() const { return FFloatPrecision; }
  void SetFloatPrecision(int32_t Value);
  void SetMeasureScale(double Value);
  // Length of the selection polygon and area of the selection, in MUnit.
  double MeasureSelectionLength();
  double MeasureSelectionArea();
  // A value as the hint shows it: FloatPrecision significant digits, FloatDigits decimals.
  std::string FormatMeasure(double Value) const;
  // IEV_UNSET for X or Y: where the hint was last shown.
  void ShowMeasureHint(int32_t X, int32_t Y);
  void EraseMeasureHint();
  void RefreshMeasureHint(int32_t X, int32_t Y);
  // After the view has painted: the saved pixels are stale; the hint comes back at the last
  // mouse position unless a delayed display is pending.
  void MeasureHintAfterPaint();
  int32_t MeasureHintX = 0, MeasureHintY = 0;
  std::unique_ptr<platform::TBitmap> MeasureHintBitmap;
  platform::TFont MeasureHintFont;
  platform::TBrush MeasureHintBrush;
  TIEVMeasureHintEvent OnMeasureHint;
  TIEOnPresentMeasure OnPresentMeasure;
  TIEVDragLenEndEvent OnDragLenEnd;
  // Mouse gesture state read here (kept by the mouse editing code).
  int32_t LastMouseX = 0, LastMouseY = 0;

  // --- drawing objects (ie_vect_draw*.cpp) ---------------------------------------------
  // Draws one object on Target: through the view (screen pixels, zoom) with UseView, in
  // bitmap pixels otherwise; every coordinate times Scale. AlphaBitmap is the work image
  // whose GUI bitmap Target is; DrawingAlpha: Target is its alpha channel. False when the
  // object is hidden or (CheckVisible) outside the displayed image, and when a handler of its
  // events moved or removed the records (Obj, one of them, is then not touched again).
  bool DrawObject(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool CheckVisible, bool UseView,
                  TIEBitmap* AlphaBitmap, int32_t Scale, bool DrawingAlpha);
  // Length -1: measured from the screen points. InvZoomX/Y are 1/zx and 1/zy.
  void DrawRuler(TIECanvas& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                 const platform::TLogFont& Font, TIEUnits Unit, uint8_t RulerType, double Length, TColor PenColor,
                 int32_t PenWidth, double InvZoomX, double InvZoomY, platform::TRect& Drawn);
  // Points in bitmap pixels (x = IEV_UNSET: not placed); InvZoomY sizes the font.
  void DrawAngle(TIECanvas& Canvas, const platform::TPoint* Points, const platform::TLogFont& Font, double InvZoomY,
                 bool UseView, int32_t Scale, TColor PenColor, int32_t PenWidth, platform::TRect& Drawn);
  void PolylineScale(const TIEVObjectRec& Obj, double& fx, double& fy) const;
  void NormalizePolyline(TIEVObjectRec& Obj);
  void SetObjAntialias(bool Value);
  void SetZoomObjectsWidth(bool Value);
  void SetBitmapResampleFilter(TResampleFilter Value);
  int32_t ObjectsMoving = 0;
  bool AngleReflex = false;
  bool RulerUpright = true;
  const TIEVObjectRec* MemoTextObject = nullptr;
  std::string MemoVisibleText;
  TIEDrawObjectEvent OnBeforeDrawObject;
  TIEDrawObjectEvent OnAfterDrawObject;

  // --- composition and drawing passes (ie_vect_compose*.cpp) -----------------------------
  // The object loop: all objects (-3), the last one (-2) or one handle, bitmap pixels without
  // the visibility test when OnImage. Image (or nil) is the image whose pixels Target holds or
  // stands for: the loop ends when user code it runs frees or reallocates it.
  void DrawObjects(TIEBitmap* Image, bool OnImage, int32_t Object, bool Antialias, platform::TBitmap* Target);
  // Objects (-3), the last one (-2) or one object burnt into Bitmap in bitmap pixels, any pixel
  // format kept.
  void DrawObjectsOnBitmap(TIEBitmap* Bitmap, bool Antialias, int32_t Object = IEV_ALL_OBJECTS);
  void DrawObjectsOnImage(bool Antialias) override;
  void DrawObjectsToBackBuffer(platform::TBitmap* Target);
  void PaintToBackBuffer(TIEBitmap* Dest, bool DrawDecorations, bool DrawBackground, const int32_t* ClipRect) override;
  void Paint() override;
  virtual void SetAlphaObjectDrawing(bool Value);
  bool AlphaObjectDrawing() const { return FAlphaObjectDrawing; }
  // The 50 ms poll of the held mouse button; public so that a test can drive it.
  void InteractionTimerTick(platform::TObject* Sender);
  platform::TTimer* InteractionTimer() const { return FInteractionTimer; }
  TIEBitmap* AlphaWorkBitmap() const { return FAlphaWorkBitmap.get(); }
  bool DrawingSuspended = false;
  int32_t HideObjects = 0;
  bool MouseHeldDrawing = false;
  bool FastDrawWhileDragging = true;
  int32_t DrawnCount = 0;

  TIEVObjectRec NewObjectTemplate;
  bool ShareBitmaps = true;
  uint32_t VectorMouseModes = 0;
  double MeasureScale = 1.0;
  double MeasureFactorX = 1.0, MeasureFactorY = 1.0;
  bool MeasureToCursor = true;
  double LastMeasure = 0;
  int32_t MaxPickDistance = -1;
  int32_t PickTolerance = 1;
  bool MeasureHintOn = false;
  uint8_t ObjGripShape = 1;
  int32_t ObjGripSize = 5;
  bool CenterGrip = false;
  bool PickBoxInterior = false;
  bool CenterNewObjects = false;
  bool AllowOutsideImage = true;
  bool RectangleSelect = true;
  bool EditNewText = true;
  uint8_t PolylineEndMode = 0;
  bool PointsOutsideImage = false;
  bool PickBitmapAlpha = true;
  uint8_t CreatingKind = 0;
  uint8_t ActiveGrip = 0;
  int32_t EditingObject = -1;
  int32_t RubberEndX = 0, RubberEndY = 0;
  bool ZoomObjectsWidth = true;
  TResampleFilter BitmapResampleFilter = rfNone;
  int32_t ObjUndoLimit = 1;
  bool ObjAutoUndo = false;
  bool ObjAntialias = true;
  bool SelectOnMouseDown = true;

  platform::TNotifyEvent OnSelectObject;
  platform::TNotifyEvent OnVectorialChanged;

  // --- picking, grips and geometric edits (ie_vect_pick.cpp, ie_vect_grips.cpp) ----------
  // Distances in bitmap pixels from a bitmap point; -1 for kinds that cannot be picked.
  double ObjectDistance(const TIEVObjectRec& Rec, int32_t X, int32_t Y);
  double BitmapObjectDistance(const TIEVObjectRec& Rec, int32_t X, int32_t Y);
  // The topmost nearest visible object at a bitmap point, or -3.
  int32_t FindObjectAt(int32_t X, int32_t Y, bool SelectableOnly, double& Distance);
  int32_t FindObjectAtScreen(int32_t X, int32_t Y, double& Distance);
  void DrawGrip(TIECanvas* Canvas, bool IsCenterGrip, int32_t X, int32_t Y);
  bool PointInGrip(int32_t GripX, int32_t GripY, int32_t X, int32_t Y) const;
  void DrawObjectGrips(platform::TCanvas* Canvas, const TIEVObjectRec& Rec);
  void DrawSelectionGrips(platform::TCanvas* Canvas);
  // The grip code under a client point (0 none) and the selected object it belongs to (-3 none).
  int32_t FindGripAt(int32_t X, int32_t Y, int32_t& Grip);
  void MoveObject(int32_t hobj, int32_t DX, int32_t DY);
  void ResizeObjectByGrip(int32_t hobj, int32_t Grip, bool KeepAspect, int32_t dX1, int32_t dY1, int32_t dX2,
                          int32_t dY2);
  // Index of the vertex (or of the segment's first vertex) of the one selected polyline under a
  // client point; -1 for none.
  int32_t FindPolylineVertex(int32_t X, int32_t Y);
  int32_t FindPolylineSegment(int32_t X, int32_t Y);
  void GetSelectionBounds(platform::TRect& Rect);
  void SelectAtPoint(platform::TShiftState Shift, int32_t X, int32_t Y, bool AtMouseDown);
  void SelectObjectsInRect(int32_t hobj, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  platform::TPen* ObjGripPen() const { return FObjGripPen.get(); }
  platform::TBrush* ObjGripBrush() const { return FObjGripBrush.get(); }
  bool PendingSelect = false;

  // --- creating and editing objects with the mouse (ie_vect_mouse.cpp) ----------------------
  virtual void DrawRubberLine(bool Erase);
  virtual void DrawRubberBox(bool Erase);
  virtual void DrawRubberEllipse(bool Erase);
  virtual void DrawRubberShape();
  virtual void DrawRubberPolyline();
  void OffsetDragPoints(int32_t DX, int32_t DY) override;
  // Forgets the polyline or angle being drawn, the dragged vertex and the hovered user object.
  void ForgetMouseGesture();
  platform::TPen* RubberPen() const { return FRubberPen.get(); }
  int32_t LastDragDX = 0, LastDragDY = 0;
  int32_t PolylineInProgress = -1;
  int32_t LastPolyPointX = 0, LastPolyPointY = 0;
  int32_t AngleInProgress = -1;
  int32_t DraggedVertex = -1;
  int32_t InsertAfterVertex = -1;
  bool SkipNextMove = false;
  int32_t HoveredObject = -1;

  // In-place text editing (ie_vect_text_edit.cpp)
  // Starts editing EditingObject: a text object in the one-line edit, a memo in the memo
  // editor, laid over the object. A non-editable object only clears EditingObject.
  void BeginTextEdit();
  // Positions and styles the editor of EditingObject after the view changed.
  virtual void PlaceTextEditor();
  // Writes the editor's content back into the object and hides the editor; EditingObject
  // stays (CancelInteraction and Escape clear it).
  void EndTextEdit();
  bool IsTextEditing() const { return EditingObject != -1; }
  TIEEdit* TextEditor() const { return FTextEdit; }
  TIETextControl* MemoEditor() const { return FMemoEdit; }
  platform::TNotifyEvent OnTextEditCursorMoved() const;
  void SetOnTextEditCursorMoved(const platform::TNotifyEvent& Value);
  platform::TNotifyEvent OnActivateTextEdit;
  platform::TNotifyEvent OnDeactivateTextEdit;
  platform::TKeyEvent OnTextKeyDown;

protected:
  void MouseDown(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(platform::TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X, int32_t Y) override;
  // In-place text editing (ie_vect_text_edit.cpp)
  void KeyDown(uint16_t& Key, platform::TShiftState Shift) override;
  void DefaultWndProc(platform::TMessage& Message) override;

private:
  // In-place text editing (ie_vect_text_edit.cpp)
  void CreateTextEditors();
  void TextEditChange(platform::TObject* Sender);
  void TextEditKeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
  void MemoEditKeyDown(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
  void ApplyEditCharset();
  TIEEdit* FTextEdit = nullptr;
  TIETextControl* FMemoEdit = nullptr;
  bool FTextEditActive = false;
  bool FTextEditDestroying = false;
  // The object the open edit was started on, whatever EditingObject names meanwhile, and its
  // kind (which editor is open); the object is there while the records were not removed.
  int32_t FTextEditObject = -1;
  TIEVObjKind FTextEditKind = ievkNONE;
  uint64_t FTextEditRemovals = 0;
  // The record of the object being edited, nil when it went (or changed kind).
  TIEVObjectRec* TextEditRecord();

private:
  // Picking, grips and mouse helpers.
  void CreateMouseEditingParts();
  bool GripCentres(const TIEVObjectRec& Rec, platform::TPoint (&Centres)[13], bool (&Has)[13]);
  void CreationMouseMove(platform::TShiftState Shift, int32_t X, int32_t Y);
  void GripMouseMove(platform::TShiftState Shift, int32_t X, int32_t Y);
  void VertexMouseMove(int32_t X, int32_t Y);
  void RectSelectMouseMove(platform::TShiftState Shift, int32_t X, int32_t Y);
  void FreeMouseMove(platform::TShiftState Shift, int32_t X, int32_t Y);
  void CreationMouseUp();
  void MouseUpNoCreation(platform::TShiftState Shift, int32_t X, int32_t Y, bool Click);
  int32_t ExactUserObjectAt(int32_t X, int32_t Y);
  uint8_t CreationKindOfModes() const;
  bool RepaintRubberArea(bool Erase);
  std::unique_ptr<platform::TPen> FObjGripPen;
  std::unique_ptr<platform::TBrush> FObjGripBrush;
  std::unique_ptr<platform::TPen> FRubberPen;
  bool FMouseHeld = false;
  // Object undo snapshots (IEV blocks), the newest last.
  std::vector<std::unique_ptr<platform::TMemoryStream>> FObjUndoList;
  platform::TPicture FObjGripImage;

  int32_t ReadObjectRecordAt(platform::TStream& Stream, char Version, bool KeepBitmapIndexes, int32_t Depth);
  void WriteObjectRecord(platform::TStream& Stream, int32_t Handle, const TIEVObjectRec& Rec);
  TIEVObjectRec CopyTemplateScalars() const;
  void InitMeasureHint();
  int32_t ResolveHandle(int32_t hobj) const;

  // Frees every record's parts and empties the table.
  void DropObjectRecords();
  // What reading an IEV block replaces, kept aside while the block is read: a block that
  // cannot be read puts it back, so the control is left as it was.
  struct TObjectTables {
    std::vector<TIEVObjectRec> Records;
    std::vector<int32_t> List, Selected;
    std::vector<TIEVSharedBitmap> Shared;
    int32_t TemplateBitmap = -1;
    double MeasureScale = 1.0, MeasureFactorX = 1.0, MeasureFactorY = 1.0;
  };
  // Takes the objects, the selection, the shared bitmaps (the template's among them) and the
  // measurement scale out of the control, which is left with none.
  TObjectTables TakeObjectTables();
  // The version character of an IEV header ("IEV" and '1'..'R') at the stream's position, its
  // four bytes read; 0 for none.
  static char ReadIEVHeader(platform::TStream& Stream);
  // Reads the rest of an IEV block (its header read) into the control, what it held set aside
  // in Held: True with the block's objects in the control; False (damaged) with the control as
  // it was. No handler of the user's runs, a user object's own code aside. Own: the block is
  // the control's own state, not held to the load budget.
  bool ReadObjectsBlock(platform::TStream& Stream, char Version, bool Own, TObjectTables& Held);
  // Keeps what ReadObjectsBlock read (the template keeps its image) and frees what it set aside.
  void KeepObjectsBlock(TObjectTables& Held);
  // LoadFromStreamIEV, and with FitImage LoadObjectsFile.
  bool ReadObjectsFile(platform::TStream& Stream, bool FitImage);
  // Whether a load's budget allows the image FitImageToObjects would make of the objects held
  // now (a refusal is recorded in the load); always outside a load.
  bool FittedImageAllowed();
  // Drops what the control holds now and puts Tables back.
  void PutObjectTables(TObjectTables& Tables);
  // Frees what was taken out.
  void FreeObjectTables(TObjectTables& Tables);
  std::vector<TIEVObjectRec> FObjectRecords;
  // Counts the moves and removals of the records.
  uint64_t FObjectTableEpoch = 0;
  uint64_t FObjectTableRemovals = 0;
  int32_t FUserObjectCalls = 0;
  std::vector<std::unique_ptr<TIEVUserObject>> FRetiredUserObjects;
  std::vector<int32_t> FObjectList;
  std::vector<int32_t> FSelectedObjects;
  std::vector<TIEVSharedBitmap> FSharedBitmaps;
  // composition and drawing passes
  void ComposeThroughWorkBitmap(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool OnImage);
  void ComposeSupersampled(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool OnImage, int32_t r);
  // One object through the work bitmap at Scale (the supersampling factor, 1 on the standard
  // route); Fill: the colour under it is the pen colour (or, for a highlighted box, the
  // target's pixels).
  void ComposeObject(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool OnImage, int32_t Scale,
                     bool Supersampled, bool Fill);
  bool PrepareWorkBitmap(int64_t Width, int64_t Height);
  platform::TRect ComposedRect(const TIEVObjectRec& Obj) const;
  // Rectangles (inclusive) of the work bitmap's alpha channel that may hold something of the
  // objects composed before: cleared before the next one, so that each object costs its own
  // area, not the whole work bitmap. An object never drawn leaves nothing; one the library drew
  // alone leaves its area and its shadow's; one whose drawing ran user code leaves the whole
  // channel, which that code could reach.
  std::vector<platform::TRect> FWorkAlphaDirty;
  // Counts the calls of user code while objects are drawn (the draw events, a user object's
  // Draw, the measure text event): what is drawn on the work bitmap meanwhile may lie anywhere.
  uint64_t FDrawUserCalls = 0;
  void ClearWorkAlpha();
  // Canvases kept over one run of the object loop, one per target: making the canvas's
  // graphics object costs a pass over the whole target. Empty outside the loop.
  TIECanvas* LoopCanvas(platform::TBitmap* Target, bool AntiAlias);
  void FreeLoopCanvases();
  std::vector<std::pair<platform::TBitmap*, TIECanvas*>> FLoopCanvases;
  bool FInObjectLoop = false;
  // The image the innermost running object loop draws into, as the loop found it.
  struct TLoopTarget {
    TIEBitmap* Image = nullptr;
    bool LayerImage = false;
    uint64_t LayerImageReleases = 0;
    TIEBitmapGuard Shape;
  };
  const TLoopTarget* FLoopTarget = nullptr;
  TLoopTarget WatchLoopTarget(TIEBitmap* Image) const;
  // False when user code freed Target's image (a removed layer, a layer given another image)
  // or reallocated it since it was watched.
  bool TargetHeld(const TLoopTarget& Target) const;
  // The same for the running loop's image: False once a draw event, a measure text event or a
  // user object's drawing took it away.
  bool LoopTargetHeld() const { return !FLoopTarget || TargetHeld(*FLoopTarget); }
  std::unique_ptr<TIEBitmap> FAlphaWorkBitmap;
  std::vector<std::unique_ptr<TIEBitmap>> FRetiredWorkBitmaps;
  platform::TTimer* FInteractionTimer = nullptr;
  bool FAlphaObjectDrawing = false;

  TIEUnits FMUnit = ieuPIXELS;
  int32_t FFloatDigits = 2;
  int32_t FFloatPrecision = 15;
};

}  // namespace imaging
