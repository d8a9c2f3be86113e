// Enhanced metafile records.
#include <cmath>
#include <cstring>

#include "platform/graphics/blit.h"
#include "platform/graphics/dib_decode.h"
#include "platform/graphics/metafile_records.h"
#include "platform/graphics/text.h"
#include "platform/rtl/text_encoding.h"

namespace platform::metafile {

namespace {

// The numbers are the record types stored in the file. The 16-bit forms 85 to 89 stand in the same
// order as the 32-bit forms 2 to 6, and Record relies on that to turn one into the other by
// subtraction.
enum : uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13, EMR_EOF = 14, EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20, EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46,
  EMR_PIE = 47, EMR_CREATEPALETTE = 49, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57, EMR_SETMITERLIMIT = 58, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62, EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_FILLRGN = 71, EMR_FRAMERGN = 72, EMR_INVERTRGN = 73,
  EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_ALPHABLEND = 114, EMR_GRADIENTFILL = 118
};

// An object handle with this bit set names a stock object by the remaining bits, so 0x80000007 is
// stock object 7; without it the handle is an index into the file's own objects.
constexpr uint32_t kStockBit = 0x80000000u;

// Points of a poly record: Count at At, the points after it (32-bit or 16-bit pairs).
std::vector<TPointF> Points(const TRecord& R, size_t At, size_t Count, bool Short) {
  std::vector<TPointF> out;
  const size_t step = Short ? 4 : 8;
  // The check precedes the reserve, so that a damaged count can't ask for a huge block of memory.
  // The result is then empty, and callers notice by comparing its size with the count.
  if (!R.Has(At, Count * step)) return out;
  out.reserve(Count);
  for (size_t i = 0; i < Count; ++i) {
    const size_t p = At + i * step;
    if (Short)
      out.push_back({double(R.I16(p)), double(R.I16(p + 2))});
    else
      out.push_back({double(R.I32(p)), double(R.I32(p + 4))});
  }
  return out;
}

std::vector<std::vector<TPointF>> PolyPoly(const TRecord& R, bool Short) {
  // Bounds (16), polygon count, point count, the counts, the points.
  std::vector<std::vector<TPointF>> out;
  const uint32_t n = R.U32(24), total = R.U32(28);
  if (!R.Has(32, size_t(n) * 4)) return out;
  // The points follow the list of counts, so with two polygons they start at 32 + 8 = 40.
  const size_t pointsAt = 32 + size_t(n) * 4;
  const std::vector<TPointF> pts = Points(R, pointsAt, total, Short);
  // If the record doesn't hold all its points, none of its polygons are returned.
  if (pts.size() != total) return out;
  size_t used = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = R.U32(32 + 4 * size_t(i));
    // Since used never passes total, the subtraction can't wrap. With 7 points and counts of 3 and
    // 5, the second exceeds the 4 left, so only the first polygon is returned.
    if (c > total - used) break;
    out.emplace_back(pts.begin() + long(used), pts.begin() + long(used + c));
    used += c;
  }
  return out;
}

// Reads six floats, 24 bytes in all; the callers check the record's length before calling.
TXForm ReadXForm(const TRecord& R, size_t At) {
  return TXForm{R.F32(At), R.F32(At + 4), R.F32(At + 8), R.F32(At + 12), R.F32(At + 16), R.F32(At + 20)};
}

// A DIB held at offsets of the record: header and table at offBmi (cbBmi bytes), rows at
// offBits (cbBits bytes).
bool RecordDib(const TRecord& R, size_t At, std::vector<uint8_t>& Info, const uint8_t*& Bits) {
  const uint32_t offBmi = R.U32(At), cbBmi = R.U32(At + 4), offBits = R.U32(At + 8), cbBits = R.U32(At + 12);
  // Both blocks must lie inside the record, since their offsets count from its start. A header
  // size of zero means that the record carries no bitmap.
  if (cbBmi == 0 || !R.Has(offBmi, cbBmi) || !R.Has(offBits, cbBits)) return false;
  // The rows are not copied: Bits points into the record and is valid only as long as the
  // metafile's data.
  Bits = R.Data + offBits;
  return CheckRecordDib(R.Data + offBmi, cbBmi, cbBits, Info);
}

