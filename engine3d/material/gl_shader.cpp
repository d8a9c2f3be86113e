#include "engine3d/material/gl_shader.h"

#include <algorithm>

#include "engine3d/base/handler_scopes.h"
#include "engine3d/material/material_library.h"
#include "platform/rtl/scopes.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLShader, TGLUpdateAbleComponent, {
  b.Property("Enabled", &TGLShader::Enabled, &TGLShader::SetEnabled);
})

TGLShader::TGLShader(platform::TComponent* AOwner)
    : TGLUpdateAbleComponent(AOwner), FVirtualHandle(std::make_unique<TGLVirtualHandle>()) {
  FVirtualHandle->OnAllocate = TGLVirtualHandleEvent(this, &TGLShader::OnAllocateHandle);
  FVirtualHandle->OnDestroy = TGLVirtualHandleEvent(this, &TGLShader::OnDestroyHandle);
}

TGLShader::~TGLShader() {
  const platform::TDestructorScope ending;
  // Taking itself off its library materials tells their users, and so the buffers' handlers:
  // they find the shader going, as do the calls still running on it.
  Destroying();
  EndFreeWatches();
  FVirtualHandle->DestroyHandle();
  FinalizeShader();
  while (!FLibMatUsers.empty()) FLibMatUsers.back()->SetShader(nullptr);
}

void TGLShader::OnAllocateHandle(TGLVirtualHandle*, GLuint& Handle) { Handle = 1; }

void TGLShader::OnDestroyHandle(TGLVirtualHandle*, GLuint& Handle) {
  FinalizeShader();
  Handle = 0;
}

void TGLShader::InitializeShader(TRenderContextInfo& Info, TGLLibMaterial* Sender) {
  if (FVirtualHandle->Handle() != 0) return;
  FVirtualHandle->AllocateHandle();
  FInitialized = true;
  DoInitialize(Info, Sender);
}

void TGLShader::FinalizeShader() {
  if (FVirtualHandle->Handle() == 0 || !FInitialized) return;
  TGLContext* ctx = FVirtualHandle->RenderingContext();
  const bool activate = ctx && CurrentGLContext() != ctx;
  if (activate) ctx->Activate();
  FInitialized = false;
  // The clean-up is the shader's own code: it may free the shader, or the context.
  const TFreeWatch self(this);
  {
    // The context made current for the clean-up is left again, unless the code freed it.
    TUndoScope deactivate(ctx, [ctx] {
      try {
        ctx->Deactivate();
      } catch (...) {
        // Code that destroyed the context left it inactive already.
      }
    });
    if (!activate) deactivate.Dismiss();
    DoFinalize();
  }
  if (!self.Freed()) FVirtualHandle->DestroyHandle();
}

void TGLShader::Apply(TRenderContextInfo& Info, TGLLibMaterial* Sender) {
  PLATFORM_ASSERT_MSG(!FActive, "Unbalanced shader application.");
  // The set-up and the apply code are the shader's own: either may free it.
  const TFreeWatch watch(this);
  if (FEnabled && FVirtualHandle->Handle() == 0) {
    InitializeShader(Info, Sender);
    if (watch.Freed()) return;
  }
  if (FEnabled) {
    DoApply(Info, Sender);
    if (watch.Freed()) return;
  }
  FActive = true;
}

bool TGLShader::UnApply(TRenderContextInfo& Info) {
  PLATFORM_ASSERT_MSG(FActive, "Unbalanced shader application.");
  if (!FEnabled) {
    FActive = false;
    return false;
  }
  // The unapply code may free the shader, or raise: a raise ends the application as a last
  // pass would, or every later apply (and SetEnabled) would find the shader still active.
  TUndoScope ended(this, [this] { FActive = false; });
  const bool again = DoUnApply(Info);
  if (ended.Freed()) return false;
  if (again) ended.Dismiss();
  return again;
}

void TGLShader::SetEnabled(bool V) {
  PLATFORM_ASSERT_MSG(!FActive, "Shader is active.");
  if (V == FEnabled) return;
  FEnabled = V;
  NotifyChange(this);
}

void TGLShader::RegisterUser(TGLLibMaterial* User) {
  if (std::find(FLibMatUsers.begin(), FLibMatUsers.end(), User) == FLibMatUsers.end()) FLibMatUsers.push_back(User);
}

void TGLShader::UnRegisterUser(TGLLibMaterial* User) {
  FLibMatUsers.erase(std::remove(FLibMatUsers.begin(), FLibMatUsers.end(), User), FLibMatUsers.end());
}

void TGLShader::NotifyChange(platform::TObject*) {
  // The notices reach outside handlers, which may drop users, free them or free the shader:
  // each user of the list as it was is told only while it is still registered, and the walk
  // (and the clean-up after it) ends with the shader.
  const TFreeWatch watch(this);
  const std::vector<TGLLibMaterial*> users = FLibMatUsers;
  for (size_t i = users.size(); i-- > 0;) {
    if (std::find(FLibMatUsers.begin(), FLibMatUsers.end(), users[i]) != FLibMatUsers.end()) users[i]->NotifyUsers();
    if (watch.Freed()) return;
  }
  FinalizeShader();
}

void TGLShader::Assign(const platform::TPersistent* Source) {
  if (const auto* s = dynamic_cast<const TGLShader*>(Source)) {
    ShaderPlacement = s->ShaderPlacement;
    InitFailureAction = s->InitFailureAction;
    SetEnabled(s->FEnabled);
    return;
  }
  TGLUpdateAbleComponent::Assign(Source);
}

void TGLShader::HandleFailedInitialization(const std::string& Message) {
  switch (InitFailureAction) {
    case 0: return;
    case 1: throw EGLShaderException(GetStandardNotSupportedMessage());
    case 2:
      try {
        throw EGLShaderException(GetStandardNotSupportedMessage());
      } catch (const EGLShaderException&) {
      }
      return;
    case 3: throw EGLShaderException(Message.empty() ? GetStandardNotSupportedMessage() : Message);
    default: PLATFORM_ASSERT_MSG(false, "Error: Unknown type!");
  }
}

std::string TGLShader::GetStandardNotSupportedMessage() const {
  const std::string name = Name().empty() ? ClassName() : Name();
  return "Your hardware/driver doesn't support shader \"" + name + "\"!";
}

}  // namespace engine3d
