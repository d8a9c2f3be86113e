// Geometry helpers of the mesh model: strips to triangle lists, averaged vertex normals of
// an indexed triangle list, and whether a display list is being compiled.
#pragma once

#include "engine3d/base/vector_lists.h"

#include <memory>

namespace engine3d {

// Appends the triangles of a strip, each keeping the winding of the first.
void ConvertStripToTriangles(const TAffineVectorList* Strip, TAffineVectorList* Dest);
// The same for a strip of indices into Vertices; the vectors themselves are appended.
// Indices that name no vertex are refused (EAssertionFailed) before anything is appended.
void ConvertIndexedStripToTriangles(const TAffineVectorList* Vertices, const TIntegerList* Indices,
                                    TAffineVectorList* Dest);
// One normal per vertex: the mean of the unit normals of the triangles using it (zero for
// an unused vertex). Every index must name a vertex (EAssertionFailed otherwise).
std::unique_ptr<TAffineVectorList> AverageVertexNormals(const TAffineVectorList* Vertices,
                                                       const TIntegerList* Indices);
// True when OpenGL reports a non-zero GL_LIST_INDEX.
bool IsCompilingDisplayList();

// 1 / i for i = 1 .. 255, 0 for 0; built on first use.
const float* MeshInverseTable();
void MeshUtilsUnitFinal();

}  // namespace engine3d
