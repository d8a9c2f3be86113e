// Windows metafile records: 16-bit fields, most points stored y before x, objects numbered
// by the lowest free slot of the table.
#include <cstring>

#include "platform/graphics/blit.h"
#include "platform/graphics/metafile_records.h"
#include "platform/graphics/text.h"
#include "platform/rtl/text_encoding.h"

namespace platform::metafile {

namespace {

// Sixteen bits wide like the function field they are compared with. META_EOF ends the loop in
// PlayWindowsRecords; the other codes each have a case in Record.
enum : uint16_t {
  META_EOF = 0x0000, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106, META_SETSTRETCHBLTMODE = 0x0107, META_RESTOREDC = 0x0127,
  META_DIBCREATEPATTERNBRUSH = 0x0142, META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209,
  META_OFFSETVIEWPORTORG = 0x0211, META_LINETO = 0x0213, META_MOVETO = 0x0214, META_OFFSETCLIPRGN = 0x0220,
  META_FILLREGION = 0x0228, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F, META_POLYGON = 0x0324, META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410, META_SCALEVIEWPORTEXT = 0x0412, META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F,
  META_FRAMEREGION = 0x0429, META_TEXTOUT = 0x0521, META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D, META_SAVEDC = 0x001E, META_PIE = 0x081A, META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B, META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E,
  META_ARC = 0x0817, META_CHORD = 0x0830, META_EXTTEXTOUT = 0x0A32, META_SETDIBTODEV = 0x0D33,
  META_DIBBITBLT = 0x0940, META_DIBSTRETCHBLT = 0x0B41, META_STRETCHDIB = 0x0F43, META_DELETEOBJECT = 0x01F0,
  META_CREATEPALETTE = 0x00F7, META_CREATEPATTERNBRUSH = 0x01F9, META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_CREATEREGION = 0x06FF
};

// Drops the top byte, so a stored 0x020000FF becomes 0x0000FF, plain red.
TColor Colour(const TRecord& R, size_t At) { return TColor(R.U32(At) & 0xFFFFFF); }

// The n points (x, y pairs) at At.
std::vector<TPointF> Points(const TRecord& R, size_t At, size_t n) {
  std::vector<TPointF> out;
  // All or nothing: a list that does not fit comes back empty, and callers notice because its size
  // differs from n.
  if (!R.Has(At, n * 4)) return out;
  for (size_t i = 0; i < n; ++i) out.push_back({double(R.I16(At + 4 * i)), double(R.I16(At + 4 * i + 2))});
  return out;
}

// A region object: header (next in chain, type, count, size, scan count, largest scan,
// bounds), then scans of (count, top, bottom, count / 2 spans, count).
std::shared_ptr<const TRegion> ReadRegion(const TRecord& R, size_t At) {
  // Eleven header words must be present. The null result is turned into an empty region by Record.
  if (!R.Has(At, 22)) return nullptr;
  const uint16_t scans = R.U16(At + 10);
  size_t p = At + 22;
  std::vector<TRect> rects;
  for (uint16_t s = 0; s < scans; ++s) {
    // A cut-off scan ends the reading, but the rectangles gathered so far still form the region.
    if (!R.Has(p, 6)) break;
    const uint16_t count = R.U16(p);
    const int16_t top = R.I16(p + 2), bottom = R.I16(p + 4);
    if (!R.Has(p + 6, size_t(count) * 2 + 2)) break;
    // Each pair of words is the left and right edge of one span; an odd last word has no partner
    // and is ignored.
    for (uint16_t i = 0; i + 1 < count; i += 2)
      rects.push_back(TRect{R.I16(p + 6 + 2 * size_t(i)), top, R.I16(p + 8 + 2 * size_t(i)), bottom});
    // Steps over three leading words, the edges and the repeated count: with count 4 that is 6 + 8
    // + 2 = 16 bytes.
    p += 6 + size_t(count) * 2 + 2;
  }
  return std::shared_ptr<const TRegion>(RegionFromRects(rects));
}

// The DIB that fills a record from At to its end.
bool PackedDib(const TRecord& R, size_t At, std::vector<uint8_t>& Info, const uint8_t*& Bits) {
  if (!R.Has(At, 40)) return false;
  const size_t info = DibInfoSize(R.Data + At, R.Size - At);
  // Besides rejecting an unreadable header, this keeps the subtraction for the row bytes below
  // from wrapping round.
  if (info == 0 || info > R.Size - At) return false;
  // Bits points into the record itself, so it lasts only as long as the metafile data; Info
  // receives a separate checked header.
  Bits = R.Data + At + info;
  return CheckRecordDib(R.Data + At, info, R.Size - At - info, Info);
}

// Puts a new object into the slot FreeSlot offers; a negative slot means there is no room and the
// object is dropped. Later records refer to objects by slot number, so creation has to follow
// record order.
void Create(TPlayer& P, TMetaObject O) {
  const int64_t slot = P.FreeSlot();
  if (slot >= 0) P.SetObject(size_t(slot), std::move(O));
}

// Five 16-bit numbers, eight single bytes, then the face name. The caller has checked the first 18
// bytes; the name may be shorter than its 32 bytes or absent.
TLogFont ReadFont(const TRecord& R, size_t At) {
  TLogFont f;
  f.lfHeight = R.I16(At);
  f.lfWidth = R.I16(At + 2);
  f.lfEscapement = R.I16(At + 4);
  f.lfOrientation = R.I16(At + 6);
  f.lfWeight = R.I16(At + 8);
  f.lfItalic = R.U8(At + 10);
  f.lfUnderline = R.U8(At + 11);
  f.lfStrikeOut = R.U8(At + 12);
  f.lfCharSet = R.U8(At + 13);
  f.lfOutPrecision = R.U8(At + 14);
  f.lfClipPrecision = R.U8(At + 15);
  f.lfQuality = R.U8(At + 16);
  f.lfPitchAndFamily = R.U8(At + 17);
  std::string face;
  for (size_t i = 0; i < 32 && R.Has(At + 18 + i, 1); ++i) {
    const uint8_t c = R.U8(At + 18 + i);
    // The name ends at a zero byte, after 32 bytes or at the end of the record, whichever comes
    // first.
    if (c == 0) break;
    face.push_back(char(c));
  }
  f.SetFaceName(AnsiToUtf8(face));
  return f;
}

// Draws n single-byte characters for both text records. A DxAt of 0 means the record has no
// character distances; a string that does not fit draws nothing.
void Text(TPlayer& P, const TRecord& R, size_t At, int32_t x, int32_t y, size_t n, uint32_t Options,
          const TRect* Rect, size_t DxAt) {
  if (!R.Has(At, n)) return;
  std::u16string text;
  // Each byte gives exactly one UTF-16 unit, which keeps the distances below in step with the
  // characters.
  for (size_t i = 0; i < n; ++i) text.push_back(AnsiCharToUnicode(R.U8(At + i)));
  std::vector<int32_t> dx;
  // Distances are used only when all n are present; otherwise TextOut gets an empty list.
  if (DxAt != 0 && R.Has(DxAt, 2 * n))
    for (size_t i = 0; i < n; ++i) dx.push_back(R.I16(DxAt + 2 * i));
  P.TextOut({double(x), double(y)}, text, Options, Rect, dx);
}

// Parameters start at 6 (after the size and function fields).
void Record(TPlayer& P, const TRecord& R, uint16_t Function) {
  // Counts parameter words after the 6-byte prefix: need(4) asks for a record of at least 14
  // bytes.
  auto need = [&](size_t words) { return R.Size >= 6 + 2 * words; };
  // Parameter word i, sign-extended: w(3) is read at byte 12. Beyond the record it gives 0, so
  // each case calls need first.
  auto w = [&](size_t i) { return int32_t(R.I16(6 + 2 * i)); };
  switch (Function) {
    case META_SETBKMODE: if (need(1)) P.SetBkMode(w(0)); break;
    case META_SETMAPMODE: if (need(1)) P.SetMapMode(w(0)); break;
    case META_SETROP2: if (need(1)) P.SetRop2(w(0)); break;
    case META_SETPOLYFILLMODE: if (need(1)) P.SetPolyFillMode(w(0)); break;
    case META_SETSTRETCHBLTMODE: if (need(1)) P.SetStretchMode(w(0)); break;
    // Read unsigned because the value is a set of flags, not a number with a sign.
    case META_SETTEXTALIGN: if (need(1)) P.SetTextAlign(R.U16(6)); break;
    case META_SETBKCOLOR: if (need(2)) P.SetBkColor(Colour(R, 6)); break;
    case META_SETTEXTCOLOR: if (need(2)) P.SetTextColor(Colour(R, 6)); break;
    // Parameters are stored last argument first, so y is word 0 and x is word 1. Most cases below
    // therefore pass their words in descending order.
    case META_SETWINDOWORG: if (need(2)) P.SetWindowOrg(w(1), w(0)); break;
    case META_SETWINDOWEXT: if (need(2)) P.SetWindowExt(w(1), w(0)); break;
    case META_SETVIEWPORTORG: if (need(2)) P.SetViewportOrg(w(1), w(0)); break;
    case META_SETVIEWPORTEXT: if (need(2)) P.SetViewportExt(w(1), w(0)); break;
    case META_OFFSETWINDOWORG: if (need(2)) P.OffsetWindowOrg(w(1), w(0)); break;
    case META_OFFSETVIEWPORTORG: if (need(2)) P.OffsetViewportOrg(w(1), w(0)); break;
    case META_SCALEWINDOWEXT: if (need(4)) P.ScaleWindowExt(w(3), w(2), w(1), w(0)); break;
    case META_SCALEVIEWPORTEXT: if (need(4)) P.ScaleViewportExt(w(3), w(2), w(1), w(0)); break;
    case META_SAVEDC: P.SaveDC(); break;
    // The sign is kept, so a negative, relative level reaches RestoreDC unchanged.
    case META_RESTOREDC: if (need(1)) P.RestoreDC(w(0)); break;
    // --- objects
    case META_SELECTOBJECT: if (need(1)) P.SelectObject(R.U16(6)); break;
    case META_DELETEOBJECT: if (need(1)) P.DeleteObject(R.U16(6)); break;
    case META_SELECTCLIPREGION: {
      if (!need(1)) break;
      const TMetaObject* o = P.Object(R.U16(6));
      // An empty slot or an object of another kind selects null instead of a region.
      P.SelectLogicalClip(o && o->Kind == TMetaObject::TKind::Region ? o->Region.get() : nullptr);
      break;
    }
    case META_CREATEPENINDIRECT:
      if (need(5)) {
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Pen;
        const uint32_t style = R.U16(6);
        // Only the style bits count, and styles above PS_INSIDEFRAME become solid: 0x0102 gives 2,
        // a dotted pen, while 7 gives PS_SOLID. The width is the x of a stored point, whose y in
        // word 2 is not used; the colour follows at byte 12.
        o.Pen = TMetaPen{(style & PS_STYLE_MASK) > PS_INSIDEFRAME ? uint32_t(PS_SOLID) : style & PS_STYLE_MASK,
                         double(w(1)), Colour(R, 12), false};
        Create(P, o);
      }
      break;
    case META_CREATEBRUSHINDIRECT:
      if (need(4)) {
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Brush;
        const uint32_t style = R.U16(6);
        // Null and hatched brushes keep their style and all others are drawn solid. The colour
        // fills words 1 and 2, the hatch is word 3.
        o.Brush = TMetaBrush{style == BS_NULL || style == BS_HATCHED ? style : uint32_t(BS_SOLID), Colour(R, 8), w(3)};
        Create(P, o);
      }
      break;
    case META_DIBCREATEPATTERNBRUSH: {
      TMetaObject o;
      o.Kind = TMetaObject::TKind::Brush;
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      // The bitmap follows two parameter words, hence offset 10. An unreadable one still makes a
      // black brush, so that its slot is taken and later indexes stay right.
      o.Brush.Color = PackedDib(R, 10, info, bits) ? DibAverageColor(info, bits) : clBlack;
      Create(P, o);
      break;
    }
    case META_CREATEFONTINDIRECT:
      if (need(9)) {
        TMetaObject o;
        o.Kind = TMetaObject::TKind::Font;
        o.Font = ReadFont(R, 6);
        Create(P, o);
      }
      break;
    case META_CREATEREGION: {
      TMetaObject o;
      o.Kind = TMetaObject::TKind::Region;
      o.Region = ReadRegion(R, 6);
      // An unreadable region becomes an empty one, which keeps the slot numbering and leaves users
      // a valid pointer.
      if (!o.Region) o.Region = std::make_shared<const TRegion>();
      Create(P, o);
      break;
    }
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH: {
      // Taken slots all the same: later objects are numbered after them.
      TMetaObject o;
      o.Kind = Function == META_CREATEPATTERNBRUSH ? TMetaObject::TKind::Brush : TMetaObject::TKind::Other;
      // The bitmap of this older pattern brush is not decoded; the brush paints mid grey. For a
      // palette the colour has no meaning.
      o.Brush.Color = RGB(128, 128, 128);
      Create(P, o);
      break;
    }
    // --- drawing
    case META_MOVETO: if (need(2)) P.MoveTo({double(w(1)), double(w(0))}); break;
    case META_LINETO: if (need(2)) P.LineTo({double(w(1)), double(w(0))}); break;
    case META_POLYLINE:
    case META_POLYGON: {
      if (!need(1)) break;
      const size_t n = R.U16(6);
      const std::vector<TPointF> p = Points(R, 8, n);
      // Points returns an empty list when the record is too short, so a shape is drawn whole or
      // not at all.
      if (p.size() != n) break;
      if (Function == META_POLYLINE) P.Polyline(p);
      else P.Polygon(p);
      break;
    }
    case META_POLYPOLYGON: {
      if (!need(1)) break;
      const size_t n = R.U16(6);
      if (!R.Has(8, 2 * n)) break;
      // The points of all polygons follow the table of counts. With two polygons of 3 and 4
      // points, the counts lie at 8 and 10 and the points start at 12 and 24.
      size_t at = 8 + 2 * n;
      std::vector<std::vector<TPointF>> polys;
      for (size_t i = 0; i < n; ++i) {
        const size_t c = R.U16(8 + 2 * i);
        std::vector<TPointF> p = Points(R, at, c);
        // Leaves only the loop: the polygons read before the short one are still drawn.
        if (p.size() != c) break;
        polys.push_back(std::move(p));
        at += 4 * c;
      }
      P.PolyPolygon(polys);
      break;
    }
    case META_RECTANGLE: if (need(4)) P.Rectangle(w(3), w(2), w(1), w(0)); break;
    case META_ELLIPSE: if (need(4)) P.Ellipse(w(3), w(2), w(1), w(0)); break;
    case META_ROUNDRECT: if (need(6)) P.RoundRect(w(5), w(4), w(3), w(2), w(1), w(0)); break;
    case META_ARC: case META_PIE: case META_CHORD:
      if (need(8)) {
        const TPlayer::TArcKind k = Function == META_ARC   ? TPlayer::TArcKind::Arc
                                    : Function == META_PIE ? TPlayer::TArcKind::Pie
                                                           : TPlayer::TArcKind::Chord;
        // Words 7 to 4 are the bounding box, then come the start and end points, each stored y
        // before x.
        P.ArcShape(k, w(7), w(6), w(5), w(4), {double(w(3)), double(w(2))}, {double(w(1)), double(w(0))});
      }
      break;
    // The colour comes first, in words 0 and 1, followed by y and x.
    case META_SETPIXEL: if (need(4)) P.SetPixel({double(w(3)), double(w(2))}, Colour(R, 6)); break;
    case META_TEXTOUT: {
      if (!need(1)) break;
      // The string is padded to an even length and the position follows it: 5 characters take 6
      // bytes, which puts y at 14 and x at 16.
      const size_t n = R.U16(6), padded = (n + 1) & ~size_t(1);
      if (!R.Has(8 + padded, 4)) break;
      Text(P, R, 8, R.I16(10 + padded), R.I16(8 + padded), n, 0, nullptr, 0);
      break;
    }
    case META_EXTTEXTOUT: {
      if (!need(4)) break;
      const int32_t y = w(0), x = w(1);
      const size_t n = R.U16(10);
      const uint32_t options = R.U16(12);
      size_t at = 14;
      TRect rect;
      // The rectangle is in the record only when one of these two options is set; without it the
      // string starts at 14.
      const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
      if (hasRect) {
        if (!R.Has(at, 8)) break;
        // Unlike the other parameters, the rectangle is stored left, top, right, bottom.
        rect = TRect{R.I16(at), R.I16(at + 2), R.I16(at + 4), R.I16(at + 6)};
        at += 8;
      }
      // Distances follow the padded string. With a rectangle and 5 characters the string is at 22
      // and the distances at 28; Text ignores them if they are missing.
      const size_t dxAt = at + ((n + 1) & ~size_t(1));
      Text(P, R, at, x, y, n, options, hasRect ? &rect : nullptr, dxAt);
      break;
    }
    case META_PATBLT:
      // The 32-bit raster operation fills words 0 and 1, then height, width, y and x.
      if (need(6)) P.PatBlt(w(5), w(4), w(3), w(2), R.U32(6));
      break;
    // --- regions
    case META_FILLREGION: case META_FRAMEREGION: case META_PAINTREGION: case META_INVERTREGION: {
      if (!need(1)) break;
      const TMetaObject* rgn = P.Object(R.U16(6));
      if (!rgn || rgn->Kind != TMetaObject::TKind::Region || !rgn->Region) break;
      if (Function == META_PAINTREGION) {
        // A paint record names a region but no brush, hence the null.
        P.FillRegion(*rgn->Region, nullptr, true);
      } else if (Function == META_INVERTREGION) {
        P.InvertRegion(*rgn->Region, true);
      } else {
        // Fill and frame records carry a brush index in word 1; a frame also needs its height and
        // width in words 2 and 3.
        if (!need(2)) break;
        const TMetaObject* b = P.Object(R.U16(8));
        if (!b || b->Kind != TMetaObject::TKind::Brush) break;
        if (Function == META_FILLREGION)
          P.FillRegion(*rgn->Region, &b->Brush, true);
        else if (need(4))
          P.FrameRegion(*rgn->Region, b->Brush, w(3), w(2), true);
      }
      break;
    }
    // --- bitmaps
    case META_DIBBITBLT: case META_DIBSTRETCHBLT: {
      const bool stretch = Function == META_DIBSTRETCHBLT;
      const size_t fields = stretch ? 8 : 6;  // after the raster operation
      if (!need(2 + fields)) break;
      const uint32_t rop = R.U32(6);
      // Without a bitmap the record holds one more word and is a pattern operation.
      if (R.Size == 6 + 4 + 2 * (fields + 1)) {
        // Skips the extra word, which lies between the source and destination fields. A plain blit
        // has fields = 6 and a record of 24 bytes, so x, y, width and height are words 8, 7, 6 and
        // 5.
        const size_t b = 1;
        P.PatBlt(w(2 + b + fields - 1), w(2 + b + fields - 2), w(2 + b + fields - 3), w(2 + b + fields - 4), rop);
        break;
      }
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      // The bitmap starts at 22 for a plain blit and at 26 for a stretching one.
      if (!PackedDib(R, 6 + 4 + 2 * fields, info, bits)) break;
      // The plain form stores one size, so words 5 and 4 are passed for both destination and
      // source and nothing is scaled.
      if (stretch)  // source height, width, y, x; destination height, width, y, x
        P.StretchDib(w(9), w(8), w(7), w(6), w(5), w(4), w(3), w(2), info, bits, rop);
      else  // source y, x; height, width; destination y, x
        P.StretchDib(w(7), w(6), w(5), w(4), w(3), w(2), w(5), w(4), info, bits, rop);
      break;
    }
    case META_STRETCHDIB: {
      if (!need(11)) break;
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      // Eleven words after the prefix put the bitmap at 28. Bitmaps whose colour table holds
      // palette indexes are skipped.
      if (R.U16(10) != DIB_RGB_COLORS || !PackedDib(R, 28, info, bits)) break;
      // Raster operation, usage, source height, width, y, x, destination height, width, y, x.
      P.StretchDib(w(10), w(9), w(8), w(7), w(6), w(5), w(4), w(3), info, bits, R.U32(6));
      break;
    }
    case META_SETDIBTODEV: {
      if (!need(9)) break;
      std::vector<uint8_t> info;
      const uint8_t* bits = nullptr;
      if (R.U16(6) != DIB_RGB_COLORS || !PackedDib(R, 24, info, bits)) break;
      // Usage, scan count, first scan, source y, x, height, width, destination y, x.
      P.StretchDib(w(8), w(7), w(6), w(5), w(4), w(3), w(6), w(5), info, bits, SRCCOPY);
      break;
    }
    case META_INTERSECTCLIPRECT: if (need(4)) P.IntersectClipRect(w(3), w(2), w(1), w(0)); break;
    case META_EXCLUDECLIPRECT: if (need(4)) P.ExcludeClipRect(w(3), w(2), w(1), w(0)); break;
    case META_OFFSETCLIPRGN: if (need(2)) P.OffsetClip(w(1), w(0)); break;
    default: break;
  }
}

}  // namespace

void PlayWindowsRecords(TPlayer& P, const uint8_t* Data, size_t Size) {
  const TRecord head{Data, Size};
  // The header gives its own length in 16-bit words: 9 means the first record is at byte 18.
  size_t pos = size_t(head.U16(2)) * 2;
  // Testing pos first keeps the unsigned subtraction from wrapping round.
  while (pos < Size && Size - pos >= 6) {
    const TRecord r{Data + pos, Size - pos};
    // The size counts words and includes the 6-byte prefix; it is doubled in 64 bits so that a
    // huge count cannot wrap to a small one.
    const uint64_t bytes = uint64_t(r.U32(0)) * 2;
    const uint16_t function = r.U16(4);
    // A size below 6 could leave pos standing still, and one past the end leaves no next record to
    // find, so either ends playback.
    if (bytes < 6 || bytes > Size - pos || function == META_EOF) break;
    // The record is cut to its own size, so field checks in Record cannot reach into the next one.
    Record(P, TRecord{Data + pos, size_t(bytes)}, function);
    pos += size_t(bytes);
  }
}

}  // namespace platform::metafile