TLogFont ReadLogFontW(const TRecord& R, size_t At) {
  TLogFont f;
  f.lfHeight = R.I32(At);
  f.lfWidth = R.I32(At + 4);
  f.lfEscapement = R.I32(At + 8);
  f.lfOrientation = R.I32(At + 12);
  f.lfWeight = R.I32(At + 16);
  f.lfItalic = R.U8(At + 20);
  f.lfUnderline = R.U8(At + 21);
  f.lfStrikeOut = R.U8(At + 22);
  f.lfCharSet = R.U8(At + 23);
  f.lfOutPrecision = R.U8(At + 24);
  f.lfClipPrecision = R.U8(At + 25);
  f.lfQuality = R.U8(At + 26);
  f.lfPitchAndFamily = R.U8(At + 27);
  std::u16string face;
  // The name field has room for 32 units and may fill it without a closing zero, so the loop ends
  // at whichever comes first. With the 28 bytes before it the whole font takes 92 bytes.
  for (size_t i = 0; i < 32; ++i) {
    const char16_t c = char16_t(R.U16(At + 28 + 2 * i));
    if (c == 0) break;
    face.push_back(c);
  }
  f.SetFaceName(Utf16ToUtf8(face));
  return f;
}

// Decodes both text records, which differ in having one or two bytes per character, into UTF-16
// and hands them to the player's TextOut. A string that runs past the record drops the whole call.
void ExtTextOut(TPlayer& P, const TRecord& R, bool Wide) {
  // Bounds (16), graphics mode, x and y scale, then the text record at 36: reference point,
  // character count, string offset, options, rectangle, advances offset.
  if (!R.Has(36, 40)) return;
  const TPointF ref{double(R.I32(36)), double(R.I32(40))};
  const uint32_t n = R.U32(44), offString = R.U32(48), options = R.U32(52), offDx = R.U32(72);
  const TRect rect{R.I32(56), R.I32(60), R.I32(64), R.I32(68)};
  if (!R.Has(offString, size_t(n) * (Wide ? 2 : 1))) return;
  std::u16string text;
  for (uint32_t i = 0; i < n; ++i)
    text.push_back(Wide ? char16_t(R.U16(offString + 2 * size_t(i))) : AnsiCharToUnicode(R.U8(offString + i)));
  std::vector<int32_t> dx;
  // Missing or cut-off advances aren't an error: dx stays empty and the text is drawn with the
  // font's own spacing.
  if (offDx != 0 && R.Has(offDx, size_t(n) * 4))
    for (uint32_t i = 0; i < n; ++i) dx.push_back(R.I32(offDx + 4 * size_t(i)));
  // The rectangle is passed every time; TextOut looks at it only if the options ask for an opaque
  // background or clipping.
  P.TextOut(ref, text, options, &rect, dx);
}

