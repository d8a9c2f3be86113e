/*
 * Walks the TIFF directories of a camera file and collects the maker, the geometry, the data and
 * curve offsets and the camera white balance in the state. ParseRAWTIFF follows the main chain and
 * descends into subdirectories, the Exif directory and from there the maker note. Each directory
 * is opened through RAWOpenDirectory, which keeps a shared list of visited ranges and a budget, so
 * looping offsets come to an end. Entries are handled in file order, and some depend on earlier
 * ones, such as the maker name. Values may lie elsewhere in the file, so each walk returns to the
 * end of the entry before reading the next.
 */
#include "imaging/codecs/raw/raw_tiff.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/raw/raw_identify.h"

namespace imaging {

// Consumes 12 bytes whatever the type. A short fills the first half of the value field, so it is
// read as two bytes: big-endian 01 00 00 00 is 256, not 0x01000000. AnyShortCount takes the first
// short even when the count says that the values lie elsewhere.
TRAWTiffEntry RAWReadTiffEntry(TIERAWState& S, bool AnyShortCount) {
  TRAWTiffEntry e;
  e.Tag = RAWGet2(S);
  e.Type = RAWGet2(S);
  e.Count = RAWGet4(S);
  if (e.Type == 3 && (AnyShortCount || e.Count < 3)) {
    e.Value = RAWGet2(S);
    RAWGet2(S);
  } else {
    e.Value = RAWGet4(S);
  }
  e.End = RAWTell(S);
  return e;
}

int32_t RAWReadEntryCount(TIERAWState& S) {
  const int32_t n = RAWGet2(S);
  // Whole entries that still fit: 30 bytes left make room for 2.
  const int64_t room = std::max<int64_t>(S.FileSize - RAWTell(S), 0) / 12;
  // Entries the file ends before: it was cut inside the directory.
  if (n > room) ++S.InputPastEnd;
  return int32_t(std::min<int64_t>(n, room));
}

// Returns -1 for a refused directory and 0 for an empty one. Loops up to the count do nothing in
// either case, while ParseRAWTIFF ends its chain on -1. On success the position is at the first
// entry.
int32_t RAWOpenDirectory(TIERAWState& S, int64_t Pos, int32_t EntrySize) {
  // A directory the file ends before, or inside of, was cut off: what it held is missing.
  if (Pos >= S.FileSize) ++S.InputPastEnd;
  if (Pos < 0 || Pos >= S.FileSize || S.IFDsParsed >= RAWMaxDirectories) return -1;
  RAWSeek(S, Pos);
  const int32_t n = RAWGet2(S);
  const int64_t room = std::max<int64_t>(S.FileSize - Pos - 2, 0) / EntrySize;
  if (n > room) ++S.InputPastEnd;
  const int32_t count = int32_t(std::min<int64_t>(n, room));
  const int64_t end = Pos + 2 + int64_t(count) * EntrySize;
  // Ranges include the start and exclude the end. Two entries at 100 take 100..125, so a directory
  // at 126 is accepted and one at 125 refused; a link back to a visited directory overlaps itself
  // and is refused too.
  for (const auto& [first, last] : S.VisitedIFDs)
    if (Pos < last && first < end) return -1;
  S.VisitedIFDs.emplace_back(Pos, end);
  ++S.IFDsParsed;
  return count;
}

namespace {

bool StartsWith(const char* Text, const char* Prefix) { return std::strncmp(Text, Prefix, std::strlen(Prefix)) == 0; }

// A zero divisor gives 0, which RAWChooseMultipliers takes as no camera multiplier.
float Ratio(float a, float b) { return b != 0 ? a / b : 0; }

// A text of four bytes or fewer sits in its entry; a longer one at the entry's offset (At).
void ReadEntryName(TIERAWState& S, const TRAWTiffEntry& E, int64_t At, char (&Name)[64]) {
  if (E.Count > 4) {
    RAWSeek(S, At);
    return RAWReadName(S, Name);
  }
  std::memset(Name, 0, sizeof Name);
  // End - 4 is the value field itself. Its bytes are read again as they lie, since Value has
  // already been combined in the file's byte order.
  RAWSeek(S, E.End - 4);
  RAWRead(S, Name, int32_t(E.Count));
}

}  // namespace

void ParseRAWTIFF(TIERAWState& S, int64_t Base) {
  RAWSeek(S, Base);
  // Both bytes of the mark are equal (II or MM), so the result does not depend on the Order in
  // force before.
  S.Order = RAWGet2(S);
  RAWGet2(S);
  int32_t width = 0, height = 0;
  uint32_t firstStrip = 0, secondStrip = 0;
  for (;;) {
    // The link to the next directory follows the last entry, which is where the seek to e.End
    // leaves the position.
    const uint32_t next = RAWGet4(S);
    if (next == 0 || Base + int64_t(next) >= S.FileSize) break;
    const int32_t entries = RAWOpenDirectory(S, Base + next, 12);
    if (entries < 0) break;
    for (int32_t i = 0; i < entries; ++i) {
      const TRAWTiffEntry e = RAWReadTiffEntry(S);
      // Only the tags below that point at data move there.
      const int64_t at = Base + int64_t(e.Value);
      switch (e.Tag) {
        case 17:
          // Fixed point with eight fraction bits: 384 means 1.5.
          S.CameraRed = float(e.Value) / 256;
          break;
        case 18:
          S.CameraBlue = float(e.Value) / 256;
          break;
        case 256:
          width = int32_t(e.Value);
          break;
        case 257:
          height = int32_t(e.Value);
          break;
        case 271:
          ReadEntryName(S, e, at, S.Make);
          break;
        case 272:
          ReadEntryName(S, e, at, S.Model);
          break;
        case 273:
          // The value is kept both as an offset and as the place of a list whose first word is
          // read; which one applies depends on the maker and is settled after the walk.
          firstStrip = e.Value;
          RAWSeek(S, at);
          secondStrip = RAWGet4(S);
          break;
        case 291:
          S.CurveOffset = e.Value;
          S.CurveLength = int32_t(std::min<uint32_t>(e.Count, INT32_MAX));
          break;
        case 305: {
          char software[64];
          RAWSeek(S, at);
          RAWRead(S, software, 64);
          // Blanks the maker, which also opens the way to the size test for an empty Make at the
          // end.
          if (std::strncmp(software, "Adobe", 5) == 0) S.Make[0] = 0;
          break;
        }
        case 324:
          RAWSetText(S.Make, "Leaf");
          // Takes the size seen so far, so tags 256 and 257 must come before this one.
          S.RawWidth = width;
          S.RawHeight = height;
          if (e.Count < 2) {
            S.DataOffset = e.Value;
          } else {
            RAWSeek(S, at);
            S.DataOffset = RAWGet4(S);
          }
          break;
        case 330: {
          uint32_t count = e.Count;
          if (count > 2 && std::strcmp(S.Make, "Kodak") == 0) count = 2;
          if (count < 2) {
            // A single offset is the value itself; several form a list that the value points at.
            ParseRAWSubIFD(S, Base, Base + int64_t(e.Value));
          } else {
            // Offsets the walk refuses do not use up its budget, so the count is cut to it.
            count = std::min<uint32_t>(count, RAWMaxDirectories);
            for (uint32_t k = 0; k < count && S.IFDsParsed < RAWMaxDirectories; ++k) {
              // Sought anew for each offset, because parsing a subdirectory moves the position.
              RAWSeek(S, Base + int64_t(e.Value) + 4 * int64_t(k));
              const uint32_t sub = RAWGet4(S);
              ParseRAWSubIFD(S, Base, Base + int64_t(sub));
            }
          }
          break;
        }
        case 33405:
          ReadEntryName(S, e, at, S.Model2);
          break;
        case 34665:
          ParseRAWExif(S, Base, at);
          break;
        default:
          break;
      }
      RAWSeek(S, e.End);
    }
  }
  if (StartsWith(S.Make, "OLYMPUS")) {
    // Cuts whatever follows the seven letters, so later comparisons see the bare name.
    S.Make[7] = 0;
    S.RawWidth = width;
    // Rounds up to an even number of rows: 1935 becomes 1936.
    S.RawHeight = int32_t((int64_t(height) + 1) & ~int64_t(1));
    S.DataOffset = secondStrip;
  }
  // Replaces an offset that a subdirectory may have set during the walk.
  if (std::strcmp(S.Make, "Canon") == 0 && std::strcmp(S.Model, "EOS D2000C") != 0) S.DataOffset = firstStrip;
  if (S.Make[0] == 0 && width == 680 && height == 680) {
    RAWSetText(S.Make, "Imacon");
    RAWSetText(S.Model, "Ixpress");
  }
}

// Writes straight into the state, so when several subdirectories hold the same tag, the last one
// parsed wins.
void ParseRAWSubIFD(TIERAWState& S, int64_t Base, int64_t IFDPos) {
  const int32_t entries = RAWOpenDirectory(S, IFDPos, 12);
  for (int32_t i = 0; i < entries; ++i) {
    const TRAWTiffEntry e = RAWReadTiffEntry(S);
    switch (e.Tag) {
      case 256:
        // Capped because a larger value would turn negative as a signed size.
        S.RawWidth = int32_t(std::min<uint32_t>(e.Value, INT32_MAX));
        break;
      case 257:
        S.RawHeight = int32_t(std::min<uint32_t>(e.Value, INT32_MAX));
        break;
      case 259:
        S.TiffCompression = e.Value;
        break;
      case 262:
        S.Photometric = e.Value;
        break;
      case 273:
        // With one strip the value is its offset; otherwise it points at a list, and the first
        // word there is used.
        if (e.Count == 1) {
          S.DataOffset = e.Value;
        } else {
          RAWSeek(S, Base + int64_t(e.Value));
          S.DataOffset = RAWGet4(S);
        }
        break;
      case 291:
        S.CurveOffset = e.Value;
        S.CurveLength = int32_t(std::min<uint32_t>(e.Count, INT32_MAX));
        break;
      default:
        break;
    }
    RAWSeek(S, e.End);
  }
}

void ParseRAWExif(TIERAWState& S, int64_t Base, int64_t IFDPos) {
  const int32_t entries = RAWOpenDirectory(S, IFDPos, 12);
  for (int32_t i = 0; i < entries; ++i) {
    const TRAWTiffEntry e = RAWReadTiffEntry(S);
    // Relies on Make having been read already by the main directory.
    if (e.Tag == 37500 && (StartsWith(S.Make, "NIKON") || StartsWith(S.Make, "OLYMPUS")))
      ParseRAWMakerNote(S, Base + int64_t(e.Value));
    RAWSeek(S, e.End);
  }
}

// Finds the directory in one of three layouts. After "Nikon" comes an embedded TIFF header with
// its own byte order, and offsets count from it; after "OLYMP" the directory starts 8 bytes in;
// otherwise it starts at once. In the last two, header stays 0 and offsets count from the start of
// the file.
void ParseRAWMakerNote(TIERAWState& S, int64_t Start) {
  const uint16_t outerOrder = S.Order;
  RAWSeek(S, Start);
  char buf[10];
  RAWRead(S, buf, 10);
  int64_t header = 0;
  int64_t ifd = Start;
  if (std::strncmp(buf, "Nikon", 5) == 0) {
    // Ten bytes past Start: with Start 1000 the header is at 1010, and a stored offset of 8 puts
    // the directory at 1018.
    header = RAWTell(S);
    S.Order = RAWGet2(S);
    RAWGet2(S);
    ifd = header + int64_t(RAWGet4(S));
  } else if (std::strncmp(buf, "OLYMP", 5) == 0) {
    ifd = Start + 8;
  }
  if (const int32_t entries = RAWOpenDirectory(S, ifd, 12); entries >= 0) {
    for (int32_t i = 0; i < entries; ++i) {
      const TRAWTiffEntry e = RAWReadTiffEntry(S, true);
      const int64_t at = header + int64_t(e.Value);
      switch (e.Tag) {
        case 12: {
          RAWSeek(S, at);
          // The initialisers run from left to right, so a to d follow the order in the file.
          const float a = float(RAWGet4(S)), b = float(RAWGet4(S));
          const float c = float(RAWGet4(S)), d = float(RAWGet4(S));
          S.CameraRed = Ratio(a, b);
          S.CameraBlue = Ratio(c, d);
          break;
        }
        case 140:
          S.CurveOffset = uint32_t(at + 2112);
          break;
        case 150:
          S.CurveOffset = uint32_t(at + 2);
          break;
        case 151:
          // An exact match, trailing space included, against the Model read earlier from the main
          // directory.
          if (std::strcmp(S.Model, "NIKON D100 ") == 0) {
            RAWSeek(S, at + 72);
            S.CameraRed = float(RAWGet2(S)) / 256;
            S.CameraBlue = float(RAWGet2(S)) / 256;
          } else if (std::strcmp(S.Model, "NIKON D2H") == 0) {
            RAWSeek(S, at + 10);
            const float a = RAWGet2(S), b = RAWGet2(S), c = RAWGet2(S), d = RAWGet2(S);
            S.CameraRed = Ratio(a, b);
            // The second pair is divided the other way round than for the D70: words 512, 256,
            // 256, 384 give red 2 and blue 1.5.
            S.CameraBlue = Ratio(d, c);
          } else if (std::strcmp(S.Model, "NIKON D70") == 0) {
            RAWSeek(S, at + 20);
            const float a = RAWGet2(S), b = RAWGet2(S), c = RAWGet2(S), d = RAWGet2(S);
            S.CameraRed = Ratio(a, b);
            S.CameraBlue = Ratio(c, d);
          }
          break;
        case 4119:
          S.CameraRed = float(e.Value) / 256;
          break;
        case 4120:
          S.CameraBlue = float(e.Value) / 256;
          break;
        default:
          break;
      }
      RAWSeek(S, e.End);
    }
  }
  // The callers still have entries to read in the outer byte order, so it is restored even when
  // the directory was refused.
  S.Order = outerOrder;
}

}  // namespace imaging
