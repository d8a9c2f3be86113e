/*
 * Keeps the memo editor's text and character formats in step. Each character has an entry in
 * CharFormatIndex that points into the shared table CharFormats, whose records count their uses.
 * Edits change Text, CharFormatIndex and TextLen together, then call ResetLayout from the first
 * changed character so that later positions are worked out anew. Formatting commands pass a change
 * function through FormatSelection to SetCharFormats, which finds or adds the resulting records.
 * LoadText has to run after the text, formats and defaults are assigned from outside, since it
 * sets TextLen and fills in missing formats.
 */
#include "imaging/display/text/ie_text_control.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/display/text/ie_memo_format.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

PLATFORM_CLASS_INFO(TIETextControl, platform::TCustomControl, {})

TIETextControl::TIETextControl(platform::TComponent* AOwner)
    : TCustomControl(AOwner),
      BackBitmap(std::make_unique<platform::TBitmap>()),
      DefaultFont(std::make_unique<platform::TFont>()),
      DefaultBackBrush(std::make_unique<platform::TBrush>()),
      BorderPen(std::make_unique<platform::TPen>()),
      FillBrush(std::make_unique<platform::TBrush>()) {
  BackBitmap->SetPixelFormat(platform::TPixelFormat::pf24bit);
  BackBitmap->SetSize(Width(), Height());
  ControlStyle.Include(platform::TControlStyleItem::csOpaque);
  ControlStyle.Include(platform::TControlStyleItem::csDoubleClicks);
  // An editor without an owner, such as the temporary one IEPaintMemoObject makes, gets no text
  // cursor.
  if (AOwner) SetCursor(platform::crIBeam);
  TabStop = true;
  // Reads DefaultFont and DefaultBackBrush, so both must already exist. LoadText does this again
  // once the defaults have been styled.
  CurrentFormat = DefaultFormat();
}

TIETextControl::~TIETextControl() = default;

// The use count is not set here; code that puts the record into CharFormats sets it.
TIEMemoCharFormat TIETextControl::DefaultFormat() const {
  TIEMemoCharFormat f;
  IEMemoSetFontName(f, platform::Utf8ToAnsi(DefaultFont->Name()));
  IEMemoSetFontHeight(f, DefaultFont->Height());
  IEMemoSetFontStyle(f, IEMemoStyleBits(DefaultFont->Style()));
  IEMemoSetFontColor(f, DefaultFont->Color());
  IEMemoSetBackColor(f, DefaultBackBrush->Color());
  IEMemoSetBackStyle(f, DefaultBackBrush->Style());
  IEMemoSetAlignment(f, DefaultAlign);
  return f;
}

// Indexes handed in from a file are checked when read; a stray one still reads a format.
const TIEMemoCharFormat& TIETextControl::FormatOf(int32_t Index) const {
  // The result refers into CharFormats or to CurrentFormat, so it must be copied before the table
  // can grow or CurrentFormat changes.
  if (CharFormats.empty() || !CharFormatIndex || Index < 0 || size_t(Index) >= CharFormatIndex->size())
    return CurrentFormat;
  const uint32_t f = (*CharFormatIndex)[size_t(Index)];
  return f < CharFormats.size() ? CharFormats[f] : CurrentFormat;
}

void TIETextControl::SizeLayoutArrays() {
  // One entry more than there are characters, for the position after the last one. Resizing fills
  // only new entries, so existing layout values stay.
  const size_t n = size_t(TextLen) + 1;
  CharHeight.resize(n, 0);
  CharWidth.resize(n, 0);
  CharLeading.resize(n, 0);
  CharDescent.resize(n, 0);
  CharX.resize(n, -1);
  CharY.resize(n, -1);
}

// Marks everything from From on as not placed (-1) and keeps the layout before it. Inserting one
// character at 2 in a text of 5 gives 7 entries, of which 2 to 6 are reset. TextLen must already
// be updated, because it sets the array size.
void TIETextControl::ResetLayout(int32_t From) {
  SizeLayoutArrays();
  for (size_t i = size_t(std::max(From, 0)); i < CharX.size(); ++i) {
    CharHeight[i] = CharWidth[i] = 0;
    CharLeading[i] = CharDescent[i] = 0;
    CharX[i] = CharY[i] = -1;
  }
}

