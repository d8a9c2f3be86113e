// The texture internal formats the engine knows: OpenGL enums, client format and type for
// uploads and reads, texel sizes, classification and driver support.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "platform/rtl/classes.h"

namespace engine3d {

enum class TGLInternalFormat : uint8_t {
  tfALPHA4,
  tfALPHA8,
  tfALPHA12,
  tfALPHA16,
  tfDEPTH_COMPONENT16,
  tfDEPTH_COMPONENT24,
  tfDEPTH_COMPONENT32,
  tfLUMINANCE4,
  tfLUMINANCE8,
  tfLUMINANCE12,
  tfLUMINANCE16,
  tfLUMINANCE4_ALPHA4,
  tfLUMINANCE6_ALPHA2,
  tfLUMINANCE8_ALPHA8,
  tfLUMINANCE12_ALPHA4,
  tfLUMINANCE12_ALPHA12,
  tfLUMINANCE16_ALPHA16,
  tfINTENSITY4,
  tfINTENSITY8,
  tfINTENSITY12,
  tfINTENSITY16,
  tfR3_G3_B2,
  tfRGB4,
  tfRGB5,
  tfRGB8,
  tfRGB10,
  tfRGB12,
  tfR16G16B16,
  tfRGBA2,
  tfRGBA4,
  tfRGB5_A1,
  tfRGBA8,
  tfRGB10_A2,
  tfRGBA12,
  tfR16G16B16A16,
  tfCOMPRESSED_RGB_S3TC_DXT1,
  tfCOMPRESSED_RGBA_S3TC_DXT1,
  tfCOMPRESSED_RGBA_S3TC_DXT3,
  tfCOMPRESSED_RGBA_S3TC_DXT5,
  tfSIGNED_LUMINANCE8,
  tfSIGNED_LUMINANCE8_ALPHA8,
  tfSIGNED_RGB8,
  tfSIGNED_RGBA8,
  tfSIGNED_RGB8_UNSIGNED_ALPHA8,
  tfSIGNED_ALPHA8,
  tfSIGNED_INTENSITY8,
  tfHILO16,
  tfSIGNED_HILO16,
  tfDSDT8,
  tfDSDT8_MAG8,
  tfDSDT8_MAG8_INTENSITY8,
  tfHILO8,
  tfSIGNED_HILO8,
  tfFLOAT_R16,
  tfFLOAT_R32,
  tfFLOAT_RG16,
  tfFLOAT_RGB16,
  tfFLOAT_RGBA16,
  tfFLOAT_RG32,
  tfFLOAT_RGB32,
  tfFLOAT_RGBA32,
  tfRGBA_FLOAT32,
  tfRGB_FLOAT32,
  tfALPHA_FLOAT32,
  tfINTENSITY_FLOAT32,
  tfLUMINANCE_FLOAT32,
  tfLUMINANCE_ALPHA_FLOAT32,
  tfRGBA_FLOAT16,
  tfRGB_FLOAT16,
  tfALPHA_FLOAT16,
  tfINTENSITY_FLOAT16,
  tfLUMINANCE_FLOAT16,
  tfLUMINANCE_ALPHA_FLOAT16,
  tfDEPTH24_STENCIL8,
  tfDEPTH_COMPONENT32F,
  tfDEPTH32F_STENCIL8,
  tfSRGB8,
  tfSRGB8_ALPHA8,
  tfSLUMINANCE8,
  tfSLUMINANCE8_ALPHA8,
  tfCOMPRESSED_SRGB_S3TC_DXT1,
  tfCOMPRESSED_SRGB_ALPHA_S3TC_DXT1,
  tfCOMPRESSED_SRGB_ALPHA_S3TC_DXT3,
  tfCOMPRESSED_SRGB_ALPHA_S3TC_DXT5,
  tfRGB9_E5,
  tfR11F_G11F_B10F,
  tfCOMPRESSED_LUMINANCE_LATC1,
  tfCOMPRESSED_SIGNED_LUMINANCE_LATC1,
  tfCOMPRESSED_LUMINANCE_ALPHA_LATC2,
  tfCOMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2,
  tfCOMPRESSED_LUMINANCE_ALPHA_3DC,
  tfRGBA32UI,
  tfRGB32UI,
  tfALPHA32UI,
  tfINTENSITY32UI,
  tfLUMINANCE32UI,
  tfLUMINANCE_ALPHA32UI,
  tfRGBA16UI,
  tfRGB16UI,
  tfALPHA16UI,
  tfINTENSITY16UI,
  tfLUMINANCE16UI,
  tfLUMINANCE_ALPHA16UI,
  tfRGBA8UI,
  tfRGB8UI,
  tfALPHA8UI,
  tfINTENSITY8UI,
  tfLUMINANCE8UI,
  tfLUMINANCE_ALPHA8UI,
  tfRGBA32I,
  tfRGB32I,
  tfALPHA32I,
  tfINTENSITY32I,
  tfLUMINANCE32I,
  tfLUMINANCE_ALPHA32I,
  tfRGBA16I,
  tfRGB16I,
  tfALPHA16I,
  tfINTENSITY16I,
  tfLUMINANCE16I,
  tfLUMINANCE_ALPHA16I,
  tfRGBA8I,
  tfRGB8I,
  tfALPHA8I,
  tfINTENSITY8I,
  tfLUMINANCE8I,
  tfLUMINANCE_ALPHA8I,
  tfRG32UI,
  tfR32UI,
  tfRG16UI,
  tfR16UI,
  tfRG8UI,
  tfR8UI,
  tfRG32I,
  tfR32I,
  tfRG16I,
  tfR16I,
  tfRG8I,
  tfR8I,
  tfRG8,
  tfR8,
  tfRG16,
  tfR16,
  tfRG16F,
  tfR16F,
  tfRG32F,
  tfR32F,
  tfCOMPRESSED_RED_RGTC1,
  tfCOMPRESSED_SIGNED_RED_RGTC1,
  tfCOMPRESSED_RG_RGTC2,
  tfCOMPRESSED_SIGNED_RG_RGTC2
};
using enum TGLInternalFormat;

enum class TGLInternalCompression : uint8_t { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
using enum TGLInternalCompression;

constexpr GLenum GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI = 0x8837;

// Engine-wide defaults that textures fall back to.
extern TGLInternalFormat DefaultTextureFormat;
extern TGLInternalCompression DefaultTextureCompression;

GLenum GLInternalFormatOf(TGLInternalFormat Format);
// Client format and type the engine uses to upload or read a texture of that format.
GLenum GLClientFormatOf(TGLInternalFormat Format);
GLenum GLClientTypeOf(TGLInternalFormat Format);
int32_t TexelSizeOfFormat(TGLInternalFormat Format);
// Bytes per texel of a client format and type; bytes per 4x4 block for compressed formats.
int32_t TexelSizeOf(GLenum ClientFormat, GLenum ClientType);
// The generic compressed format for the formats that have one; an assertion for the others.
GLenum GenericCompressedFormatOf(TGLInternalFormat Format);
// The current driver offers the target (capability flags); an assertion for unknown targets.
bool TextureTargetAvailable(GLenum Target);
bool InternalFormatAvailable(TGLInternalFormat Format);

bool IsFloatInternalFormat(TGLInternalFormat Format);
bool IsDepthInternalFormat(TGLInternalFormat Format);
bool IsCompressedInternalFormat(TGLInternalFormat Format);
bool IsFloatGLFormat(GLenum Format);
bool IsDepthGLFormat(GLenum Format);
bool IsCompressedGLFormat(GLenum Format);

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLInternalFormat, "tfALPHA4", "tfALPHA8", "tfALPHA12", "tfALPHA16",
                   "tfDEPTH_COMPONENT16", "tfDEPTH_COMPONENT24", "tfDEPTH_COMPONENT32", "tfLUMINANCE4",
                   "tfLUMINANCE8", "tfLUMINANCE12", "tfLUMINANCE16", "tfLUMINANCE4_ALPHA4", "tfLUMINANCE6_ALPHA2",
                   "tfLUMINANCE8_ALPHA8", "tfLUMINANCE12_ALPHA4", "tfLUMINANCE12_ALPHA12", "tfLUMINANCE16_ALPHA16",
                   "tfINTENSITY4", "tfINTENSITY8", "tfINTENSITY12", "tfINTENSITY16", "tfR3_G3_B2", "tfRGB4", "tfRGB5",
                   "tfRGB8", "tfRGB10", "tfRGB12", "tfR16G16B16", "tfRGBA2", "tfRGBA4", "tfRGB5_A1", "tfRGBA8",
                   "tfRGB10_A2", "tfRGBA12", "tfR16G16B16A16", "tfCOMPRESSED_RGB_S3TC_DXT1",
                   "tfCOMPRESSED_RGBA_S3TC_DXT1", "tfCOMPRESSED_RGBA_S3TC_DXT3", "tfCOMPRESSED_RGBA_S3TC_DXT5",
                   "tfSIGNED_LUMINANCE8", "tfSIGNED_LUMINANCE8_ALPHA8", "tfSIGNED_RGB8", "tfSIGNED_RGBA8",
                   "tfSIGNED_RGB8_UNSIGNED_ALPHA8", "tfSIGNED_ALPHA8", "tfSIGNED_INTENSITY8", "tfHILO16",
                   "tfSIGNED_HILO16", "tfDSDT8", "tfDSDT8_MAG8", "tfDSDT8_MAG8_INTENSITY8", "tfHILO8",
                   "tfSIGNED_HILO8", "tfFLOAT_R16", "tfFLOAT_R32", "tfFLOAT_RG16", "tfFLOAT_RGB16", "tfFLOAT_RGBA16",
                   "tfFLOAT_RG32", "tfFLOAT_RGB32", "tfFLOAT_RGBA32", "tfRGBA_FLOAT32", "tfRGB_FLOAT32",
                   "tfALPHA_FLOAT32", "tfINTENSITY_FLOAT32", "tfLUMINANCE_FLOAT32", "tfLUMINANCE_ALPHA_FLOAT32",
                   "tfRGBA_FLOAT16", "tfRGB_FLOAT16", "tfALPHA_FLOAT16", "tfINTENSITY_FLOAT16", "tfLUMINANCE_FLOAT16",
                   "tfLUMINANCE_ALPHA_FLOAT16", "tfDEPTH24_STENCIL8", "tfDEPTH_COMPONENT32F", "tfDEPTH32F_STENCIL8",
                   "tfSRGB8", "tfSRGB8_ALPHA8", "tfSLUMINANCE8", "tfSLUMINANCE8_ALPHA8",
                   "tfCOMPRESSED_SRGB_S3TC_DXT1", "tfCOMPRESSED_SRGB_ALPHA_S3TC_DXT1",
                   "tfCOMPRESSED_SRGB_ALPHA_S3TC_DXT3", "tfCOMPRESSED_SRGB_ALPHA_S3TC_DXT5", "tfRGB9_E5",
                   "tfR11F_G11F_B10F", "tfCOMPRESSED_LUMINANCE_LATC1", "tfCOMPRESSED_SIGNED_LUMINANCE_LATC1",
                   "tfCOMPRESSED_LUMINANCE_ALPHA_LATC2", "tfCOMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2",
                   "tfCOMPRESSED_LUMINANCE_ALPHA_3DC", "tfRGBA32UI", "tfRGB32UI", "tfALPHA32UI", "tfINTENSITY32UI",
                   "tfLUMINANCE32UI", "tfLUMINANCE_ALPHA32UI", "tfRGBA16UI", "tfRGB16UI", "tfALPHA16UI",
                   "tfINTENSITY16UI", "tfLUMINANCE16UI", "tfLUMINANCE_ALPHA16UI", "tfRGBA8UI", "tfRGB8UI",
                   "tfALPHA8UI", "tfINTENSITY8UI", "tfLUMINANCE8UI", "tfLUMINANCE_ALPHA8UI", "tfRGBA32I", "tfRGB32I",
                   "tfALPHA32I", "tfINTENSITY32I", "tfLUMINANCE32I", "tfLUMINANCE_ALPHA32I", "tfRGBA16I", "tfRGB16I",
                   "tfALPHA16I", "tfINTENSITY16I", "tfLUMINANCE16I", "tfLUMINANCE_ALPHA16I", "tfRGBA8I", "tfRGB8I",
                   "tfALPHA8I", "tfINTENSITY8I", "tfLUMINANCE8I", "tfLUMINANCE_ALPHA8I", "tfRG32UI", "tfR32UI",
                   "tfRG16UI", "tfR16UI", "tfRG8UI", "tfR8UI", "tfRG32I", "tfR32I", "tfRG16I", "tfR16I", "tfRG8I",
                   "tfR8I", "tfRG8", "tfR8", "tfRG16", "tfR16", "tfRG16F", "tfR16F", "tfRG32F", "tfR32F",
                   "tfCOMPRESSED_RED_RGTC1", "tfCOMPRESSED_SIGNED_RED_RGTC1", "tfCOMPRESSED_RG_RGTC2",
                   "tfCOMPRESSED_SIGNED_RG_RGTC2")
PLATFORM_ENUM_INFO(engine3d::TGLInternalCompression, "tcDefault", "tcNone", "tcStandard", "tcHighQuality",
                   "tcHighSpeed")
