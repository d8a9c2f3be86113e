// The baker's main window: layout, scene, actions and the settings it keeps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/depth_buffer.h"
#include "app/face_model.h"
#include "app/progress_pump.h"
#include "app/settings.h"
#include "app/source_preview.h"
#include "app/texture_bitmaps.h"
#include "platform/gui/actions.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/panels.h"
#include "platform/gui/picture_controls.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

namespace engine3d {
// Forward declarations are enough here because this header only holds pointers to the scene types;
// a file that calls into them includes their headers itself.
class TGLScene;
class TGLFreeForm;
class TGLCamera;
class TGLDummyCube;
class TGLLightSource;
class TGLSceneViewer;
}  // namespace engine3d

namespace app {

// TWindowPump stores a reference to the form and the form stores a TWindowPump by value, so the
// form is declared first and defined after the pump.
class TMainFrm;

// The name a save dialog's answer writes: the first filter ("PNG File") forces ".png",
// any other keeps the typed name.
std::string SaveDialogName(const std::string& FileName, int32_t FilterIndex);

// Forwards the long loops' progress to the status bar's progress bar and the message loop.
class TWindowPump : public TProgressPump {
public:
  // Binds the reference and nothing more, which lets the form pass *this from a member initialiser
  // while it is still being constructed.
  explicit TWindowPump(TMainFrm& Form) : FForm(Form) {}

protected:
  void DoSetMax(int32_t V) override;
  void DoSetPosition(int32_t V) override;
  void DoProcessMessages() override;

private:
  // Not owned. The form's own pump is a member of the form it refers to, so the reference stays
  // valid for the pump's whole life.
  TMainFrm& FForm;
};

// Holds the controls and the state they edit. Handlers copy control values into Settings, rebuild
// what depends on them, then refresh in one of two ways: DrawPreview composes the preview at once,
// while TextureDirty leaves the texture upload to the idle step. File actions replace the models
// or bitmaps first and update the names shown in the status bar afterwards.
class TMainFrm : public platform::TForm {
  PLATFORM_CLASS(TMainFrm, platform::TForm)
public:
  explicit TMainFrm(platform::TComponent* AOwner);
  // Must be defined where TGLScene is a complete type, since destroying the unique_ptr FScene
  // deletes the scene and this header only forward-declares it.
  ~TMainFrm() override;

  // Components (owned by the form).
  platform::TPanel* Panel4 = nullptr;
  // Parent of the "Object Rotate" group; the bake, shade and direction controls sit on Panel2.
  platform::TPanel* Panel5 = nullptr;
  engine3d::TGLSceneViewer* GLSceneViewer1 = nullptr;
  platform::TSplitter* Splitter1 = nullptr;
  platform::TPanel* Panel1 = nullptr;
  platform::TPanel* Panel2 = nullptr;
  platform::TImage* Image1 = nullptr;
  platform::TPanel* Panel3 = nullptr;
  platform::TStatusBar* StatusBar1 = nullptr;
  platform::TProgressBar* ProgressBar1 = nullptr;
  platform::TActionList* ActionList1 = nullptr;
  platform::TAction* ActFilespLoad = nullptr;
  platform::TAction* ActFileExit = nullptr;
  platform::TAction* ActTextureReset = nullptr;
  platform::TAction* ActTextureLoad = nullptr;
  platform::TAction* ActTextureSave = nullptr;
  platform::TAction* ActTextureMesh = nullptr;
  // Attached to SpeedButton6 with SetAction, so it has to exist before BuildControls runs. The
  // same holds for ActTextureShading and SpeedButton7.
  platform::TAction* ActTxcBake = nullptr;
  platform::TAction* ActTextureShading = nullptr;
  platform::TAction* ActObjRt = nullptr;
  platform::TAction* ActSrcInit = nullptr;
  platform::TAction* ActSrcLoad = nullptr;
  platform::TAction* ActSrcSave = nullptr;
  // The three flip actions share ActSrcFlipXExecute, which tells them apart by Tag alone; a wrong
  // tag would run a different transform.
  platform::TAction* ActSrcFlip0 = nullptr;
  platform::TAction* ActSrcFlip1 = nullptr;
  platform::TAction* ActSrcFlip2 = nullptr;
  platform::TAction* ActSrcOfZm = nullptr;
  platform::TAction* ActHelpAbout = nullptr;
  platform::TAction* ActHelpWeb = nullptr;