// Carries out one record by calling the matching method of the player. Offsets count from the
// record's start, where type and size take the first 8 bytes, so the fields begin at 8. A record
// too short for its fields, or of a type not handled here, has no effect.
void Record(TPlayer& P, const TRecord& R, uint32_t Type) {
  const size_t size = R.Size;
  // Each case tests the length up to the end of its last fixed field before reading: two 32-bit
  // values at 8 and 12 need 16 bytes.
  auto need = [&](size_t bytes) { return size >= bytes; };
  switch (Type) {
    // --- state
    case EMR_SETWINDOWEXTEX: if (need(16)) P.SetWindowExt(R.I32(8), R.I32(12)); break;
    case EMR_SETWINDOWORGEX: if (need(16)) P.SetWindowOrg(R.I32(8), R.I32(12)); break;
    case EMR_SETVIEWPORTEXTEX: if (need(16)) P.SetViewportExt(R.I32(8), R.I32(12)); break;
    case EMR_SETVIEWPORTORGEX: if (need(16)) P.SetViewportOrg(R.I32(8), R.I32(12)); break;
    case EMR_SCALEVIEWPORTEXTEX:
      if (need(24)) P.ScaleViewportExt(R.I32(8), R.I32(12), R.I32(16), R.I32(20));
      break;
    case EMR_SCALEWINDOWEXTEX:
      if (need(24)) P.ScaleWindowExt(R.I32(8), R.I32(12), R.I32(16), R.I32(20));
      break;
    case EMR_SETBRUSHORGEX: if (need(16)) P.SetBrushOrg(R.I32(8), R.I32(12)); break;
    case EMR_SETMAPMODE: if (need(12)) P.SetMapMode(R.I32(8)); break;
    case EMR_SETBKMODE: if (need(12)) P.SetBkMode(R.I32(8)); break;
    case EMR_SETPOLYFILLMODE: if (need(12)) P.SetPolyFillMode(R.I32(8)); break;
    case EMR_SETROP2: if (need(12)) P.SetRop2(R.I32(8)); break;
    case EMR_SETSTRETCHBLTMODE: if (need(12)) P.SetStretchMode(R.I32(8)); break;
    case EMR_SETTEXTALIGN: if (need(12)) P.SetTextAlign(R.U32(8)); break;
    // A colour uses the low three bytes; the top byte is cleared before the value is kept.
    case EMR_SETTEXTCOLOR: if (need(12)) P.SetTextColor(TColor(R.U32(8) & 0xFFFFFF)); break;
    case EMR_SETBKCOLOR: if (need(12)) P.SetBkColor(TColor(R.U32(8) & 0xFFFFFF)); break;
    case EMR_SETARCDIRECTION: if (need(12)) P.SetArcDirection(R.I32(8)); break;
    case EMR_SETMITERLIMIT: break;
    case EMR_SETWORLDTRANSFORM: if (need(32)) P.SetWorldTransform(ReadXForm(R, 8)); break;
    case EMR_MODIFYWORLDTRANSFORM: if (need(36)) P.ModifyWorldTransform(ReadXForm(R, 8), R.I32(32)); break;
    case EMR_SAVEDC: P.SaveDC(); break;
    case EMR_RESTOREDC: if (need(12)) P.RestoreDC(R.I32(8)); break;
    // --- objects
    case EMR_SELECTOBJECT:
      if (need(12)) {
        const uint32_t i = R.U32(8);
        // Stock objects and the file's own objects are numbered separately, so the top bit decides
        // which of the two is looked up.
        if (i & kStockBit)
          P.SelectStockObject(int32_t(i & ~kStockBit));
        else
          P.SelectObject(i);
      }
      break;
    case EMR_DELETEOBJECT: if (need(12)) P.DeleteObject(R.U32(8)); break;
    case EMR_CREATEPEN:
      if (need(28)) {
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Pen;
        // The width is stored as a point whose x, at 16, is the value used; that puts the colour
        // at 24. The pen isn't cosmetic, so PenWidth scales it with the transform.
        o.Pen = TMetaPen{R.U32(12) & PS_STYLE_MASK, double(R.I32(16)), TColor(R.U32(24) & 0xFFFFFF), false};
        P.SetObject(R.U32(8), o);
      }
      break;
    case EMR_EXTCREATEPEN:
      if (need(52)) {
        // Index, the brush DIB's offsets, then the pen: style, width, brush style, colour.
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Pen;
        const uint32_t style = R.U32(28);
        // Without the geometric bit the pen is cosmetic, and PenWidth then gives 0 whatever width
        // the record holds.
        o.Pen = TMetaPen{style & (PS_STYLE_MASK | PS_GEOMETRIC), double(R.U32(32)), TColor(R.U32(40) & 0xFFFFFF),
                         (style & PS_GEOMETRIC) == 0};
        // A pen whose own brush is null leaves no mark, which the null pen style expresses.
        if (R.U32(36) == BS_NULL) o.Pen.Style = PS_NULL;
        // Styles numbered above PS_INSIDEFRAME, such as a user-defined dash pattern, have their
        // style bits cleared, which makes them PS_SOLID while the geometric bit stays.
        if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) o.Pen.Style &= ~uint32_t(PS_STYLE_MASK);
        P.SetObject(R.U32(8), o);
      }
      break;
    case EMR_CREATEBRUSHINDIRECT:
      if (need(24)) {
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Brush;
        const uint32_t style = R.U32(12);
        // Null and hatched brushes keep their style; any other becomes solid in the recorded
        // colour.
        o.Brush = TMetaBrush{style == BS_NULL || style == BS_HATCHED ? style : uint32_t(BS_SOLID),
                             TColor(R.U32(16) & 0xFFFFFF), R.I32(20)};
        P.SetObject(R.U32(8), o);
      }
      break;
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_CREATEMONOBRUSH:
      if (need(32)) {
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Brush;
        std::vector<uint8_t> info;
        const uint8_t* bits = nullptr;
        // A pattern brush is replaced by one colour, the average of its bitmap, or black if the
        // bitmap can't be read. The object is stored in either case, so that later records
        // selecting this index find a brush.
        o.Brush.Color = RecordDib(R, 16, info, bits) ? DibAverageColor(info, bits) : clBlack;
        P.SetObject(R.U32(8), o);
      }
      break;
    case EMR_EXTCREATEFONTINDIRECTW:
      // The fixed part is the index, ending at 12, and the 92 bytes that ReadLogFontW reads;
      // whatever follows them is ignored.
      if (need(12 + 92)) {
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Font;
        o.Font = ReadLogFontW(R, 12);
        P.SetObject(R.U32(8), o);
      }
      break;
    case EMR_CREATEPALETTE:
      if (need(12)) {
        TMetaObject o;
        // The palette's colours aren't kept. The object just fills its index, so that later
        // records naming it find an entry of no drawable kind.
        o.Kind = TMetaObject::TKind::Other;
        P.SetObject(R.U32(8), o);
      }
      break;
    // --- lines and figures
    case EMR_MOVETOEX: if (need(16)) P.MoveTo({double(R.I32(8)), double(R.I32(12))}); break;
    case EMR_LINETO: if (need(16)) P.LineTo({double(R.I32(8)), double(R.I32(12))}); break;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: {
      if (!need(28)) break;
      const bool s = Type >= EMR_POLYBEZIER16;
      const std::vector<TPointF> p = Points(R, 28, R.U32(24), s);
      // Maps a 16-bit type to its 32-bit twin so that one chain of tests serves both:
      // EMR_POLYLINE16 gives 87 - 85 + 2 = 4, which is EMR_POLYLINE.
      const uint32_t kind = s ? Type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : Type;
      // A record holding fewer points than it claims is skipped whole, not drawn in part.
      if (p.size() != R.U32(24)) break;
      if (kind == EMR_POLYBEZIER) P.PolyBezier(p);
      else if (kind == EMR_POLYGON) P.Polygon(p);
      else if (kind == EMR_POLYLINE) P.Polyline(p);
      else if (kind == EMR_POLYBEZIERTO) P.PolyBezierTo(p);
      else P.PolylineTo(p);
      break;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYLINE16:
      if (need(32)) P.PolyPolyline(PolyPoly(R, Type == EMR_POLYPOLYLINE16));
      break;
    case EMR_POLYPOLYGON: case EMR_POLYPOLYGON16:
      if (need(32)) P.PolyPolygon(PolyPoly(R, Type == EMR_POLYPOLYGON16));
      break;
    case EMR_POLYDRAW: case EMR_POLYDRAW16: {
      if (!need(28)) break;
      const bool s = Type == EMR_POLYDRAW16;
      const uint32_t n = R.U32(24);
      const std::vector<TPointF> p = Points(R, 28, n, s);
      // The type bytes, one for each point, lie right after the points: three short points end at
      // 28 + 12 = 40.
      const size_t typesAt = 28 + size_t(n) * (s ? 4 : 8);
      if (p.size() != n || !R.Has(typesAt, n)) break;
      P.PolyDraw(p, std::vector<uint8_t>(R.Data + typesAt, R.Data + typesAt + n));
      break;
    }
    case EMR_RECTANGLE: if (need(24)) P.Rectangle(R.I32(8), R.I32(12), R.I32(16), R.I32(20)); break;
    case EMR_ELLIPSE: if (need(24)) P.Ellipse(R.I32(8), R.I32(12), R.I32(16), R.I32(20)); break;
    case EMR_ROUNDRECT:
      if (need(32)) P.RoundRect(R.I32(8), R.I32(12), R.I32(16), R.I32(20), R.I32(24), R.I32(28));
      break;
    case EMR_ARC: case EMR_ARCTO: case EMR_CHORD: case EMR_PIE:
      if (need(40)) {
        const TPlayer::TArcKind k = Type == EMR_ARC     ? TPlayer::TArcKind::Arc
                                    : Type == EMR_ARCTO ? TPlayer::TArcKind::ArcTo
                                    : Type == EMR_CHORD ? TPlayer::TArcKind::Chord
                                                        : TPlayer::TArcKind::Pie;
        P.ArcShape(k, R.I32(8), R.I32(12), R.I32(16), R.I32(20), {double(R.I32(24)), double(R.I32(28))},
                   {double(R.I32(32)), double(R.I32(36))});
      }
      break;
    case EMR_ANGLEARC:
      // The radius is stored as an unsigned integer, but the two angles are floats in degrees.
      if (need(28)) P.AngleArc({double(R.I32(8)), double(R.I32(12))}, R.U32(16), R.F32(20), R.F32(24));
      break;
    case EMR_SETPIXELV:
      if (need(20)) P.SetPixel({double(R.I32(8)), double(R.I32(12))}, TColor(R.U32(16) & 0xFFFFFF));
      break;
    // --- paths
    case EMR_BEGINPATH: P.BeginPath(); break;
    case EMR_ENDPATH: P.EndPath(); break;
    case EMR_CLOSEFIGURE: P.CloseFigure(); break;
    case EMR_FILLPATH: P.FillPath(); break;
    case EMR_STROKEANDFILLPATH: P.StrokeAndFillPath(); break;
    case EMR_STROKEPATH: P.StrokePath(); break;
    case EMR_FLATTENPATH: P.FlattenPath(); break;
    case EMR_WIDENPATH: P.WidenPath(); break;
    case EMR_ABORTPATH: P.AbortPath(); break;
    case EMR_SELECTCLIPPATH: if (need(12)) P.SelectClipPath(R.I32(8)); break;
    // --- clipping
    case EMR_INTERSECTCLIPRECT: if (need(24)) P.IntersectClipRect(R.I32(8), R.I32(12), R.I32(16), R.I32(20)); break;
    case EMR_EXCLUDECLIPRECT: if (need(24)) P.ExcludeClipRect(R.I32(8), R.I32(12), R.I32(16), R.I32(20)); break;
    case EMR_OFFSETCLIPRGN: if (need(16)) P.OffsetClip(R.I32(8), R.I32(12)); break;
    case EMR_EXTSELECTCLIPRGN:
      if (need(16)) {
        const uint32_t cb = R.U32(8);
        const int32_t mode = R.I32(12);
        std::unique_ptr<TRegion> rgn;
        if (cb != 0 && R.Has(16, cb)) rgn.reset(ExtCreateRegion(nullptr, cb, R.Data + 16));
        // A size of zero passes a null region with the mode, whereas data that can't be turned
        // into a region leaves the clip as it was.
        if (cb == 0 || rgn) P.SelectDeviceClip(rgn.get(), mode);
      }
      break;
    // --- regions
    case EMR_FILLRGN: case EMR_PAINTRGN: case EMR_INVERTRGN: case EMR_FRAMERGN: {
      // Bounds, data size, then (fill and frame) the brush index, (frame) the stroke size,
      // then the region data.
      const size_t at = Type == EMR_FRAMERGN ? 40 : Type == EMR_FILLRGN ? 32 : 28;
      if (!need(at)) break;
      const uint32_t cb = R.U32(24);
      if (!R.Has(at, cb)) break;
      std::unique_ptr<TRegion> rgn(ExtCreateRegion(nullptr, cb, R.Data + at));
      if (!rgn) break;
      if (Type == EMR_PAINTRGN) {
        // A null brush makes FillRegion use the one currently selected. The false marks the region
        // as being in the metafile's device coordinates, not logical ones.
        P.FillRegion(*rgn, nullptr, false);
      } else if (Type == EMR_INVERTRGN) {
        P.InvertRegion(*rgn, false);
      } else {
        const uint32_t ih = R.U32(28);
        TMetaBrush b;
        if (ih & kStockBit) {
          b = TMetaBrush{BS_SOLID, clBlack, 0};
        } else if (const TMetaObject* o = P.Object(ih); o && o->Kind == TMetaObject::TKind::Brush) {
          b = o->Brush;
        } else {
          // An index that names no object, or one that isn't a brush, leaves the region undrawn.
          break;
        }
        if (Type == EMR_FILLRGN)
          P.FillRegion(*rgn, &b, false);
        else
          P.FrameRegion(*rgn, b, R.I32(32), R.I32(36), false);
      }
      break;
    }
    // --- bitmaps
    case EMR_BITBLT: case EMR_STRETCHBLT: {
      // Bounds, destination x, y, cx, cy, rop, source x, y, source transform, background
      // colour, usage, DIB offsets; STRETCHBLT adds the source size.
      if (!need(100)) break;
      const double x = R.I32(24), y = R.I32(28), cx = R.I32(32), cy = R.I32(36);
      const uint32_t rop = R.U32(40);
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      // The field at 88 is the size of the bitmap header. It must be tested before RecordDib,
      // which would refuse a record without a bitmap.
      if (R.U32(88) == 0) {  // no source: a pattern operation
        P.PatBlt(x, y, cx, cy, rop);
        break;
      }
      if (!RecordDib(R, 84, info, bits)) break;
      // EMR_BITBLT has no source size of its own, so the destination's is used; the stretching
      // form replaces it with the two fields at 100 and 104.
      int32_t sw = int32_t(cx), sh = int32_t(cy);
      if (Type == EMR_STRETCHBLT) {
        if (!need(108)) break;
        sw = R.I32(100);
        sh = R.I32(104);
      }
      P.StretchDib(x, y, cx, cy, R.I32(44), R.I32(48), sw, sh, info, bits, rop);
      break;
    }
    case EMR_STRETCHDIBITS: {
      // Bounds, x, y, source x, y, cx, cy, DIB offsets, usage, rop, destination cx, cy.
      if (!need(80)) break;
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      // The four bitmap fields start at 48 and the usage follows at 64. Only colour tables of RGB
      // values are drawn; a table of palette indices would need a palette, whose colours aren't
      // kept.
      if (!RecordDib(R, 48, info, bits) || R.U32(64) != DIB_RGB_COLORS) break;
      // The destination's size is stored apart from its position, at 72 and 76, after the raster
      // operation at 68.
      P.StretchDib(R.I32(8 + 16), R.I32(12 + 16), R.I32(72), R.I32(76), R.I32(32), R.I32(36), R.I32(40), R.I32(44),
                   info, bits, R.U32(68));
      break;
    }
    case EMR_SETDIBITSTODEVICE: {
      // Bounds, x, y, source x, y, cx, cy, DIB offsets, usage, first scan, scans.
      if (!need(76)) break;
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      if (!RecordDib(R, 48, info, bits) || R.U32(64) != DIB_RGB_COLORS) break;
      const int32_t cx = R.I32(40), cy = R.I32(44);
      // This record carries no raster operation, so the bitmap is copied, with one size used for
      // both source and destination.
      P.StretchDib(R.I32(24), R.I32(28), cx, cy, R.I32(32), R.I32(36), cx, cy, info, bits, SRCCOPY);
      break;
    }
    case EMR_ALPHABLEND: {
      // Drawn as a copy: bounds, destination x, y, cx, cy, blend function, source x, y,
      // source transform, background, usage, DIB offsets, source cx, cy.
      if (!need(108)) break;
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      // The bitmap fields are at 84, as in EMR_STRETCHBLT, and the source size follows at 100,
      // which is why 108 bytes are needed.
      if (!RecordDib(R, 84, info, bits)) break;
      P.StretchDib(R.I32(24), R.I32(28), R.I32(32), R.I32(36), R.I32(44), R.I32(48), R.I32(100), R.I32(104), info,
                   bits, SRCCOPY);
      break;
    }
    case EMR_GRADIENTFILL: {
      // Bounds, vertex count, object count, mode, vertices (16 bytes), then the objects.
      if (!need(36)) break;
      const uint32_t nv = R.U32(24), no = R.U32(28), mode = R.U32(32);
      // Modes 0 and 1 are the horizontal and vertical rectangles; triangles have a higher mode and
      // are skipped. Both arrays are checked before the vectors are sized from the counts.
      if (mode > 1 || !R.Has(36, size_t(nv) * 16) || !R.Has(36 + size_t(nv) * 16, size_t(no) * 8)) break;
      std::vector<TTriVertex> v(nv);
      for (uint32_t i = 0; i < nv; ++i) {
        const size_t a = 36 + 16 * size_t(i);
        // A vertex is two 32-bit coordinates and four 16-bit colour channels, 16 bytes together.
        v[i] = TTriVertex{R.I32(a), R.I32(a + 4), R.U16(a + 8), R.U16(a + 10), R.U16(a + 12), R.U16(a + 14)};
      }
      std::vector<TGradientRect> rects(no);
      for (uint32_t i = 0; i < no; ++i) {
        // The rectangles follow the last vertex, each a pair of vertex indices: with two vertices
        // the first is at 36 + 32 = 68. GradientFillRects checks the indices themselves.
        const size_t a = 36 + 16 * size_t(nv) + 8 * size_t(i);
        rects[i] = TGradientRect{R.U32(a), R.U32(a + 4)};
      }
      P.GradientFillRects(v, rects, mode == 1);
      break;
    }
    // --- text
    case EMR_EXTTEXTOUTW: ExtTextOut(P, R, true); break;
    case EMR_EXTTEXTOUTA: ExtTextOut(P, R, false); break;
    default: break;
  }
}

}  // namespace

// Walks the records from start to end, each one giving its own length, and plays them in file
// order, since later ones depend on the state and objects set by earlier ones. The header record
// has no case in Record and so passes without effect.
void PlayEnhancedRecords(TPlayer& P, const uint8_t* Data, size_t Size) {
  size_t pos = 0;
  // Eight bytes are the least a record can have, its type and size. As pos never goes beyond Size,
  // the unsigned subtraction can't wrap.
  while (Size - pos >= 8) {
    const TRecord head{Data + pos, Size - pos};
    const uint32_t type = head.U32(0), size = head.U32(4);
    // A size under 8 could leave pos standing still for ever, and one beyond the data would read
    // past its end. Either way playing stops, and what has been drawn stays.
    if (size < 8 || size > Size - pos) break;
    if (type == EMR_EOF) break;
    // The record is passed on with its own size rather than the rest of the data, so that the
    // length checks in Record stop at its end and not in the next record.
    Record(P, TRecord{Data + pos, size}, type);
    pos += size;
  }
}

}  // namespace platform::metafile
