// Shared by the vector-object fuzz targets: after a load, every operation that takes an object
// handle is given handles that name no object (past the record table, far past it, and ones
// kept from before RemoveAllObjects); the input's last byte picks whether the last object is
// drawn by the handle -2 and whether a loaded object is copied into its own control just as
// the record table grows (512 records). Nothing may crash, and a handle past the table must
// name nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/rtl/stream.h"

// H names no object: every operation leaves the control's records as they were.
inline void OperateOnMissingHandle(imaging::TVoradIrVect& V, int32_t H) {
  using namespace imaging;
  if (V.GetObjRecord(H)) std::abort();
  const int32_t records = V.RecordCount();
  TIEBitmap image(2, 2, ie24RGB);
  platform::TFont font;
  V.MoveObject(H, 1, -1);
  V.ResizeObjectByGrip(H, 2, true, 0, 0, 3, 3);
  V.SelectObject(H);
  V.DeselectObject(H);
  V.SetObjFont(H, &font);
  V.AddPolylinePoint(H, 5, 5);
  V.GetObjFontStyles(H);
  V.SetObjBitmap(H, &image);
  V.SetObjUserBlockSize(H, 8);
  platform::TMemoryStream s;
  V.WriteObjectRecords(s, H);
  if (s.Size() != 0 || !V.SelectedObjects().empty()) std::abort();
  if (V.CopyObjectTo(H, &V) != IEV_NONE || V.RecordCount() != records) std::abort();
}

inline void ExerciseObjectHandles(imaging::TVoradIrVect& V, uint8_t Seed) {
  using namespace imaging;
  const int32_t loaded = V.RecordCount();
  for (int32_t h : {loaded, loaded + 1, loaded + 600, int32_t(1) << 30, INT32_MAX}) OperateOnMissingHandle(V, h);
  if ((Seed & 4) && loaded > 0) {
    TIEBitmap target(16, 16, ie24RGB);
    V.DrawObjectsOnBitmap(&target, (Seed & 2) != 0, IEV_LAST_OBJECT);
  }
  if ((Seed & 1) && loaded > 0 && loaded <= 512) {
    TIEVObjectRec box;
    box.Kind = ievkBOX;
    while (V.RecordCount() < 512) V.AppendObject(box);
    const int32_t source = Seed % loaded;
    const int32_t copy = V.CopyObjectTo(source, &V);
    if (copy != 512 || !V.GetObjRecord(source) || V.GetObjRecord(source)->Kind != V.GetObjRecord(copy)->Kind)
      std::abort();
  }
  const int32_t before = V.RecordCount();
  V.RemoveAllObjects();
  if (before > 0)
    for (int32_t stale : {0, before / 2, before - 1}) OperateOnMissingHandle(V, stale);
}