  platform::TMainMenu* MainMenu1 = nullptr;
  platform::TMenuItem* SizeItems[3] = {};
  platform::TOpenDialog* OpenDialog1 = nullptr;
  platform::TSaveDialog* SaveDialog1 = nullptr;
  // The array index, the button's Tag and Settings.SourceDirection are the same number, 0 to 5.
  platform::TSpeedButton* SpeedButtons[6] = {};
  // The item index is stored unchanged in Settings.BakeType, so reordering the items would change
  // what a stored setting selects.
  platform::TRadioGroup* RGBakeType = nullptr;
  // Ambient level: positions 0 to 20 stand for 0.0 to 1.0. TrackBar2 does the same for diffuse.
  platform::TTrackBar* TrackBar1 = nullptr;
  platform::TTrackBar* TrackBar2 = nullptr;
  platform::TCheckBox* CheckBox1 = nullptr;
  // TrackBar3, TrackBar4 and TrackBar5 hold the X, Y and Z rotation, each from 0 to 90.
  platform::TTrackBar* TrackBar3 = nullptr;
  platform::TTrackBar* TrackBar4 = nullptr;
  platform::TTrackBar* TrackBar5 = nullptr;

  engine3d::TGLScene* GLScene1 = nullptr;
  engine3d::TGLDummyCube* GLDummyCube1 = nullptr;
  engine3d::TGLFreeForm* GLFreeForm1 = nullptr;
  engine3d::TGLCamera* GLCamera1 = nullptr;
  engine3d::TGLLightSource* GLLightSource1 = nullptr;

  // Handlers.
  void FormCreate(platform::TObject* Sender);
  void FormDestroy(platform::TObject* Sender);
  void ActTextureResetExecute(platform::TObject* Sender);
  void ActTextureMeshExecute(platform::TObject* Sender);
  void ActTextureShadingExecute(platform::TObject* Sender);
  void ActTxcBakeExecute(platform::TObject* Sender);
  void ActTxcBakeUpdate(platform::TObject* Sender);
  void ActObjRtExecute(platform::TObject* Sender);
  void ActObjRtUpdate(platform::TObject* Sender);
  void ActSrcOfZmExecute(platform::TObject* Sender);
  void ActSrcOfZmUpdate(platform::TObject* Sender);
  void ActFileExitExecute(platform::TObject* Sender);
  void ActFilespLoadExecute(platform::TObject* Sender);
  void ActTextureLoadExecute(platform::TObject* Sender);
  void ActTextureSaveExecute(platform::TObject* Sender);
  void ActSrcInitExecute(platform::TObject* Sender);
  void ActSrcLoadExecute(platform::TObject* Sender);
  void ActSrcSaveExecute(platform::TObject* Sender);
  void ActSrcFlipXExecute(platform::TObject* Sender);
  void SpeedButton0Click(platform::TObject* Sender);
  void RGBakeTypeClick(platform::TObject* Sender);
  void TrackBar1Change(platform::TObject* Sender);
  void TrackBar2Change(platform::TObject* Sender);
  void CheckBox1Click(platform::TObject* Sender);
  // Serves all three rotation bars and reads every one of them, whichever moved.
  void TrackBar5Change(platform::TObject* Sender);
  void FormMouseWheel(platform::TObject* Sender, platform::TShiftState Shift, int32_t WheelDelta,
                      platform::TPoint MousePos, bool& Handled);
  void GLSceneViewer1MouseDown(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                               int32_t X, int32_t Y);
  void GLSceneViewer1MouseMove(platform::TObject* Sender, platform::TShiftState Shift, int32_t X, int32_t Y);
  // The idle step: uploads the shown texture when it changed.
  void ApplicationEvents1Idle();
  void UpdateStatusBar();

