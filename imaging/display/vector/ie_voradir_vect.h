// TVoradIrVect: a TVoradIrView that keeps a list of vector objects above its image. Objects
// are TIEVObjectRec records named by handles (record indexes); NewObjectTemplate (handle -1)
// holds what every new object starts from. Images of bitmap objects live in a table of shared,
// use-counted bitmaps. The object table, the shared bitmaps and the selection are in
// ie_voradir_vect.cpp; the IEV stream in ie_vect_iev.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/display/vector/ie_vect_types.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/gui/gui_types.h"

namespace imaging {

class TIEEdit;
class TIETextControl;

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
  // -1 the template, -2 the last record, -3/-4 nothing (nil), else the record at that index.
  // Handles are not checked beyond that: callers pass handles the control gave them. A
  // pointer is valid until the next append.
  TIEVObjectRec* GetObjRecord(int32_t hobj);
  int32_t ObjectsCount() const { return int32_t(FObjectList.size()); }
  int32_t RecordCount() const { return int32_t(FObjectRecords.size()); }
  // Handles of the objects in drawing order (the last on top).
  const std::vector<int32_t>& ObjectList() const { return FObjectList; }
  // Appends a copy of Source (owned parts copied by kind, user block not) and returns its handle.
  int32_t AppendObject(const TIEVObjectRec& Source);
  void FreeObjectParts(TIEVObjectRec& Rec);
  void FreeObjTextParts(TIEVObjectRec& Rec);
  void FreeObjectList();
  void RemoveAllObjects();
  void AddPolylinePoint(int32_t hobj, int32_t X, int32_t Y);
  void SetObjUserBlock(int32_t hobj, void* Block);
  void SetObjUserBlockSize(int32_t hobj, int32_t Size);
  void SetObjFont(int32_t hobj, const platform::TFont* Font);
  platform::TFontStyles GetObjFontStyles(int32_t hobj);
  bool HasObjects() const override { return !FObjectList.empty(); }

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
  // The platform has no stock icons to draw: the object gets a new 24-bit bitmap of that size.
  void SetObjBitmapFromIcon(int32_t hobj, int32_t IconId, int32_t Width, int32_t Height);

  // --- IEV stream (ie_vect_iev.cpp) ---------------------------------------------------------
  bool SaveToStreamIEV(platform::TStream& Stream) override;
  // False, objects untouched, for a wrong signature or version; False for a damaged block,
  // after which the control holds no objects and the template keeps its bitmap.
  bool LoadFromStreamIEV(platform::TStream& Stream) override;
  // An empty name: False without touching anything. Raises the file error of a missing file.
  bool LoadFromFileIEV(const std::string& FileName);
  // One object (hobj >= 0) or every object in drawing order (-3, -4).
  void WriteObjectRecords(platform::TStream& Stream, int32_t hobj);
  // Reads one record and appends its object; a nesting record appends its nested records and
  // gives -4. Without KeepBitmapIndexes bitmap objects lose their image.
  int32_t ReadObjectRecord(platform::TStream& Stream, char Version, bool KeepBitmapIndexes);

  // --- overrides and interaction state -----------------------------------------------------
  void Update() override;
  void DoViewChange(int32_t Change) override;
  void SetDpiX(int32_t Value) override;
  void SetDpiY(int32_t Value) override;
  void SetMouseInteract(uint16_t Value);
  void CancelInteraction();
  virtual void DoVectorialChanged();

  TIEUnits MUnit() const { return FMUnit; }
  void SetMUnit(TIEUnits Value);
  int32_t FloatDigits() const { return FFloatDigits; }
  void SetFloatDigits(int32_t Value) { FFloatDigits = Value; }
  int32_t FloatPrecision() const { return FFloatPrecision; }
  void SetFloatPrecision(int32_t Value) { FFloatPrecision = Value; }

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

private:
  int32_t ReadObjectRecordAt(platform::TStream& Stream, char Version, bool KeepBitmapIndexes, int32_t Depth);
  TIEVObjectRec CopyTemplateScalars() const;
  void ComputeMeasureFactors();
  int32_t ResolveHandle(int32_t hobj) const;

  std::vector<TIEVObjectRec> FObjectRecords;
  std::vector<int32_t> FObjectList;
  std::vector<int32_t> FSelectedObjects;
  std::vector<TIEVSharedBitmap> FSharedBitmaps;
  TIEUnits FMUnit = ieuPIXELS;
  int32_t FFloatDigits = 2;
  int32_t FFloatPrecision = 15;
};

}  // namespace imaging
