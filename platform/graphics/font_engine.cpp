#include "platform/graphics/font_engine.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <mutex>

#include "platform/rtl/text_encoding.h"

namespace platform {

TFontFace::~TFontFace() = default;

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The faces used last, the most recent first. Heights, names and styles come from files (text
// objects, memo formats): only so many faces are kept, a face still in use living on with its
// users.
constexpr size_t kMaxCachedFaces = 64;

struct TFontCache {
  using TEntry = std::pair<std::string, std::shared_ptr<const TFontFace>>;
  std::mutex Lock;
  std::list<TEntry> Faces;
  std::map<std::string, std::list<TEntry>::iterator> Index;

  // The cached face for Key, made the most recent; null when there is none.
  std::shared_ptr<const TFontFace> Find(const std::string& Key) {
    auto it = Index.find(Key);
    if (it == Index.end()) return nullptr;
    Faces.splice(Faces.begin(), Faces, it->second);
    return it->second->second;
  }
  void Add(const std::string& Key, std::shared_ptr<const TFontFace> Face) {
    Faces.emplace_front(Key, std::move(Face));
    Index[Key] = Faces.begin();
    if (Faces.size() > kMaxCachedFaces) {
      Index.erase(Faces.back().first);
      Faces.pop_back();
    }
  }
  void Clear() {
    Index.clear();
    Faces.clear();
  }
};

TFontCache& Cache() {
  static TFontCache c;
  return c;
}

std::string Key(const TLogFont& LF) {
  uint8_t b[TLogFont::RecordSize];
  LF.WriteTo(b);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace

std::string SubstituteFaceName(const std::string& Name) {
  static const std::pair<const char*, const char*> kTable[] = {
      {"tahoma", "DejaVu Sans"},          {"arial", "DejaVu Sans"},           {"ms sans serif", "DejaVu Sans"},
      {"microsoft sans serif", "DejaVu Sans"}, {"verdana", "DejaVu Sans"},  {"segoe ui", "DejaVu Sans"},
      {"ms shell dlg", "DejaVu Sans"},    {"ms shell dlg 2", "DejaVu Sans"},  {"system", "DejaVu Sans"},
      {"courier new", "DejaVu Sans Mono"}, {"courier", "DejaVu Sans Mono"}, {"lucida console", "DejaVu Sans Mono"},
      {"times new roman", "DejaVu Serif"}, {"times", "DejaVu Serif"},
  };
  const std::string l = Lower(Name);
  if (l == Lower(kTestFaceName)) return "";
  for (const auto& e : kTable)
    if (l == e.first) return e.second;
  return Name.empty() ? "DejaVu Sans" : Name;
}

std::shared_ptr<const TFontFace> RealizeFont(const TLogFont& Asked) {
  TLogFont LF = Asked;
  LF.lfHeight = std::clamp(LF.lfHeight, -kMaxFontHeight, kMaxFontHeight);
  // A face is the same at every angle (text output turns the line itself): turned labels at
  // many angles share one face and its glyphs instead of pushing each other out of the cache.
  LF.lfEscapement = 0;
  LF.lfOrientation = 0;
  TFontCache& c = Cache();
  const std::string key = Key(LF);
  {
    std::lock_guard<std::mutex> g(c.Lock);
    if (auto face = c.Find(key)) return face;
  }
  std::shared_ptr<const TFontFace> face;
  const std::string name = LF.FaceName();
  if (Lower(name) != Lower(kTestFaceName)) face = detail::MakeEngineFace(LF, SubstituteFaceName(name));
  // Without a usable engine face the test face keeps text measurable and drawable.
  if (!face) face = detail::MakeTestFace(LF);
  std::lock_guard<std::mutex> g(c.Lock);
  // Another thread may have made the same face meanwhile: its face is the one kept.
  if (auto made = c.Find(key)) return made;
  c.Add(key, face);
  return face;
}

void ClearFontCache() {
  std::lock_guard<std::mutex> g(Cache().Lock);
  Cache().Clear();
}

std::u32string DecodeText(const std::string& T) {
  std::u32string out;
  size_t i = 0;
  while (i < T.size()) {
    const uint8_t b = static_cast<uint8_t>(T[i]);
    int n = 0;
    char32_t cp = 0;
    if (b < 0x80) { out.push_back(b); ++i; continue; }
    if ((b & 0xE0) == 0xC0) { n = 1; cp = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { n = 2; cp = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { n = 3; cp = b & 0x07; }
    bool ok = n > 0;
    for (int k = 1; ok && k <= n; ++k) {
      if (i + k >= T.size()) { ok = false; break; }
      const uint8_t c = static_cast<uint8_t>(T[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    if (ok && cp >= 0x80 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(cp);
      i += static_cast<size_t>(n) + 1;
    } else {
      out.push_back(char32_t(AnsiCharToUnicode(b)));
      ++i;
    }
  }
  return out;
}

namespace detail {

namespace {

class TTestFace : public TFontFace {
public:
  explicit TTestFace(const TLogFont& LF) {
    const int32_t h = LF.lfHeight == 0 ? 16 : (LF.lfHeight < 0 ? -LF.lfHeight : LF.lfHeight);
    FAdvance = h / 2 + (LF.lfWeight >= FW_BOLD ? 1 : 0);
    FMetrics.tmAscent = h - h / 4;
    FMetrics.tmDescent = h / 4;
    FMetrics.tmHeight = h;
    FMetrics.tmAveCharWidth = FAdvance;
    FMetrics.tmMaxCharWidth = FAdvance;
    FMetrics.tmWeight = LF.lfWeight == 0 ? FW_NORMAL : LF.lfWeight;
    FMetrics.tmItalic = LF.lfItalic;
    FMetrics.tmUnderlined = LF.lfUnderline;
    FMetrics.tmStruckOut = LF.lfStrikeOut;
    FMetrics.tmCharSet = LF.lfCharSet;
    FMetrics.tmPitchAndFamily = FIXED_PITCH;
    FBox.Advance = FAdvance;
    FBox.Width = std::max(0, FAdvance - 1);
    FBox.Height = FMetrics.tmAscent;
    FBox.Top = -FMetrics.tmAscent;
    FBox.Coverage.assign(size_t(FBox.Width) * size_t(FBox.Height), 255);
    FBlank.Advance = FAdvance;
  }
  const TTextMetric& Metrics() const override { return FMetrics; }
  int32_t Advance(char32_t) const override { return FAdvance; }
  const TGlyphImage& Glyph(char32_t C) const override { return (C <= 0x20 || C == 0x7F || C == 0xA0) ? FBlank : FBox; }
  bool Antialiased() const override { return false; }

private:
  TTextMetric FMetrics;
  int32_t FAdvance = 0;
  TGlyphImage FBox, FBlank;
};

}  // namespace

std::shared_ptr<const TFontFace> MakeTestFace(const TLogFont& LF) { return std::make_shared<TTestFace>(LF); }

}  // namespace detail

}  // namespace platform