  // Written directly by the control handlers; ControlsFromSettings copies the other way, from here
  // to the controls.
  TSettings Settings;
  // Derived from BaseModel with the current angles whenever a rotation is applied. The angles are
  // absolute positions, so moving a bar from 10 to 20 asks for 20, not for 10 more.
  TOBJState WorkModel;
  TOBJState BaseModel;
  // A loaded texture goes into the Base pair and is then copied to the Result pair. Saving writes
  // the Result pair.
  TBitmapPtr BaseColor, BaseAlpha, ResultColor, ResultAlpha;
  TBitmapPtr SourcePreview, SourceImage;
  TSourcePreview Source;
  TBakeBuffers BakeBuffers;
  // Names without their folders, for display; the dialogs hold the full paths. SourceFileName is
  // empty after the source is reset.
  std::string ModelFileName, TextureFileName, SourceFileName;
  bool TextureDirty = false;
  // Last mouse position in the 3D view.
  int32_t ViewMouseX = 0;
  int32_t ViewMouseY = 0;
  bool Closing = false;
  // Handed to long work such as model loading. Its Busy state also tells the rotation handler to
  // hold back while that work runs.
  TWindowPump Pump{*this};

  // The preview pane: its size, mouse gestures and the adjustment pane's nudges.
  platform::TSpeedButton* SpeedButton6 = nullptr;  // "Bake"
  platform::TSpeedButton* SpeedButton7 = nullptr;  // "Shadow"
  platform::TSpeedButton *SBZUp = nullptr, *SBZLeft = nullptr, *SBZRight = nullptr, *SBZDown = nullptr;
  platform::TSpeedButton *SBOUp = nullptr, *SBOLeft = nullptr, *SBORight = nullptr, *SBODown = nullptr;
  int32_t PanAnchorX = 0, PanAnchorY = 0;  // anchor of a right-button pan of the preview
  bool Panning = false;
  bool RotationPending = false;  // a rotation track bar moved while busy
  void FormResize(platform::TObject* Sender);
  // Composes the preview into Image1's bitmap; nothing while the control has no area.
  void DrawPreview();
  void Image1MouseDown(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                       int32_t X, int32_t Y);
  void Image1MouseMove(platform::TObject* Sender, platform::TShiftState Shift, int32_t X, int32_t Y);
  void Image1MouseUp(platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
                     int32_t X, int32_t Y);
  void SBOLeftRightClick(platform::TObject* Sender);
  void SBOUpDownClick(platform::TObject* Sender);
  void SBZLeftRightClick(platform::TObject* Sender);
  void SBZUpDownClick(platform::TObject* Sender);
  void ActHelpAboutExecute(platform::TObject* Sender);
  void ActHelpWebExecute(platform::TObject* Sender);
  // A missing bitmap and one of zero width both count as no source; the pointer is tested first,
  // so a null one is not dereferenced.
  bool HasSource() const { return SourceImage && SourceImage->Width() > 0; }

private:
  void BuildAdjustPane();
  void NudgeSource(platform::TObject* Sender, int32_t Which);
  void BuildLayout();
  void BuildActions();
  void BuildScene();
  void BuildViewHandlers();
  void BuildControls();
  void BuildMenus();
  void BuildFileActions();
  // Runs an action's work; an error goes to the application's error box, as from the loop.
  void Guarded(const std::function<void()>& Work);
  // Dereferences the direction buttons, bars and ActTextureMesh, so call it only after the
  // controls and actions are built.
  void ControlsFromSettings();
  platform::TAction* NewAction(const char* Category, const std::string& Caption, platform::TShortCut Key = 0);
  std::unique_ptr<engine3d::TGLScene> FScene;
};

}  // namespace app
