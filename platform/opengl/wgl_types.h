// Handles, pixel-format descriptor and constants of the window-system binding of OpenGL
// that the 3D engine was written against, as our stand-in provides them.
#pragma once

#include <cstdint>

namespace platform::gl {

// Opaque handles. A device is what a context renders to (a window, a pbuffer, or the
// drawable-less utility device); a render context is an OpenGL context.
struct TGLDevice;
// Only declared here, so code with just this header can store and compare handles but not look
// inside them.
struct TGLRenderContext;
struct TGLPbuffer;
using HGLDC = TGLDevice*;
using HGLRC = TGLRenderContext*;
using HPBUFFERARB = TGLPbuffer*;
// A native window: an X11 window id.
using TNativeWindow = unsigned long;

// Device object types, as the graphics device interface numbers them.
constexpr uint32_t OBJ_DC = 3;
constexpr uint32_t OBJ_METADC = 4;
// GetObjectType reports this for a pbuffer's device, which draws off screen.
constexpr uint32_t OBJ_MEMDC = 10;
constexpr uint32_t OBJ_ENHMETADC = 12;

// Order and widths follow the Win32 PIXELFORMATDESCRIPTOR: 8 bytes of header and flags, 20
// single-byte fields and three 4-byte masks make 40 with no padding. Moving or widening a field
// would break that layout.
struct TPixelFormatDescriptor {
  // The structure's own size in bytes; it must stay equal to the sum of the fields.
  uint16_t nSize = 40;
  uint16_t nVersion = 1;
  uint32_t dwFlags = 0;
  uint8_t iPixelType = 0;
  uint8_t cColorBits = 0;
  uint8_t cRedBits = 0;
  // A shift is the position of the channel's lowest bit in the pixel: 8 red bits with shift 16
  // occupy bits 16 to 23.
  uint8_t cRedShift = 0;
  uint8_t cGreenBits = 0;
  uint8_t cGreenShift = 0;
  uint8_t cBlueBits = 0;
  uint8_t cBlueShift = 0;
  uint8_t cAlphaBits = 0;
  uint8_t cAlphaShift = 0;
  uint8_t cAccumBits = 0;
  uint8_t cAccumRedBits = 0;
  uint8_t cAccumGreenBits = 0;
  uint8_t cAccumBlueBits = 0;
  uint8_t cAccumAlphaBits = 0;
  uint8_t cDepthBits = 0;
  uint8_t cStencilBits = 0;
  uint8_t cAuxBuffers = 0;
  uint8_t iLayerType = 0;
  uint8_t bReserved = 0;
  uint32_t dwLayerMask = 0;
  uint32_t dwVisibleMask = 0;
  uint32_t dwDamageMask = 0;
};

// The dwFlags values are single bits to be combined with OR. A double-buffered OpenGL window
// format has 0x1 | 0x4 | 0x20 = 0x25.
constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_STEREO = 0x00000002;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr uint32_t PFD_SUPPORT_GDI = 0x00000010;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint32_t PFD_GENERIC_FORMAT = 0x00000040;
constexpr uint32_t PFD_NEED_PALETTE = 0x00000080;
constexpr uint32_t PFD_NEED_SYSTEM_PALETTE = 0x00000100;
constexpr uint32_t PFD_SWAP_EXCHANGE = 0x00000200;
constexpr uint32_t PFD_SWAP_COPY = 0x00000400;
constexpr uint32_t PFD_GENERIC_ACCELERATED = 0x00001000;
// The three DONTCARE bits make sense only in a request, where they lift a condition; they do not
// describe a format.
constexpr uint32_t PFD_DEPTH_DONTCARE = 0x20000000;
constexpr uint32_t PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
// This is the top bit of 32 and does not fit a signed int32_t, so the flags have to stay unsigned.
constexpr uint32_t PFD_STEREO_DONTCARE = 0x80000000;
// The pixel types are plain numbers for iPixelType, not bits. The extended lists use
// WGL_TYPE_RGBA_ARB and its neighbours instead, and the two sets are not interchangeable.
constexpr uint8_t PFD_TYPE_RGBA = 0;
constexpr uint8_t PFD_TYPE_COLORINDEX = 1;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// Extended pixel-format attributes and values.
constexpr int32_t WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
// Attribute keys are all nonzero, which lets a 0 key end a list.
constexpr int32_t WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int32_t WGL_DRAW_TO_BITMAP_ARB = 0x2002;
// Its value is one of the three ACCELERATION constants below, not a yes or no.
constexpr int32_t WGL_ACCELERATION_ARB = 0x2003;
constexpr int32_t WGL_NEED_PALETTE_ARB = 0x2004;
constexpr int32_t WGL_NEED_SYSTEM_PALETTE_ARB = 0x2005;
constexpr int32_t WGL_SWAP_LAYER_BUFFERS_ARB = 0x2006;
// Takes WGL_SWAP_EXCHANGE_ARB, WGL_SWAP_COPY_ARB or WGL_SWAP_UNDEFINED_ARB, which tell what the
// back buffer holds after a swap.
constexpr int32_t WGL_SWAP_METHOD_ARB = 0x2007;
constexpr int32_t WGL_NUMBER_OVERLAYS_ARB = 0x2008;
constexpr int32_t WGL_NUMBER_UNDERLAYS_ARB = 0x2009;
constexpr int32_t WGL_TRANSPARENT_ARB = 0x200A;
constexpr int32_t WGL_SHARE_DEPTH_ARB = 0x200C;
constexpr int32_t WGL_SHARE_STENCIL_ARB = 0x200D;
constexpr int32_t WGL_SHARE_ACCUM_ARB = 0x200E;
constexpr int32_t WGL_SUPPORT_GDI_ARB = 0x200F;
constexpr int32_t WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int32_t WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int32_t WGL_STEREO_ARB = 0x2012;
// Takes one of the WGL_TYPE constants, including the floating-point one at the end of this group.
constexpr int32_t WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int32_t WGL_COLOR_BITS_ARB = 0x2014;
constexpr int32_t WGL_RED_BITS_ARB = 0x2015;
constexpr int32_t WGL_RED_SHIFT_ARB = 0x2016;
constexpr int32_t WGL_GREEN_BITS_ARB = 0x2017;
constexpr int32_t WGL_GREEN_SHIFT_ARB = 0x2018;
constexpr int32_t WGL_BLUE_BITS_ARB = 0x2019;
constexpr int32_t WGL_BLUE_SHIFT_ARB = 0x201A;
constexpr int32_t WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int32_t WGL_ALPHA_SHIFT_ARB = 0x201C;
constexpr int32_t WGL_ACCUM_BITS_ARB = 0x201D;
constexpr int32_t WGL_ACCUM_RED_BITS_ARB = 0x201E;
constexpr int32_t WGL_ACCUM_GREEN_BITS_ARB = 0x201F;
constexpr int32_t WGL_ACCUM_BLUE_BITS_ARB = 0x2020;
constexpr int32_t WGL_ACCUM_ALPHA_BITS_ARB = 0x2021;
constexpr int32_t WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int32_t WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int32_t WGL_AUX_BUFFERS_ARB = 0x2024;
// From here to WGL_TYPE_COLORINDEX_ARB the constants are values for the keys above, although they
// continue the same numbering.
constexpr int32_t WGL_NO_ACCELERATION_ARB = 0x2025;
constexpr int32_t WGL_GENERIC_ACCELERATION_ARB = 0x2026;
constexpr int32_t WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int32_t WGL_SWAP_EXCHANGE_ARB = 0x2028;
constexpr int32_t WGL_SWAP_COPY_ARB = 0x2029;
constexpr int32_t WGL_SWAP_UNDEFINED_ARB = 0x202A;
constexpr int32_t WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int32_t WGL_TYPE_COLORINDEX_ARB = 0x202C;
constexpr int32_t WGL_DRAW_TO_PBUFFER_ARB = 0x202D;
constexpr int32_t WGL_MAX_PBUFFER_PIXELS_ARB = 0x202E;
constexpr int32_t WGL_MAX_PBUFFER_WIDTH_ARB = 0x202F;
constexpr int32_t WGL_MAX_PBUFFER_HEIGHT_ARB = 0x2030;
// The one key that wglCreatePbufferARB accepts in its attribute list.
constexpr int32_t WGL_PBUFFER_LARGEST_ARB = 0x2033;
// This and the next two are questions for wglQueryPbufferARB; the size is passed to
// wglCreatePbufferARB as arguments, not in the list.
constexpr int32_t WGL_PBUFFER_WIDTH_ARB = 0x2034;
constexpr int32_t WGL_PBUFFER_HEIGHT_ARB = 0x2035;
constexpr int32_t WGL_PBUFFER_LOST_ARB = 0x2036;
constexpr int32_t WGL_SAMPLE_BUFFERS_ARB = 0x2041;
// Used together with WGL_SAMPLE_BUFFERS_ARB: {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 4, 0}
// asks for at least 4 samples, so a format with 8 qualifies too.
constexpr int32_t WGL_SAMPLES_ARB = 0x2042;
constexpr int32_t WGL_TEXTURE_FORMAT_ARB = 0x2072;
constexpr int32_t WGL_TEXTURE_TARGET_ARB = 0x2073;
constexpr int32_t WGL_TEXTURE_RGBA_ARB = 0x2076;
constexpr int32_t WGL_TEXTURE_2D_ARB = 0x207A;
constexpr int32_t WGL_FLOAT_COMPONENTS_NV = 0x20B0;
constexpr int32_t WGL_COLOR_SAMPLES_NV = 0x20B9;
constexpr int32_t WGL_TYPE_RGBA_FLOAT_ATI = 0x21A0;

// Error codes kept by GetLastError besides the window system's own (which are reported
// unchanged, e.g. 0x3009 for a bad match).
constexpr uint32_t ERROR_SUCCESS = 0;
// EGL's own codes start at 0x3000, which is 12288, so they cannot be mistaken for the codes here,
// the largest of which is 2000.
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_DATA = 13;
// Set when a window device is asked for without an X display, or when EGL cannot work without a
// surface.
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INVALID_PIXEL_FORMAT = 2000;
constexpr uint32_t ERROR_NO_SYSTEM_RESOURCES = 1450;

}  // namespace platform::gl
