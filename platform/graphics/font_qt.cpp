// Real faces through Qt's font engine. The only file of the graphics layer that sees Qt.
#include <QCoreApplication>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <map>
#include <mutex>

#include "platform/graphics/font_engine.h"

namespace platform::detail {

namespace {

// Qt's font database needs an application object. The program's window layer makes one at
// start-up; code that measures text without it (tests, tools) gets a headless one here.
bool EnsureApplication() {
  // An application object made elsewhere must be a QGuiApplication. With a plain QCoreApplication
  // the answer is false, MakeEngineFace gives null and RealizeFont falls back to the test face.
  if (QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "ravelt";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives as long as the process
  });
  return QCoreApplication::instance() != nullptr;
}

// One lock for all engine faces. It is recursive because MakeEngineFace holds it while the
// TEngineFace constructor calls Advance, which locks again.
std::recursive_mutex& QtLock() {
  static std::recursive_mutex m;
  return m;
}

class TEngineFace : public TFontFace {
public:
  TEngineFace(const QRawFont& Raw, const TLogFont& LF, bool AA, int32_t Em) : FRaw(Raw), FAA(AA) {
    const double asc = FRaw.ascent(), desc = FRaw.descent();
    // The small subtraction keeps float noise from adding a row: 12.0000004 gives 12, while 12.3
    // still gives 13.
    FMetrics.tmAscent = static_cast<int32_t>(std::ceil(asc - 1e-6));
    FMetrics.tmDescent = static_cast<int32_t>(std::ceil(desc - 1e-6));
    FMetrics.tmHeight = FMetrics.tmAscent + FMetrics.tmDescent;
    // What the cell has beyond the em: ascent 15 and descent 4 with an em of 16 leave 3.
    FMetrics.tmInternalLeading = std::max(0, FMetrics.tmHeight - Em);
    FMetrics.tmExternalLeading = std::max(0, static_cast<int32_t>(std::nearbyint(FRaw.leading())));
    FMetrics.tmWeight = LF.lfWeight == 0 ? FW_NORMAL : LF.lfWeight;
    FMetrics.tmItalic = LF.lfItalic;
    FMetrics.tmUnderlined = LF.lfUnderline;
    FMetrics.tmStruckOut = LF.lfStrikeOut;
    FMetrics.tmCharSet = LF.lfCharSet;
    FMetrics.tmPitchAndFamily = VARIABLE_PITCH;
    FMetrics.tmAveCharWidth = Advance(U'x');
    FMetrics.tmMaxCharWidth = static_cast<int32_t>(std::ceil(FRaw.maxCharWidth()));
  }

  const TTextMetric& Metrics() const override { return FMetrics; }

  // Takes no lock itself; Advance and Glyph call it with QtLock held.
  int32_t AdvanceOf(quint32 Index) const {
    const QList<QPointF> adv = FRaw.advancesForGlyphIndexes({Index});
    return adv.isEmpty() ? 0 : static_cast<int32_t>(std::nearbyint(adv.front().x()));
  }
  bool Antialiased() const override { return FAA; }

  int32_t Advance(char32_t C) const override {
    std::lock_guard<std::recursive_mutex> g(QtLock());
    auto it = FGlyphs.find(C);
    if (it != FGlyphs.end()) return it->second.Advance;
    // Measuring needs no glyph image.
    const QList<quint32> idx = FRaw.glyphIndexesForString(QString::fromUcs4(&C, 1));
    return idx.isEmpty() ? 0 : AdvanceOf(idx.front());
  }

