// Texture-coordinate mapping: geometry code emits texture coordinates, coordinate
// generation, coordinate arrays and their enables through fifteen process-wide wrappers,
// and a mapping mode decides on which texture units they take effect.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace engine3d {

enum class TMapTexCoordMode : uint8_t { mtcmUndefined, mtcmNull, mtcmMain, mtcmDual, mtcmSecond, mtcmArbitrary };
using enum TMapTexCoordMode;

using TTexCoord2fProc = void (*)(GLfloat, GLfloat);
using TTexCoord3fProc = void (*)(GLfloat, GLfloat, GLfloat);
using TTexCoord4fProc = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
using TTexCoordfvProc = void (*)(const GLfloat*);
using TTexGenfProc = void (*)(GLenum, GLenum, GLfloat);
using TTexGenfvProc = void (*)(GLenum, GLenum, const GLfloat*);
using TTexGeniProc = void (*)(GLenum, GLenum, GLint);
using TTexGenivProc = void (*)(GLenum, GLenum, const GLint*);
using TTexCoordPointerProc = void (*)(GLint, GLenum, GLsizei, const void*);
using TCapabilityProc = void (*)(GLenum);

// The wrappers; never null (the null family until a mode is chosen).
extern TTexCoord2fProc MappedTexCoord2f;
extern TTexCoordfvProc MappedTexCoord2fv;
extern TTexCoord3fProc MappedTexCoord3f;
extern TTexCoordfvProc MappedTexCoord3fv;
extern TTexCoord4fProc MappedTexCoord4f;
extern TTexCoordfvProc MappedTexCoord4fv;
extern TTexGenfProc MappedTexGenf;
extern TTexGenfvProc MappedTexGenfv;
extern TTexGeniProc MappedTexGeni;
extern TTexGenivProc MappedTexGeniv;
extern TTexCoordPointerProc MappedTexCoordPointer;
extern TCapabilityProc MappedEnableClientState;
extern TCapabilityProc MappedDisableClientState;
extern TCapabilityProc MappedEnable;
extern TCapabilityProc MappedDisable;

// Start-up step of the module: mode undefined, then the null mapping.
void InitTexCoordMapping();
// Shut-down step: releases the unit list.
void DoneTexCoordMapping();

TMapTexCoordMode CurrentTexCoordMappingMode();
// Number of times the fifteen wrappers were re-assigned (a mode change), for diagnostics.
uint32_t TexCoordMappingAssignments();

void MapTexCoordToNull();
void MapTexCoordToMain();
void MapTexCoordToSecond();
void MapTexCoordToDual();
// Units are texture-unit enums (GL_TEXTURE0_ARB + n), used in the given order.
void MapTexCoordToArbitrary(const std::vector<GLenum>& Units);
// Units 0..7 whose bit is set, in increasing order.
void MapTexCoordToArbitraryMask(uint32_t Mask);
void MapTexCoordToArbitraryAdd(uint32_t Mask);
// Unit mask of the pending mode while updating, else of the current mode.
uint32_t TexCoordMappingMask();

void BeginTexCoordMappingUpdate();
void EndTexCoordMappingUpdate();

void ForbidSecondTextureUnit();
void AllowSecondTextureUnit();
bool SecondTextureUnitForbidden();

}  // namespace engine3d
