/*
 * Keeps the process-wide list of mesh file formats and picks a reader class from a file name's
 * extension. Extensions are lowered both when stored and when looked up, which is what makes the
 * match ignore case. The "glsm" reader holds no parsing of its own: it hands the stream to the
 * mesh-object list of the mesh that owns it.
 */
#include "engine3d/mesh/vector_file_formats.h"

#include <algorithm>
#include <cctype>

#include "engine3d/mesh/base_mesh.h"

namespace engine3d {

namespace {

std::string LowerCase(std::string S) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char above 127 can be.
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

std::string UpperCase(std::string S) {
  for (char& c : S) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return S;
}

std::unique_ptr<TVectorFileFormatsList> GVectorFileFormats;

}  // namespace

PLATFORM_CLASS_INFO(TVectorFile, TDataFile)
PLATFORM_CLASS_INFO(TGLGLSMVectorFile, TVectorFile)

TVectorFile::TVectorFile(platform::TPersistent* AOwner) : TDataFile(AOwner) {
  // Owner() relies on this check for its unchecked cast. The default null owner fails it too.
  PLATFORM_ASSERT(dynamic_cast<TGLBaseMesh*>(AOwner) != nullptr);
}

TGLBaseMesh* TVectorFile::Owner() const { return static_cast<TGLBaseMesh*>(GetOwner()); }

void TGLGLSMVectorFile::LoadFromStream(platform::TStream& Stream) { Owner()->MeshObjects()->LoadFromStream(Stream); }

void TGLGLSMVectorFile::SaveToStream(platform::TStream& Stream) { Owner()->MeshObjects()->SaveToStream(Stream); }

void TVectorFileFormatsList::Add(const std::string& Ext, const std::string& Desc, TVectorFileClass Class) {
  FFormats.push_back(TVectorFileFormat{LowerCase(Ext), Desc, Class, 0});
}

TVectorFileClass TVectorFileFormatsList::FindExt(const std::string& Ext) const {
  const std::string ext = LowerCase(Ext);
  // Going backwards lets a later registration of the same extension take over from an earlier one.
  for (auto it = FFormats.rbegin(); it != FFormats.rend(); ++it)
    if (it->Extension == ext) return it->VectorFileClass;
  return nullptr;
}

TVectorFileClass TVectorFileFormatsList::FindFromFileName(const std::string& FileName) const {
  // The extension is what follows the last dot of the last path component.
  const size_t slash = FileName.find_last_of("/\\");
  const size_t dot = FileName.rfind('.');
  std::string ext;
  // A dot before the last slash belongs to a folder: "a.b/mesh" has its dot at 1 and its slash at
  // 3, so it has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = FileName.substr(dot + 1);
  TVectorFileClass c = FindExt(ext);
  if (!c)
    throw EInvalidVectorFile("Unknown file extension (" + ext +
                             "), maybe you forgot to add the support unit to your uses? (GLFile" + UpperCase(ext) +
                             "?)");
  return c;
}

TVectorFileFormatsList& GetVectorFileFormats() {
  if (!GVectorFileFormats) GVectorFileFormats = std::make_unique<TVectorFileFormatsList>();
  return *GVectorFileFormats;
}

void RegisterVectorFileFormat(const std::string& Ext, const std::string& Desc, TVectorFileClass Class) {
  // The guard covers only the class name; the format is appended on every call, so one class can
  // serve several extensions.
  if (!platform::GetClass(Class->Name)) platform::RegisterClass(Class);
  GetVectorFileFormats().Add(Ext, Desc, Class);
}

}  // namespace engine3d