void TIETextControl::LoadText() {
  ClearSelection();
  CaretPos = 0;
  if (Text) {
    // The text ends at its first zero byte; whatever follows is dropped before TextLen is taken.
    const size_t z = Text->find('\0');
    if (z != std::string::npos) Text->resize(z);
  }
  TextLen = Text ? int32_t(Text->size()) : 0;
  // Characters without an index get 0, the first format. An index longer than the text is left
  // alone here and cut by the next insertion.
  if (!CharFormatIndex) CharFormatIndex.emplace(size_t(TextLen), 0u);
  if (CharFormatIndex->size() < size_t(TextLen)) CharFormatIndex->resize(size_t(TextLen), 0u);
  // With no formats supplied, one default record serves the text, so its use count starts at
  // TextLen.
  if (CharFormats.empty() && TextLen > 0) {
    TIEMemoCharFormat f = DefaultFormat();
    IEMemoSetUseCount(f, TextLen);
    CharFormats.push_back(f);
  }
  ResetLayout(0);
  CurrentFormat = DefaultFormat();
  PaintBackground();
}

// One pass: each index goes down by the number of dropped formats below it (an index past
// the formats by all of them).
void TIETextControl::PurgeFormats() {
  // With use counts 2, 0, 1, 0 this becomes 0, 0, 1, 1, 2: index 2 turns into 1, and a stray index
  // 9 turns into 7, still past the two formats kept.
  std::vector<uint32_t> droppedBelow(CharFormats.size() + 1, 0);
  size_t kept = 0;
  for (size_t i = 0; i < CharFormats.size(); ++i) {
    const bool drop = IEMemoUseCount(CharFormats[i]) == 0;
    droppedBelow[i + 1] = droppedBelow[i] + (drop ? 1 : 0);
    // kept never passes i, so the records can be moved down in place.
    if (!drop) CharFormats[kept++] = CharFormats[i];
  }
  const uint32_t dropped = droppedBelow.back();
  if (dropped == 0) return;
  CharFormats.resize(kept);
  if (CharFormatIndex)
    for (uint32_t& x : *CharFormatIndex) x -= x < droppedBelow.size() ? droppedBelow[x] : dropped;
}

void TIETextControl::Update() {
  ResetLayout(0);
  Invalidate();
}

void TIETextControl::RepaintNow() {
  Invalidate();
  // The qualified call reaches the base class; this class's own Update would throw the layout
  // away.
  TCustomControl::Update();
}

void TIETextControl::SetMemoFixed(bool Value) {
  FMemoFixed = Value;
  // The setting affects the layout, so the old positions are discarded along with the repaint.
  Update();
}

// --- characters and formats --------------------------------------------------------------

namespace {

// Finds formats by their bytes (the use count aside) as SetCharFormat's search does, the
// first equal one, through a hash of the bytes; a new one is appended with a use count of 0.
class TFormatFinder {
public:
  explicit TFormatFinder(std::vector<TIEMemoCharFormat>& Formats) : FFormats(Formats) {
    FIndex.reserve(Formats.size());
    // emplace keeps the entry already there, so duplicate records resolve to the lowest index.
    for (size_t k = 0; k < Formats.size(); ++k) FIndex.emplace(Key(Formats[k]), uint32_t(k));
  }
  // The format's index, its use count one higher (held below 2^31: counts from files are not
  // trusted to leave room).
  uint32_t Use(const TIEMemoCharFormat& F) {
    // The table size is offered as the index of a new record; when the key is already known,
    // emplace ignores it and returns the existing entry.
    const auto [at, added] = FIndex.emplace(Key(F), uint32_t(FFormats.size()));
    if (added) {
      FFormats.push_back(F);
      // The incoming count belongs to wherever F was copied from, so a new record starts from 0
      // and is raised to 1 below.
      IEMemoSetUseCount(FFormats.back(), 0);
    }
    // Taken only after the push_back, which may move the records.
    TIEMemoCharFormat& f = FFormats[at->second];
    IEMemoSetUseCount(f, int32_t(std::min<int64_t>(int64_t(IEMemoUseCount(f)) + 1, INT32_MAX)));
    return at->second;
  }

private:
  static std::string Key(const TIEMemoCharFormat& F) {
    return std::string(reinterpret_cast<const char*>(F.Bytes) + 4, TIEMemoCharFormat::RecordSize - 4);
  }
  // While a finder is in use, records must be added through it alone, or FIndex no longer matches
  // the table.
  std::vector<TIEMemoCharFormat>& FFormats;
  std::unordered_map<std::string, uint32_t> FIndex;
};

}  // namespace

