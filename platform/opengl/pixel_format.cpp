/*
 * Describes, chooses and sets pixel formats in the WGL manner, using the backend's table of EGL
 * configurations. A format number is the table index plus one, which leaves 0 free to mean failure
 * or no format. The entry points take the backend lock and have the device checked before they
 * read through it. ChoosePixelFormat ranks formats by penalties and settles for the nearest one,
 * while wglChoosePixelFormatARB first drops those that miss a requirement and then sorts the rest.
 * SetPixelFormat must succeed on a window before it can be rendered to, because that call creates
 * the window's EGL surface.
 */
#include "platform/opengl/pixel_format.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/opengl/egl_backend.h"

namespace platform::gl {

namespace {

// How wglChoosePixelFormatARB compares a format's value with the requested one: Exact needs
// equality, Minimum accepts the same or more, and Ignored accepts whatever was asked. Attribute
// queries discard it.
enum class TCriterion { Exact, Minimum, Ignored };

// The value of one attribute for a format; false for attributes this platform does not know.
bool AttribValue(const TBackend& B, const TFormatInfo& F, int32_t Key, int32_t& Value, TCriterion& How) {
  const TPixelFormatDescriptor& d = F.Pfd;
  // Exact is the default, so cases that do not set How filter by equality. A new attribute that
  // counts bits or buffers must set Minimum, or larger formats would be rejected.
  How = TCriterion::Exact;
  switch (Key) {
    case WGL_NUMBER_PIXEL_FORMATS_ARB: Value = int32_t(B.Formats.size()); How = TCriterion::Ignored; return true;
    // Flags are reported as 0 or 1 and matched exactly, so asking for 0 excludes formats that have
    // the ability.
    case WGL_DRAW_TO_WINDOW_ARB: Value = F.Window; return true;
    case WGL_DRAW_TO_BITMAP_ARB: Value = 0; return true;
    case WGL_DRAW_TO_PBUFFER_ARB: Value = F.Pbuffer; return true;
    case WGL_ACCELERATION_ARB:
      // Taken from the driver, so it is the same for each format: on a software rasteriser a
      // request for full acceleration matches nothing.
      Value = B.Info.Software ? WGL_NO_ACCELERATION_ARB : WGL_FULL_ACCELERATION_ARB;
      return true;
    case WGL_NEED_PALETTE_ARB:
    case WGL_NEED_SYSTEM_PALETTE_ARB:
    case WGL_SWAP_LAYER_BUFFERS_ARB:
    case WGL_TRANSPARENT_ARB:
    case WGL_SHARE_DEPTH_ARB:
    case WGL_SHARE_STENCIL_ARB:
    case WGL_SHARE_ACCUM_ARB:
    case WGL_SUPPORT_GDI_ARB:
    // These features are reported as absent and matched exactly: a request for 0 passes, and a
    // request for stereo rejects the whole table.
    case WGL_STEREO_ARB: Value = 0; return true;
    case WGL_SWAP_METHOD_ARB: Value = F.Window ? WGL_SWAP_EXCHANGE_ARB : WGL_SWAP_UNDEFINED_ARB; return true;
    case WGL_SUPPORT_OPENGL_ARB: Value = 1; return true;
    case WGL_DOUBLE_BUFFER_ARB: Value = F.Window; return true;
    case WGL_PIXEL_TYPE_ARB: Value = WGL_TYPE_RGBA_ARB; return true;
    case WGL_NUMBER_OVERLAYS_ARB:
    case WGL_NUMBER_UNDERLAYS_ARB: Value = 0; How = TCriterion::Minimum; return true;
    case WGL_COLOR_BITS_ARB: Value = d.cColorBits; How = TCriterion::Minimum; return true;
    case WGL_RED_BITS_ARB: Value = d.cRedBits; How = TCriterion::Minimum; return true;
    case WGL_GREEN_BITS_ARB: Value = d.cGreenBits; How = TCriterion::Minimum; return true;
    case WGL_BLUE_BITS_ARB: Value = d.cBlueBits; How = TCriterion::Minimum; return true;
    case WGL_ALPHA_BITS_ARB: Value = d.cAlphaBits; How = TCriterion::Minimum; return true;
    // Shifts describe the layout of a pixel and can be queried, but a requested shift does not
    // filter formats.
    case WGL_RED_SHIFT_ARB: Value = d.cRedShift; How = TCriterion::Ignored; return true;
    case WGL_GREEN_SHIFT_ARB: Value = d.cGreenShift; How = TCriterion::Ignored; return true;
    case WGL_BLUE_SHIFT_ARB: Value = d.cBlueShift; How = TCriterion::Ignored; return true;
    case WGL_ALPHA_SHIFT_ARB: Value = d.cAlphaShift; How = TCriterion::Ignored; return true;
    case WGL_ACCUM_BITS_ARB:
    case WGL_ACCUM_RED_BITS_ARB:
    case WGL_ACCUM_GREEN_BITS_ARB:
    case WGL_ACCUM_BLUE_BITS_ARB:
    case WGL_ACCUM_ALPHA_BITS_ARB:
    // No accumulation or auxiliary buffers are reported, so a minimum of 0 passes and a request
    // for 16 accumulation bits rejects every format.
    case WGL_AUX_BUFFERS_ARB: Value = 0; How = TCriterion::Minimum; return true;
    case WGL_DEPTH_BITS_ARB: Value = d.cDepthBits; How = TCriterion::Minimum; return true;
    case WGL_STENCIL_BITS_ARB: Value = d.cStencilBits; How = TCriterion::Minimum; return true;
    case WGL_SAMPLE_BUFFERS_ARB: Value = F.SampleBuffers; How = TCriterion::Minimum; return true;
    case WGL_SAMPLES_ARB: Value = F.Samples; How = TCriterion::Minimum; return true;
    case WGL_MAX_PBUFFER_WIDTH_ARB: Value = F.MaxPbufferWidth; How = TCriterion::Ignored; return true;
    case WGL_MAX_PBUFFER_HEIGHT_ARB: Value = F.MaxPbufferHeight; How = TCriterion::Ignored; return true;
    case WGL_MAX_PBUFFER_PIXELS_ARB: Value = F.MaxPbufferPixels; How = TCriterion::Ignored; return true;
    // Value stays unwritten here; the callers turn this result into ERROR_INVALID_DATA.
    default: return false;
  }
}

// A format that met all requirements, by its one-based number, with its surplus score; the lowest
// score is the best match.
struct TCandidate {
  int32_t Format;
  int64_t Score;
};

// Surplus beyond a requested minimum; a shortfall costs far more than any surplus.
int64_t Distance(int32_t Have, int32_t Want) {
  // With 24 bits wanted, 32 costs 8 while 16 costs 8000, so a format with too much is preferred to
  // one with too little.
  return Have >= Want ? int64_t(Have - Want) : int64_t(Want - Have) * 1000;
}

}  // namespace

int32_t DescribePixelFormat(HGLDC DC, int32_t Format, uint32_t Size, TPixelFormatDescriptor* Descriptor) {
  TBackend* B = Backend();
  if (!B) return 0;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null descriptor asks only for the number of formats, and Format is then not checked.
  if (Descriptor) {
    if (Size < sizeof(uint16_t)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const TFormatInfo* f = FormatInfo(*B, Format);
    if (!f) return 0;
    *Descriptor = f->Pfd;
  }
  return int32_t(B->Formats.size());
}

int32_t ChoosePixelFormat(HGLDC DC, const TPixelFormatDescriptor& Want) {
  TBackend* B = Backend();
  if (!B) return 0;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  // DC is a raw pointer that may already have been released, so this test must come before
  // DC->Kind is read in the loop.
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  int32_t best = 0;
  int64_t bestScore = INT64_MAX;
  for (size_t i = 0; i < B->Formats.size(); ++i) {
    const TFormatInfo& f = B->Formats[i];
    // The utility device renders nowhere, so what it should draw to is only a preference.
    const bool drawsElsewhere = ((Want.dwFlags & PFD_DRAW_TO_WINDOW) && !f.Window) ||
                                ((Want.dwFlags & PFD_DRAW_TO_BITMAP) && !(f.Pfd.dwFlags & PFD_DRAW_TO_BITMAP));
    if (drawsElsewhere && DC->Kind != TDeviceKind::dkUtility) continue;
    // Colour-index requests skip every format and so end in ERROR_INVALID_PIXEL_FORMAT.
    if (Want.iPixelType != PFD_TYPE_RGBA) continue;
    // The weights set the priorities: 10000000 for the wrong drawing target, 1000000 for the wrong
    // buffering and 100000 for each sample buffer. Bit counts are added on top, so changing one
    // weight can reorder the others.
    int64_t score = drawsElsewhere ? 10000000 : 0;
    if (!(Want.dwFlags & PFD_DOUBLEBUFFER_DONTCARE) &&
        bool(Want.dwFlags & PFD_DOUBLEBUFFER) != bool(f.Pfd.dwFlags & PFD_DOUBLEBUFFER))
      score += 1000000;
    // Added to all formats alike, so a stereo request does not change which one wins or make the
    // call fail.
    if (!(Want.dwFlags & PFD_STEREO_DONTCARE) && (Want.dwFlags & PFD_STEREO)) score += 1000000;
    // For 24 wanted colour bits, a 32-bit format adds 8 * 100 = 800 and a 16-bit one adds 8000 *
    // 100 = 800000. Depth, alpha and stencil weigh a tenth of that.
    score += Distance(f.Pfd.cColorBits, Want.cColorBits) * 100;
    if (!(Want.dwFlags & PFD_DEPTH_DONTCARE)) score += Distance(f.Pfd.cDepthBits, Want.cDepthBits) * 10;
    score += Distance(f.Pfd.cAlphaBits, Want.cAlphaBits) * 10;
    score += Distance(f.Pfd.cStencilBits, Want.cStencilBits) * 10;
    score += Distance(0, Want.cAccumBits) + Distance(0, Want.cAuxBuffers);
    // The classic choice never asks for multisampling.
    score += f.SampleBuffers * 100000;
    // The strict comparison keeps the earlier format on a tie, so the result depends on the order
    // of the table.
    if (score < bestScore) {
      bestScore = score;
      best = int32_t(i + 1);
    }
  }
  if (best == 0) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
  return best;
}

int32_t GetPixelFormat(HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return 0;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A window whose format has not been set yet also gives 0, so 0 alone does not prove an error.
  return DeviceFormat(*DC);
}

bool SetPixelFormat(HGLDC DC, int32_t Format, const TPixelFormatDescriptor*) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const TFormatInfo* f = FormatInfo(*B, Format);
  if (!f) return false;
  switch (DC->Kind) {
    // A utility device has no drawable, so its format can be changed at will.
    case TDeviceKind::dkUtility: DC->Format = Format; return true;
    case TDeviceKind::dkPbuffer:
      // A pbuffer's format is fixed with its surface; setting the same one again succeeds without
      // doing anything.
      if (DC->PBuffer->Format == Format) return true;
      SetLastError(ERROR_INVALID_PIXEL_FORMAT);
      return false;
    case TDeviceKind::dkWindow: {
      TWindowRecord& w = *DC->Window;
      // The record is shared by all devices of the window, so a format set through one holds for
      // the others. It can be set once: repeating it succeeds, a different one is refused.
      if (w.Format != 0) {
        if (w.Format == Format) return true;
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return false;
      }
      if (!f->Window) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return false;
      }
      unsigned long native = w.Window;  // the X11 platform takes a pointer to the window id
      EGLSurface s = eglCreatePlatformWindowSurface(B->Dpy, f->Config, &native, nullptr);
      if (s == EGL_NO_SURFACE) {
        SetLastEGLError();
        return false;
      }
      // Surface and format are stored only after creation succeeded. A failed attempt leaves the
      // format at 0, so the caller can try another.
      w.Surface = s;
      w.Format = Format;
      return true;
    }
  }
  return false;
}