  // Renders a character on first use and keeps the result. The returned reference outlasts the
  // lock: map nodes do not move on insertion, entries are not erased, and a finished image is not
  // changed again.
  const TGlyphImage& Glyph(char32_t C) const override {
    std::lock_guard<std::recursive_mutex> g(QtLock());
    auto it = FGlyphs.find(C);
    if (it != FGlyphs.end()) return it->second;
    // Inserted before rendering, so a character without a glyph index, or without ink, is
    // remembered as an empty image and not tried again.
    TGlyphImage& img = FGlyphs[C];
    const QString s = QString::fromUcs4(&C, 1);
    const QList<quint32> idx = FRaw.glyphIndexesForString(s);
    if (idx.isEmpty()) return img;
    img.Advance = AdvanceOf(idx.front());
    // Paint the glyph white on transparent and keep its alpha as coverage. The canvas holds the
    // glyph's outline box with a margin for hinting and smoothing, the origin at whole pixels.
    const QRectF box = FRaw.boundingRect(idx.front());
    // With tmHeight 19 the margin is 4 + 2 = 6. A box starting at -1.3 floors to -2, which puts
    // the origin at column 8; an ascent of 15 above a lower box top puts the baseline at row 21.
    const int32_t margin = 4 + FMetrics.tmHeight / 8;
    const int32_t ox = margin - static_cast<int32_t>(std::floor(std::min(0.0, box.left())));
    const int32_t baseline = margin - static_cast<int32_t>(std::floor(std::min(qreal(-FMetrics.tmAscent), box.top())));
    const int32_t w = ox + static_cast<int32_t>(std::ceil(std::max(qreal(img.Advance), box.right()))) + margin;
    const int32_t h = baseline + static_cast<int32_t>(std::ceil(std::max(qreal(FMetrics.tmDescent), box.bottom()))) + margin;
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
      // The inner block ends the painter before the canvas is read.
      QPainter p(&canvas);
      p.setRenderHint(QPainter::TextAntialiasing, FAA);
      p.setRenderHint(QPainter::Antialiasing, FAA);
      p.setPen(Qt::white);
      QGlyphRun run;
      run.setRawFont(FRaw);
      run.setGlyphIndexes({idx.front()});
      run.setPositions({QPointF(0, 0)});
      p.drawGlyphRun(QPointF(ox, baseline), run);
    }
    // Inclusive bounds of the inked pixels, started inverted; x1 still at -1 afterwards means no
    // ink, and the image then keeps only its advance.
    int32_t x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < h; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
      for (int32_t x = 0; x < w; ++x)
        if (qAlpha(row[x]) > 0) {
          x0 = std::min(x0, x); x1 = std::max(x1, x);
          y0 = std::min(y0, y); y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return img;
    // Back to pen-relative offsets: with the origin at (8, 21), ink from column 9 and row 9 gives
    // Left 1 and Top -12, twelve rows above the baseline.
    img.Left = x0 - ox;
    img.Top = y0 - baseline;
    img.Width = x1 - x0 + 1;
    img.Height = y1 - y0 + 1;
    img.Coverage.resize(size_t(img.Width) * size_t(img.Height));
    for (int32_t y = 0; y < img.Height; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y0 + y));
      for (int32_t x = 0; x < img.Width; ++x) img.Coverage[size_t(y) * size_t(img.Width) + size_t(x)] = uint8_t(qAlpha(row[x0 + x]));
    }
    return img;
  }

private:
  QRawFont FRaw;
  bool FAA;
  TTextMetric FMetrics;
  // Filled by the const Glyph under QtLock; it grows with the characters drawn until the face is
  // destroyed.
  mutable std::map<char32_t, TGlyphImage> FGlyphs;
};

// Weights collapse to three: 700 and up is bold, 1 to 399 light, the rest normal, so 600 draws as
// normal although the metrics report 600.
QFont MakeFont(const std::string& Family, const TLogFont& LF, int32_t PixelSize, bool AA) {
  QFont f(QString::fromStdString(Family));
  f.setPixelSize(std::max(1, PixelSize));
  f.setWeight(LF.lfWeight >= FW_BOLD ? QFont::Bold : (LF.lfWeight > 0 && LF.lfWeight < FW_NORMAL ? QFont::Light : QFont::Normal));
  f.setItalic(LF.lfItalic != 0);
  f.setStyleStrategy(AA ? QFont::PreferAntialias : QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

}  // namespace

// Null for an empty family, which SubstituteFaceName gives for the test face, or when Qt has no
// usable font.
std::shared_ptr<const TFontFace> MakeEngineFace(const TLogFont& LF, const std::string& Family) {
  if (Family.empty() || !EnsureApplication()) return nullptr;
  std::lock_guard<std::recursive_mutex> g(QtLock());
  const bool aa = LF.lfQuality == ANTIALIASED_QUALITY || LF.lfQuality == 5 /* cleartype */;
  // RealizeFont has already limited the height to kMaxFontHeight either way, so abs cannot
  // overflow for its calls.
  int32_t em = LF.lfHeight == 0 ? 16 : std::abs(LF.lfHeight);
  if (LF.lfHeight > 0) {
    // A cell height: scale the em so that ascent + descent come to it.
    const QRawFont probe = QRawFont::fromFont(MakeFont(Family, LF, 100, aa));
    if (!probe.isValid()) return nullptr;
    const double cell = probe.ascent() + probe.descent();
    // A cell of 116 at the 100-pixel probe turns a height of 20 into 17.24, so em 17. Rounding
    // here and in the metrics can leave tmHeight slightly off the height asked for.
    if (cell > 0) em = std::max(1, static_cast<int32_t>(std::nearbyint(LF.lfHeight * 100.0 / cell)));
  }
  const QRawFont raw = QRawFont::fromFont(MakeFont(Family, LF, em, aa));
  if (!raw.isValid()) return nullptr;
  return std::make_shared<TEngineFace>(raw, LF, aa, em);
}

}  // namespace platform::detail