// Index must not be negative. The search is linear, which suits single characters; ranges go
// through SetCharFormats.
void TIETextControl::SetCharFormat(int32_t Index, const TIEMemoCharFormat& F) {
  size_t k = 0;
  while (k < CharFormats.size() && !IEMemoSameFormat(CharFormats[k], F)) ++k;
  if (k == CharFormats.size()) {
    CharFormats.push_back(F);
    IEMemoSetUseCount(CharFormats.back(), 0);
  }
  if (!CharFormatIndex) CharFormatIndex.emplace();
  // Entries created to reach Index point to format 0.
  if (CharFormatIndex->size() <= size_t(Index)) CharFormatIndex->resize(size_t(Index) + 1, 0u);
  (*CharFormatIndex)[size_t(Index)] = uint32_t(k);
  // Counts read from files are not trusted to leave room.
  IEMemoSetUseCount(CharFormats[k], int32_t(std::min<int64_t>(int64_t(IEMemoUseCount(CharFormats[k])) + 1, INT32_MAX)));
}

// SetCharFormat for each character from A up to B with its format changed, the formats
// found through one hash.
void TIETextControl::SetCharFormats(int32_t A, int32_t B, void (*Change)(TIEMemoCharFormat&, const void*),
                                    const void* Arg) {
  A = std::max(A, 0);
  if (A >= B) return;
  if (!CharFormatIndex) CharFormatIndex.emplace();
  // The index grows up to B even past the text, so callers limit B to TextLen.
  if (CharFormatIndex->size() < size_t(B)) CharFormatIndex->resize(size_t(B), 0u);
  TFormatFinder finder(CharFormats);
  for (int32_t i = A; i < B; ++i) {
    // A copy, because Change must not alter a record other characters share, and finder.Use may
    // move the table.
    TIEMemoCharFormat f = FormatOf(i);
    Change(f, Arg);
    (*CharFormatIndex)[size_t(i)] = finder.Use(f);
  }
}

// An index past the end reads the last character: with five characters, 5 reads 4. An empty text
// returns false and leaves F untouched.
bool TIETextControl::GetCharFormat(int32_t Index, TIEMemoCharFormat& F) const {
  if (TextLen <= 0) return false;
  F = FormatOf(std::clamp(Index, 0, TextLen - 1));
  return true;
}

void TIETextControl::InsertChar(char Ch) {
  if (!Text) Text.emplace();
  if (!CharFormatIndex) CharFormatIndex.emplace();
  // Brings the index to exactly one entry per character, so that inserting at the caret is in
  // range and both sequences stay aligned.
  CharFormatIndex->resize(size_t(TextLen), 0u);
  CaretPos = std::clamp(CaretPos, 0, TextLen);
  Text->insert(Text->begin() + CaretPos, Ch);
  // A placeholder that SetCharFormat replaces with the real format and counts.
  CharFormatIndex->insert(CharFormatIndex->begin() + CaretPos, 0u);
  ++TextLen;
  SetCharFormat(CaretPos, CurrentFormat);
  ResetLayout(CaretPos);
  ++CaretPos;
}

