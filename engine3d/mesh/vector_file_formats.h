// Mesh files: the reader/writer base bound to one mesh node, the registry of formats by
// extension, and the one built-in format "glsm", the archive of a mesh-object list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/file_io.h"
#include "engine3d/mesh/mesh_object.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

class TGLBaseMesh;

class EInvalidVectorFile : public platform::Exception {
public:
  using platform::Exception::Exception;
};

enum class TMeshNormalsOrientation : uint8_t { mnoDefault, mnoInvert };
using enum TMeshNormalsOrientation;

class TVectorFile : public TDataFile {
  PLATFORM_CLASS(TVectorFile, TDataFile)
public:
  // The owner must be a TGLBaseMesh (an assertion).
  explicit TVectorFile(platform::TPersistent* AOwner = nullptr);
  TGLBaseMesh* Owner() const;
  TMeshNormalsOrientation NormalsOrientation = mnoDefault;
};
using TVectorFileClass = platform::TClass;

class TGLGLSMVectorFile : public TVectorFile {
  PLATFORM_CLASS(TGLGLSMVectorFile, TVectorFile)
public:
  using TVectorFile::TVectorFile;
  TDataFileCapabilities Capabilities() const override {
    return {TDataFileCapability::dfcRead, TDataFileCapability::dfcWrite};
  }
  void LoadFromStream(platform::TStream& Stream) override;
  void SaveToStream(platform::TStream& Stream) override;
};

struct TVectorFileFormat {
  std::string Extension;  // lower case, no dot
  std::string Description;
  TVectorFileClass VectorFileClass = nullptr;
  int32_t DescResID = 0;
};

class TVectorFileFormatsList {
public:
  void Add(const std::string& Ext, const std::string& Desc, TVectorFileClass Class);
  // Searched from the last registration to the first, ignoring case; null when none.
  TVectorFileClass FindExt(const std::string& Ext) const;
  // EInvalidVectorFile naming the extension when no class reads it.
  TVectorFileClass FindFromFileName(const std::string& FileName) const;
  const std::vector<TVectorFileFormat>& Formats() const { return FFormats; }
  void Clear() { FFormats.clear(); }

private:
  std::vector<TVectorFileFormat> FFormats;
};

// The process-wide registry, created on first use.
TVectorFileFormatsList& GetVectorFileFormats();
// Registers the class by name for streaming and appends the format.
void RegisterVectorFileFormat(const std::string& Ext, const std::string& Desc, TVectorFileClass Class);

}  // namespace engine3d
