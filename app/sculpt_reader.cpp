/*
 * Builds a triangle model either from a sculpt image, whose sampled pixels become vertex
 * positions, or as a unit sphere when the image cannot be used. LoadSculptMap reads the file and
 * passes on whether the author tag was found. LoadSculptBitmap then picks a grid from the image
 * size, decodes one control point per grid corner and joins the points into faces. Both turn to
 * MakeDefaultSphere when their input fails, so the caller still gets a model with normals.
 */
#include "app/sculpt_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/imaging_adapter.h"
#include "app/progress_pump.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/stream.h"

namespace app {

// 127 is the zero of each axis: 0 gives -1, 127 gives 0 and 255 gives 128/127, slightly above 1.
TDbl3D DecodeSculptPixel(uint32_t Color) {
  const int32_t R = Color & 0xFF, G = (Color >> 8) & 0xFF, B = (Color >> 16) & 0xFF;
  return {(R - 127) / 127.0, (G - 127) / 127.0, (B - 127) / 127.0};
}

// Red and green change places and each axis is negated about 128: R 255, G 128, B 1 becomes (0,
// -1, 1).
TDbl3D DecodeTaggedSculptPixel(uint32_t Color) {
  const int32_t R = Color & 0xFF, G = (Color >> 8) & 0xFF, B = (Color >> 16) & 0xFF;
  return {(128 - G) / 127.0, (128 - R) / 127.0, (128 - B) / 127.0};
}

namespace {

struct TGridRow {
  double Ratio;
  int32_t Columns, Rows;
  int32_t Widths[4];  // for steps 2, 4, 8, 16
};

// In each row Columns / Rows equals Ratio and Columns times the step equals the width, so a grid
// spans its image exactly. The ratios are powers of two, which a double holds without rounding;
// the exact comparison in SculptGridFor relies on that.
constexpr TGridRow GridTable[] = {
    {1.0, 32, 32, {64, 128, 256, 512}},           {4.0, 64, 16, {128, 256, 512, 1024}},
    {16.0, 128, 8, {256, 512, 1024, 2048}},       {64.0, 256, 4, {512, 1024, 2048, 4096}},
    {1.0 / 4, 16, 64, {32, 64, 128, 256}},        {1.0 / 16, 8, 128, {16, 32, 64, 128}},
    {1.0 / 64, 4, 256, {8, 16, 32, 64}},
};

}  // namespace

// 256 x 64 has ratio 4 and the second width of that row, giving 64 x 16 quads and step 4. 100 x
// 100 matches a ratio but no width: the result is false, yet Columns and Rows are already
// overwritten.
bool SculptGridFor(int32_t Width, int32_t Height, int32_t& Columns, int32_t& Rows, int32_t& Step) {
  // Compared exactly, as reals; 0 x 0 gives NaN and matches nothing.
  const double Ratio = static_cast<double>(Width) / static_cast<double>(Height);
  for (const TGridRow& Row : GridTable) {
    if (Ratio != Row.Ratio) continue;
    Columns = Row.Columns;
    Rows = Row.Rows;
    for (int32_t i = 0; i < 4; ++i)
      if (Row.Widths[i] == Width) {
        Step = 2 << i;
        return true;
      }
    return false;
  }
  return false;
}

// A grid of quads needs one more point than quads each way, so 32 x 32 quads take 33 x 33 points.
void AllocControlGrid(TCtrlPt& Grid, int32_t Columns, int32_t Rows) {
  Grid.assign(static_cast<size_t>(Columns + 1), std::vector<TDbl3D>(static_cast<size_t>(Rows + 1)));
}

namespace {

// The system's reason when the file cannot be opened for reading; empty when it can.
std::string OpenFailure(const std::string& FileName) {
  errno = 0;
  std::FILE* F = std::fopen(FileName.c_str(), "rb");
  if (F) {
    std::fclose(F);
    return {};
  }
  return platform::SysErrorMessage(errno);
}

}  // namespace

int32_t LoadImageToBitmap(const std::string& FileName, platform::TBitmap& Bitmap, TModelLoadReport* Report) {
  try {
    imaging::TIEBitmap Image;
    TImageFileInfo Info;
    LoadImageFile(FileName, Image, &Info);
    ImageToBitmap32(Image, Bitmap);
    return Info.TGAAuthor == VendrilAuthor ? 1 : 0;
  } catch (...) {
    // The exception does not tell a locked or absent file from a bad one, so the file is opened
    // again: if that works, the contents are to blame.
    const std::string Reason = OpenFailure(FileName);
    NoteModelProblem(Report, Reason.empty() ? TModelProblem::NotAnImage : TModelProblem::Unreadable, Reason);
    return -1;
  }
}

void LoadSculptMap(TOBJState& Model, const std::string& FileName, TProgressPump& Pump, TModelLoadReport* Report) {
  TBusyScope Busy(Pump);
  platform::TBitmap Bitmap;
  const int32_t Loaded = LoadImageToBitmap(FileName, Bitmap, Report);
  if (Loaded < 0) {
    MakeDefaultSphere(Model, Pump);
    return;
  }
  LoadSculptBitmap(Model, Bitmap, Loaded == 1, Pump, Report);
}

void LoadSculptBitmap(TOBJState& Model, platform::TBitmap& Bitmap, bool Tagged, TProgressPump& Pump,
                      TModelLoadReport* Report) {
  TBusyScope Busy(Pump);
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  int32_t C = 0, R = 0, Step = 0;
  if (!SculptGridFor(W, H, C, R, Step)) {
    if (W > 0 && H > 0)
      NoteModelProblem(Report, TModelProblem::NotASculptSize, std::to_string(W) + " x " + std::to_string(H));
    else
      NoteModelProblem(Report, TModelProblem::NotAnImage);
    MakeDefaultSphere(Model, Pump);
    return;
  }
  // Pixel steps four bytes per pixel, so the conversion must come before the first read.
  if (Bitmap.PixelFormat() != platform::TPixelFormat::pf32bit) Bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
  TCtrlPt P;
  AllocControlGrid(P, C, R);
  auto Pixel = [&](int32_t x, int32_t y) {
    const uint8_t* p = Bitmap.ScanLine(y) + static_cast<size_t>(x) * 4;
    // The row holds blue, green, red in memory; the decoders expect red in the low byte.
    const uint32_t Color = p[2] | (p[1] << 8) | (p[0] << 16);
    return Tagged ? DecodeTaggedSculptPixel(Color) : DecodeSculptPixel(Color);
  };
  for (int32_t r = 0; r <= R; ++r) {
    // The last row and column must land on the image edge, not beyond it. For 64 x 64 with step 2
    // the rows read are 0, 2 .. 62, 63 and the columns 0, 1, 3 .. 63.
    const int32_t y = r < R ? r * Step : H - 1;
    for (int32_t c = 0; c <= C; ++c) P[c][r] = Pixel(c == 0 ? 0 : c * Step - 1, y);
  }
  Model.Count = C * R * 2;
  Model.Faces.assign(static_cast<size_t>(Model.Count), TObjFace{});
  int32_t k = 0;
  for (int32_t r = 0; r < R; ++r)
    for (int32_t c = 0; c < C; ++c, k += 2) {
      const double u0 = static_cast<double>(c) / C, u1 = static_cast<double>(c + 1) / C;
      const double v0 = static_cast<double>(r) / R, v1 = static_cast<double>(r + 1) / R;
      // The two faces of a quad share the diagonal from (c, r + 1) to (c + 1, r) and list their
      // corners in the same turning sense, so a flat quad faces one way.
      TObjFace& F0 = Model.Faces[k];
      F0.V[0] = P[c][r], F0.V[1] = P[c][r + 1], F0.V[2] = P[c + 1][r];
      F0.UV[0] = {u0, v0, 0}, F0.UV[1] = {u0, v1, 0}, F0.UV[2] = {u1, v0, 0};
      TObjFace& F1 = Model.Faces[k + 1];
      F1.V[0] = P[c + 1][r + 1], F1.V[1] = P[c + 1][r], F1.V[2] = P[c][r + 1];
      F1.UV[0] = {u1, v1, 0}, F1.UV[1] = {u1, v0, 0}, F1.UV[2] = {u0, v1, 0};
    }
  ComputeModelNormals(Model, Pump);
}

// A runs around the z axis and B from the +z pole to the -z pole, both 0 to 32. A = 32 returns to
// the position of A = 0, up to rounding, but with u = 1, which lets the texture end at the seam
// instead of running backwards.
void SpherePoint(int32_t A, int32_t B, TDbl3D& Position, TDbl2D& TexCoord) {
  const double Phi = 2 * std::numbers::pi * A / 32, Theta = std::numbers::pi * B / 32;
  Position = {std::cos(Phi) * std::sin(Theta), std::sin(Phi) * std::sin(Theta), std::cos(Theta)};
  TexCoord = {A / 32.0, B / 32.0, 0};
}

void MakeDefaultSphere(TOBJState& Model, TProgressPump& Pump) {
  TBusyScope Busy(Pump);
  Model.Count = 2048;
  Model.Faces.assign(2048, TObjFace{});
  auto Corner = [](TObjFace& F, int32_t k, int32_t a, int32_t b) { SpherePoint(a, b, F.V[k], F.UV[k]); };
  int32_t k = 0;
  for (int32_t i = 0; i < 32; ++i)
    for (int32_t j = 0; j < 32; ++j, k += 2) {
      // At i = 0 corners 0 and 2 of this face both lie on the pole, so it has no area.
      TObjFace& F0 = Model.Faces[k];
      Corner(F0, 0, j, i), Corner(F0, 1, j, i + 1), Corner(F0, 2, j + 1, i);
      TObjFace& F1 = Model.Faces[k + 1];
      Corner(F1, 0, j + 1, i + 1), Corner(F1, 1, j + 1, i), Corner(F1, 2, j, i + 1);
    }
  ComputeModelNormals(Model, Pump);
}

}  // namespace app