// Without Formats, the characters take CurrentFormat. A list shorter than Chars rejects the whole
// insertion before anything changes.
void TIETextControl::InsertText(const std::string& Chars, const std::vector<TIEMemoCharFormat>* Formats) {
  if (Chars.empty() || (Formats && Formats->size() < Chars.size())) return;
  if (!Text) Text.emplace();
  if (!CharFormatIndex) CharFormatIndex.emplace();
  CharFormatIndex->resize(size_t(TextLen), 0u);
  CaretPos = std::clamp(CaretPos, 0, TextLen);
  // Cuts the insertion so that TextLen stays within int32_t.
  const size_t n = std::min(Chars.size(), size_t(INT32_MAX - TextLen));
  std::vector<uint32_t> indexes(n);
  TFormatFinder finder(CharFormats);
  // Repeated formats share one record, and each character adds one to its use count.
  for (size_t i = 0; i < n; ++i) indexes[i] = finder.Use(Formats ? (*Formats)[i] : CurrentFormat);
  Text->insert(size_t(CaretPos), Chars, 0, n);
  CharFormatIndex->insert(CharFormatIndex->begin() + CaretPos, indexes.begin(), indexes.end());
  TextLen += int32_t(n);
  ResetLayout(CaretPos);
  CaretPos += int32_t(n);
  if (Formats) CurrentFormat = (*Formats)[n - 1];
}

// Limits the range to the text, so callers may pass a selection as it is. The caret and selection
// are not adjusted; DeleteSelection does that itself.
void TIETextControl::DeleteRange(int32_t A, int32_t B) {
  A = std::max(A, 0);
  B = std::min(B, TextLen);
  if (A >= B) return;
  if (CharFormatIndex && size_t(A) < CharFormatIndex->size()) {
    // The index may be shorter than the text, so only the entries that exist are released and
    // erased.
    const size_t end = std::min(size_t(B), CharFormatIndex->size());
    for (size_t i = size_t(A); i < end; ++i) {
      const uint32_t f = (*CharFormatIndex)[i];
      // A stray index has no record to release. A record whose count reaches 0 stays in the table
      // until PurgeFormats, so the other characters' indexes remain valid.
      if (f < CharFormats.size())
        IEMemoSetUseCount(CharFormats[f], int32_t(std::max<int64_t>(0, int64_t(IEMemoUseCount(CharFormats[f])) - 1)));
    }
    CharFormatIndex->erase(CharFormatIndex->begin() + A, CharFormatIndex->begin() + std::ptrdiff_t(end));
  }
  Text->erase(size_t(A), size_t(B - A));
  TextLen -= B - A;
  ResetLayout(A);
}

// An Index outside the text does nothing. The caret stays where it is, so the caller has to move
// it.
void TIETextControl::DeleteChar(int32_t Index) {
  if (Index < 0 || Index >= TextLen) return;
  if (CharFormatIndex && size_t(Index) < CharFormatIndex->size()) {
    const uint32_t f = (*CharFormatIndex)[size_t(Index)];
    if (f < CharFormats.size())
      IEMemoSetUseCount(CharFormats[f], int32_t(std::max<int64_t>(0, int64_t(IEMemoUseCount(CharFormats[f])) - 1)));
    CharFormatIndex->erase(CharFormatIndex->begin() + Index);
  }
  Text->erase(size_t(Index), 1);
  --TextLen;
  ResetLayout(Index);
}

void TIETextControl::ClearSelection() { SelStart = SelEnd = 0; }

void TIETextControl::DeleteSelection() {
  // An empty selection deletes nothing and leaves the caret where it is.
  if (!HasSelection()) {
    ClearSelection();
    return;
  }
  DeleteRange(SelStart, SelEnd);
  // Uses SelStart before it is cleared, and clamps against the TextLen that DeleteRange has just
  // shortened.
  CaretPos = std::clamp(SelStart, 0, TextLen);
  ClearSelection();
}

// --- formatting the selection --------------------------------------------------------------

void TIETextControl::FormatSelection(void (*Change)(TIEMemoCharFormat&, const void*), const void* Arg) {
  // Without a selection only CurrentFormat changes, which sets the format of the next typed
  // characters. Change is a plain function pointer, so its lambdas cannot capture; values travel
  // through Arg, which needs to live only for the call.
  if (HasSelection()) {
    SetCharFormats(SelStart, std::min(SelEnd, TextLen), Change, Arg);
    // A new font can alter character sizes, which moves everything from the selection's start on.
    ResetLayout(SelStart);
  }
  Change(CurrentFormat, Arg);
}