bool wglChoosePixelFormatARB(HGLDC DC, const int32_t* IntAttribs, const float* FloatAttribs, uint32_t MaxFormats,
                             int32_t* Formats, uint32_t* NumFormats) {
  // Cleared ahead of the checks, so the caller reads a count of 0 after a failure.
  if (NumFormats) *NumFormats = 0;
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!NumFormats || (MaxFormats > 0 && !Formats)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<std::pair<int32_t, int32_t>> wants;
  // Both lists hold key and value pairs and end at a zero key; a null list is empty. Float values
  // are truncated to integers. If a key occurs twice, both requirements must hold and the later
  // one supplies the surplus.
  for (const int32_t* a = IntAttribs; a && *a; a += 2) wants.emplace_back(a[0], a[1]);
  for (const float* a = FloatAttribs; a && *a != 0.0f; a += 2) wants.emplace_back(int32_t(a[0]), int32_t(a[1]));

  std::vector<TCandidate> found;
  for (size_t i = 0; i < B->Formats.size(); ++i) {
    const TFormatInfo& f = B->Formats[i];
    bool ok = true;
    int64_t colour = 0, depth = 0, stencil = 0, samples = f.Samples;
    for (auto [key, want] : wants) {
      int32_t have = 0;
      TCriterion how;
      // One unknown attribute fails the whole call; it is not skipped, so the caller does not get
      // formats that ignore part of the request.
      if (!AttribValue(*B, f, key, have, how)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
      }
      if (how == TCriterion::Exact && have != want) ok = false;
      if (how == TCriterion::Minimum && have < want) ok = false;
      if (key == WGL_COLOR_BITS_ARB) colour = have - want;
      if (key == WGL_DEPTH_BITS_ARB) depth = have - want;
      if (key == WGL_STENCIL_BITS_ARB) stencil = have - want;
      if (key == WGL_SAMPLES_ARB) samples = have - want;
    }
    if (!ok) continue;
    // When depth was not requested, all of its bits count as surplus, so the leaner format comes
    // first. Stencil is treated the same way, and samples start out with this value.
    if (!std::any_of(wants.begin(), wants.end(), [](auto p) { return p.first == WGL_DEPTH_BITS_ARB; }))
      depth = f.Pfd.cDepthBits;
    if (!std::any_of(wants.begin(), wants.end(), [](auto p) { return p.first == WGL_STENCIL_BITS_ARB; }))
      stencil = f.Pfd.cStencilBits;
    // Best first: fewest surplus colour bits, then depth, stencil and samples.
    const int64_t score = ((colour * 256 + depth) * 256 + stencil) * 256 + samples;
    // Each part outweighs the ones after it while those stay below 256. Eight surplus depth bits
    // score 8 * 65536 = 524288, but one surplus colour bit scores 16777216 and sorts later.
    found.push_back({int32_t(i + 1), score});
  }
  // A stable sort keeps formats with equal scores in table order, so the answer is repeatable.
  std::stable_sort(found.begin(), found.end(),
                   [](const TCandidate& a, const TCandidate& b) { return a.Score < b.Score; });
  const size_t n = std::min<size_t>(found.size(), MaxFormats);
  for (size_t i = 0; i < n; ++i) Formats[i] = found[i].Format;
  *NumFormats = uint32_t(n);
  // Finding no match is still success; the caller must look at the count.
  return true;
}