// Font must not be null. Background and alignment are left as they were.
void TIETextControl::SetSelectionFont(const platform::TFont* Font) {
  FormatSelection(
      [](TIEMemoCharFormat& f, const void* a) {
        const auto* font = static_cast<const platform::TFont*>(a);
        IEMemoSetFontName(f, platform::Utf8ToAnsi(font->Name()));
        IEMemoSetFontHeight(f, font->Height());
        IEMemoSetFontStyle(f, IEMemoStyleBits(font->Style()));
        IEMemoSetFontColor(f, font->Color());
      },
      Font);
}

void TIETextControl::SetSelectionBackColor(TColor Color) {
  FormatSelection([](TIEMemoCharFormat& f, const void* a) { IEMemoSetBackColor(f, *static_cast<const TColor*>(a)); },
                  &Color);
}

// Every selected character takes the first one's style with the bit inverted, so a mixed
// selection becomes uniform.
void TIETextControl::ToggleSelectionStyle(uint8_t StyleBit) {
  if (!HasSelection()) {
    // XOR flips just the given bit: style 5 (bold and underline) with the bold bit gives 4.
    IEMemoSetFontStyle(CurrentFormat, IEMemoFontStyle(CurrentFormat) ^ StyleBit);
    return;
  }
  // Taken before any record changes, then applied to the selection and CurrentFormat alike.
  const uint8_t style = IEMemoFontStyle(FormatOf(SelStart)) ^ StyleBit;
  FormatSelection([](TIEMemoCharFormat& f, const void* a) { IEMemoSetFontStyle(f, *static_cast<const uint8_t*>(a)); },
                  &style);
}

void TIETextControl::GrowSelectionFont() {
  FormatSelection(
      [](TIEMemoCharFormat& f, const void*) {
        // Growing stops at the largest height drawn (and cannot overflow a stored one).
        const int32_t h = IEMemoBoundFontHeight(IEMemoFontHeight(f));
        // The size grows away from zero and keeps its sign: 12 gives 13, -12 gives -13, 0 gives 1,
        // and 2048 stays 2048.
        IEMemoSetFontHeight(f, IEMemoBoundFontHeight(h < 0 ? h - 1 : h == 0 ? 1 : h + 1));
      },
      nullptr);
}

void TIETextControl::ShrinkSelectionFont() {
  FormatSelection(
      [](TIEMemoCharFormat& f, const void*) {
        // No bound is needed, since the step goes toward zero: 12 gives 11 and -12 gives -11. A
        // stored 0 becomes 1.
        const int32_t h = IEMemoFontHeight(f);
        // Heights of 1 and -1 stay: 0 would mean the default size.
        IEMemoSetFontHeight(f, h < -1 ? h + 1 : h == -1 ? -1 : h <= 1 ? 1 : h - 1);
      },
      nullptr);
}

void TIETextControl::SetParagraphAlign(uint8_t Align) {
  // Works on the caret's paragraph and ignores the selection. In "ab\ncd\nef" with the caret at 4,
  // a becomes 3 and b becomes 5, so the closing line feed keeps its own format.
  int32_t a = std::clamp(CaretPos, 0, TextLen);
  while (a > 0 && (*Text)[size_t(a - 1)] != '\n') --a;
  int32_t b = a;
  while (b < TextLen && (*Text)[size_t(b)] != '\n') ++b;
  SetCharFormats(
      a, b, [](TIEMemoCharFormat& f, const void* v) { IEMemoSetAlignment(f, *static_cast<const uint8_t*>(v)); },
      &Align);
  ResetLayout(a);
  // In an empty paragraph a equals b and no character changes, so this alone carries the alignment
  // to the text typed next.
  IEMemoSetAlignment(CurrentFormat, Align);
}

}  // namespace imaging