bool wglGetPixelFormatAttribivARB(HGLDC DC, int32_t Format, int32_t LayerPlane, uint32_t NumAttributes,
                                  const int32_t* Attributes, int32_t* Values) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (LayerPlane != 0 || (NumAttributes > 0 && (!Attributes || !Values))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Asking only for the number of formats works with any format number, even 0, since a caller may
  // not know a valid one yet.
  const bool countOnly = NumAttributes == 1 && Attributes[0] == WGL_NUMBER_PIXEL_FORMATS_ARB;
  const TFormatInfo* f = countOnly ? nullptr : FormatInfo(*B, Format);
  if (!countOnly && !f) return false;
  for (uint32_t i = 0; i < NumAttributes; ++i) {
    TCriterion how;
    // Answered here and not through AttribValue, because f is null in the count-only case and must
    // not be dereferenced.
    if (Attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB) {
      Values[i] = int32_t(B->Formats.size());
      continue;
    }
    // Values are written as they are found, so after a failure the entries before the unknown
    // attribute are already filled in.
    if (!AttribValue(*B, *f, Attributes[i], Values[i], how)) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
  }
  return true;
}

bool wglGetPixelFormatAttribfvARB(HGLDC DC, int32_t Format, int32_t LayerPlane, uint32_t NumAttributes,
                                  const int32_t* Attributes, float* Values) {
  std::vector<int32_t> ints(NumAttributes);
  // The integer version does the locking and look-up into a temporary array, so Values stays
  // untouched when it fails. Integers above 2^24 may be rounded by the conversion to float.
  if (!wglGetPixelFormatAttribivARB(DC, Format, LayerPlane, NumAttributes, Attributes, ints.data())) return false;
  for (uint32_t i = 0; i < NumAttributes; ++i) Values[i] = float(ints[i]);
  return true;
}

}  // namespace platform::gl
