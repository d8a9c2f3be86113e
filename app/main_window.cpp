/*
 * Builds the main window in code and connects its actions to the model, the textures and the
 * bakes. The constructor creates controls and handlers; FormCreate later loads the settings, the
 * model and the texture pairs. Two models and two texture pairs are kept: BaseModel stays
 * unrotated while WorkModel is its rotated copy for baking, and the Base textures take the source
 * bake while the Result textures are what the 3D view shows. An action that changes the result
 * sets TextureDirty, and the idle handler does the upload. Long work reports through Pump, which
 * also switches the controls off and decides whether the window may close.
 */
#include "app/main_window.h"

#include <algorithm>

#include "app/about_box.h"
#include "app/projection_bake.h"
#include "app/shading_bake.h"
#include "app/view_model.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/viewer/scene_viewer.h"
#include "engine3d/scene/scene.h"
#include "platform/gui/application.h"
#include "platform/gui/input.h"
#include "platform/rtl/sysutils.h"

namespace app {

using namespace platform;

PLATFORM_CLASS_INFO(TMainFrm, TForm, {})

void TWindowPump::DoSetMax(int32_t V) {
  // A call made while the form has no progress bar is dropped.
  if (FForm.ProgressBar1) FForm.ProgressBar1->SetMax(V);
}

void TWindowPump::DoSetPosition(int32_t V) {
  if (FForm.ProgressBar1) FForm.ProgressBar1->SetPosition(V);
}

// Dispatches waiting user events from inside the running load or bake. A click can therefore run a
// handler in the middle of that work, which is why the busy handler in the constructor disables
// whatever could change its data.
void TWindowPump::DoProcessMessages() {
  if (platform::Application) platform::Application->ProcessMessages();
}

TMainFrm::TMainFrm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("RAVELT");
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  KeyPreview = true;
  Position = TPosition::poScreenCenter;
  SetClientSize(933, 575);
  // The order of these steps matters: the layout provides the panels and the viewer that
  // BuildScene attaches its camera to, and BuildActions has to come before BuildMenus, which binds
  // menu items to the finished actions.
  BuildLayout();
  BuildActions();
  BuildControls();
  BuildAdjustPane();
  BuildFileActions();
  BuildMenus();
  BuildScene();
  BuildViewHandlers();
  auto* Events = new TApplicationEvents(this);
  Events->OnIdle = [this](TObject*, bool&) { ApplicationEvents1Idle(); };
  // While a load or bake runs, no other action may start and closing waits for its end.
  Pump.OnBusyChanged = [this](bool Busy) {
    // This switches on everything when the work ends, even actions that have nothing to act on;
    // UpdateActions further down corrects that, so it has to follow this loop.
    for (int i = 0; i < ActionList1->ActionCount(); ++i) ActionList1->Actions(i)->SetEnabled(!Busy);
    // The panes and the size items reach the model, the placement and the textures the
    // running work reads (a size change would free them), so they rest as well.
    for (TControl* C : {static_cast<TControl*>(Panel2), static_cast<TControl*>(Panel3),
                        static_cast<TControl*>(Panel5)})
      C->SetEnabled(!Busy);
    for (TMenuItem* M : SizeItems) M->SetEnabled(!Busy);
    if (Busy) return;
    // The update handlers put back what depends on the state (the source picture).
    UpdateActions();
    // A rotation left waiting during the work is carried out now, last, when the panes are enabled
    // again and the model is no longer being read.
    if (RotationPending) TrackBar5Change(TrackBar3);
  };
  Pump.OnCloseRequested = [this]() { Close(); };
  // The pump has the say on closing. When it later calls OnCloseRequested, Close runs again and
  // passes through this same query.
  OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = Pump.RequestClose(); };
  OnCreate = [this](TObject* S) { FormCreate(S); };
  OnDestroy = [this](TObject* S) { FormDestroy(S); };
  OnClose = [this](TObject*, TCloseAction&) { Closing = true; };
}

// Defaulted here, where TGLScene is a complete type, as deleting FScene through its unique_ptr
// requires.
TMainFrm::~TMainFrm() = default;

void TMainFrm::BuildLayout() {
  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(TAlign::alBottom);
  // Panel 0 holds the progress bar, 1 the model name, 2 the texture name, 3 the source name and 4
  // the texture size; UpdateStatusBar and FormCreate rely on these positions.
  for (int32_t W : {200, 200, 200, 200, 100}) StatusBar1->AddPanel(W);

  Panel4 = new TPanel(this);
  Panel4->SetParent(this);
  Panel4->SetAlign(TAlign::alLeft);
  Panel4->SetWidth(450);
  Panel5 = new TPanel(this);
  Panel5->SetParent(Panel4);
  Panel5->SetAlign(TAlign::alTop);
  Panel5->SetHeight(101);
  // Hidden until ActObjRt shows it, as Panel3 below is until ActSrcOfZm does.
  Panel5->SetVisible(false);
  GLSceneViewer1 = new engine3d::TGLSceneViewer(this);
  GLSceneViewer1->SetParent(Panel4);
  GLSceneViewer1->SetAlign(TAlign::alClient);

  Splitter1 = new TSplitter(this);
  Splitter1->SetParent(this);
  Splitter1->SetAlign(TAlign::alLeft);
  // Equals the width of Panel4, which puts the splitter at that panel's right edge.
  Splitter1->SetLeft(450);

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetAlign(TAlign::alClient);
  Panel2 = new TPanel(this);
  Panel2->SetParent(Panel1);
  Panel2->SetAlign(TAlign::alTop);
  Panel2->SetHeight(101);
  Panel3 = new TPanel(this);
  Panel3->SetParent(Panel1);
  Panel3->SetAlign(TAlign::alBottom);
  Panel3->SetHeight(110);
  Panel3->SetVisible(false);
  Image1 = new TImage(this);
  Image1->SetParent(Panel1);
  Image1->SetAlign(TAlign::alClient);

  // Has no parent yet, so it is not displayed; FormCreate places it inside the status bar.
  ProgressBar1 = new TProgressBar(this);
}

// A Key of 0 means no shortcut. ActionList1 must exist already, since the action is registered
// there and the busy handler reaches it through that list.
TAction* TMainFrm::NewAction(const char* Category, const std::string& Caption, TShortCut Key) {
  auto* A = new TAction(this);
  A->SetActionList(ActionList1);
  A->Category = Category;
  A->SetCaption(Caption);
  if (Key) A->SetShortCut(Key);
  return A;
}

void TMainFrm::BuildActions() {
  ActionList1 = new TActionList(this);
  ActFilespLoad = NewAction("File", "Load Sculpt/OBJ...");
  ActFileExit = NewAction("File", "Exit");
  ActTextureReset = NewAction("Texture", "Reset");
  ActTextureLoad = NewAction("Texture", "Load...");
  ActTextureSave = NewAction("Texture", "Save...");
  ActTextureMesh = NewAction("Texture", "Mesh");
  ActTxcBake = NewAction("Texture", "Bake", 16450);
  ActTextureShading = NewAction("Texture", "Shadow", 16452);
  ActObjRt = NewAction("Texture", "Show Obj Rotate Pane");
  ActSrcInit = NewAction("Source", "Reset");
  ActSrcLoad = NewAction("Source", "Load...");
  ActSrcSave = NewAction("Source", "Save...");
  ActSrcFlip0 = NewAction("Source", "Rotate");
  ActSrcFlip0->SetTag(0);
  ActSrcFlip1 = NewAction("Source", "Flip Horizontal");
  ActSrcFlip1->SetTag(1);
  ActSrcFlip2 = NewAction("Source", "Flip Vertical");
  ActSrcFlip2->SetTag(2);
  ActSrcOfZm = NewAction("Source", "Show Adjustment Pane");
  ActHelpAbout = NewAction("Help", "About...");
  ActHelpWeb = NewAction("Help", "Web Site...");

  ActFileExit->OnExecute = [this](TObject* S) { ActFileExitExecute(S); };
  ActTextureReset->OnExecute = [this](TObject* S) { ActTextureResetExecute(S); };
  ActTextureMesh->OnExecute = [this](TObject* S) { ActTextureMeshExecute(S); };
  ActTextureShading->OnExecute = [this](TObject* S) { ActTextureShadingExecute(S); };
  ActTxcBake->OnExecute = [this](TObject* S) { ActTxcBakeExecute(S); };
  ActHelpAbout->OnExecute = [this](TObject* S) { ActHelpAboutExecute(S); };
  ActHelpWeb->OnExecute = [this](TObject* S) { ActHelpWebExecute(S); };
  // Baking and turning the source need the same two things, a source picture and an idle pump, so
  // they share one update handler.
  for (TAction* A : {ActTxcBake, ActSrcFlip0, ActSrcFlip1, ActSrcFlip2})
    A->OnUpdate = [this](TObject* S) { ActTxcBakeUpdate(S); };
  ActObjRt->OnExecute = [this](TObject* S) { ActObjRtExecute(S); };
  ActObjRt->OnUpdate = [this](TObject* S) { ActObjRtUpdate(S); };
  ActSrcOfZm->OnExecute = [this](TObject* S) { ActSrcOfZmExecute(S); };
  ActSrcOfZm->OnUpdate = [this](TObject* S) { ActSrcOfZmUpdate(S); };
}

void TMainFrm::BuildMenus() {
  MainMenu1 = new TMainMenu(this);
  auto Top = [this](const char* Caption) {
    auto* M = new TMenuItem(this);
    M->SetCaption(Caption);
    MainMenu1->Items()->Add(M);
    return M;
  };
  // The item takes its caption and behaviour from the action, so enabling or renaming the action
  // is enough to change the menu.
  auto Item = [this](TMenuItem* Parent, TAction* A) {
    auto* M = new TMenuItem(this);
    M->SetAction(A);
    Parent->Add(M);
  };
  auto Line = [this](TMenuItem* Parent) {
    auto* M = new TMenuItem(this);
    M->SetCaption("-");
    Parent->Add(M);
  };
  TMenuItem* File1 = Top("File");
  Item(File1, ActFilespLoad);
  Line(File1);
  Item(File1, ActFileExit);
  TMenuItem* Edit1 = Top("Texture");
  Item(Edit1, ActTextureReset);
  Item(Edit1, ActTextureLoad);
  Item(Edit1, ActTextureSave);
  Line(Edit1);
  Item(Edit1, ActTextureMesh);
  auto* Size1 = new TMenuItem(this);
  Size1->SetCaption("Size");
  Edit1->Add(Size1);
  const int32_t Sizes[3] = {512, 1024, 2048};
  for (int i = 0; i < 3; ++i) {
    auto* M = new TMenuItem(this);
    const std::string T = std::to_string(Sizes[i]);
    M->SetCaption(T + "x" + T);
    M->SetTag(Sizes[i]);
    M->SetRadioItem(true);
    if (i == 2) M->SetVisible(false);  // reachable only through the stored setting
    // M is captured by value, so each handler keeps its own item after the loop has moved on.
    M->OnClick = [this, M](TObject*) {
      if (Pump.Busy()) return;  // the running bake paints into the textures a reset frees
      // Stored before the reset below, which reads the size from Settings when it allocates the
      // new textures. Choosing a size therefore discards the current painting.
      Settings.TextureSize = static_cast<int32_t>(M->Tag());
      UpdateStatusBar();
      for (TMenuItem* S : SizeItems) S->SetChecked(S == M);
      ActTextureResetExecute(M);
    };
    Size1->Add(M);
    SizeItems[i] = M;
  }
  Line(Edit1);
  Item(Edit1, ActTxcBake);
  Item(Edit1, ActTextureShading);
  Line(Edit1);
  Item(Edit1, ActObjRt);
  TMenuItem* Source1 = Top("Source");
  Item(Source1, ActSrcInit);
  Item(Source1, ActSrcLoad);
  Item(Source1, ActSrcSave);
  Line(Source1);
  Item(Source1, ActSrcFlip0);
  Item(Source1, ActSrcFlip1);
  Item(Source1, ActSrcFlip2);
  Line(Source1);
  Item(Source1, ActSrcOfZm);
  TMenuItem* Help1 = Top("Help");
  Item(Help1, ActHelpAbout);
  Line(Help1);
  Item(Help1, ActHelpWeb);
  SetMenu(MainMenu1);
}

void TMainFrm::BuildScene() {
  using namespace engine3d;
  // The scene has no owner component; FScene owns it and GLScene1 is just a plain pointer to the
  // same object.
  FScene = std::make_unique<TGLScene>(nullptr);
  GLScene1 = FScene.get();
  GLDummyCube1 = GLScene1->Objects()->AddNewChild<TGLDummyCube>();
  GLDummyCube1->SetName("GLDummyCube1");
  GLDummyCube1->SetPitchAngle(90);
  GLDummyCube1->SetShowAxes(true);
  GLDummyCube1->SetCubeSize(1);
  GLDummyCube1->Direction()->SetVector(0, 1, 0);
  GLDummyCube1->Up()->SetVector(0, 0, -1);
  // The model is a child of the cube, so turning or moving the cube carries the model with it.
  GLFreeForm1 = GLDummyCube1->AddNewChild<TGLFreeForm>();
  GLFreeForm1->SetName("GLFreeForm1");
  GLFreeForm1->SetRollAngle(-90);
  GLFreeForm1->SetTurnAngle(-90);
  GLFreeForm1->Direction()->SetVector(0, 0, 1);
  GLFreeForm1->Up()->SetVector(0, 1, 0);
  // The texture is shown unlit, as painted.
  TGLMaterial* Mat = GLFreeForm1->Material();
  // Blending lets the texture's alpha show on the model, so transparent texels appear as such.
  Mat->SetBlendingMode(bmTransparency);
  TMaterialOptions Opts;
  Opts.Include(TMaterialOption::moIgnoreFog);
  Opts.Include(TMaterialOption::moNoLighting);
  Mat->SetMaterialOptions(Opts);
  Mat->GetTexture()->SetEnabled(true);
  Mat->GetTexture()->SetTextureMode(TGLTextureMode::tmReplace);
  GLCamera1 = GLScene1->Objects()->AddNewChild<TGLCamera>();
  GLCamera1->SetName("GLCamera1");
  GLCamera1->Position()->SetPoint(0, 0, 3);
  GLCamera1->SetDepthOfView(90);
  GLCamera1->SetFocalLength(100);
  GLCamera1->SetTargetObject(GLFreeForm1);
  // As a child of the camera the light follows the view. It does not change how the model looks,
  // because its material ignores lighting.
  GLLightSource1 = GLCamera1->AddNewChild<TGLLightSource>();
  GLLightSource1->SetName("GLLightSource1");
  GLLightSource1->SetConstAttenuation(1);
  GLLightSource1->SetSpotCutOff(180);
  GLSceneViewer1->SetCamera(GLCamera1);
  GLSceneViewer1->Buffer()->SetBackgroundColor(platform::clGray);
  // The field of view (about 132 degrees on a 450-pixel view) follows from the focal length and
  // the view's size; setting it here would move the focal length off 100 whenever the layout
  // gives the view a slightly different size.
}

// Settings are loaded first because the model's rotation and the texture size and mesh option
// below come from them. The controls are set from them once the data exist.
void TMainFrm::FormCreate(TObject*) {
  Closing = false;
  TextureDirty = false;
  // The model is drawn directly instead of from a compiled display list, so changed data need no
  // list rebuilt.
  GLFreeForm1->ObjectStyle.Include(engine3d::TGLObjectStyle::RenderWithoutList);
  LoadSettings(Settings);
  LoadDefaultModel(BaseModel, *GLFreeForm1, Pump);
  // Gives WorkModel its face count before the rotated copy is written. Later rotations start from
  // BaseModel again, which is why it is never turned itself.
  CopyModelShape(BaseModel, WorkModel);
  RotateModelCopy(BaseModel, WorkModel, Settings);
  CreateTexturePair(BaseColor, BaseAlpha, Settings.TextureSize, Settings.MeshTextureOn);
  CreateTexturePair(ResultColor, ResultAlpha, Settings.TextureSize, Settings.MeshTextureOn);
  CreateSourcePair(SourcePreview, SourceImage, Source);
  ControlsFromSettings();
  for (TMenuItem* S : SizeItems) S->SetChecked(S->Tag() == Settings.TextureSize);
  ProgressBar1->SetParent(StatusBar1);
  // Leaves a margin of 2 pixels on each side: a panel 200 wide gets a bar 196 wide.
  ProgressBar1->SetBounds(2, 2, StatusBar1->Panels(0).Width - 4, StatusBar1->Height() - 4);
  // Makes the first idle moment upload the new texture to the model.
  TextureDirty = true;
  // The preview's bitmap takes the control's size now, not only at the first resize.
  FormResize(this);
}

void TMainFrm::FormDestroy(TObject*) {
  // Saving comes before the textures are freed, and a failure is swallowed so that the freeing
  // below still takes place.
  try {
    SaveSettings(Settings);
  } catch (const platform::Exception&) {
    // A store that cannot be written must not keep the program from ending.
  }
  FreeTexturePair(BaseColor, BaseAlpha);
  FreeTexturePair(ResultColor, ResultAlpha);
  FreeTexturePair(SourcePreview, SourceImage);
}

void TMainFrm::UpdateStatusBar() {
  StatusBar1->SetPanelText(1, "Sculpt: " + ModelFileName);
  StatusBar1->SetPanelText(2, "Texture: " + TextureFileName);
  StatusBar1->SetPanelText(3, "Source: " + SourceFileName);
  const std::string T = std::to_string(Settings.TextureSize);
  StatusBar1->SetPanelText(4, "Size:" + T + "x" + T);
}

void TMainFrm::ActTextureResetExecute(TObject*) {
  FreeTexturePair(BaseColor, BaseAlpha);
  FreeTexturePair(ResultColor, ResultAlpha);
  CreateTexturePair(BaseColor, BaseAlpha, Settings.TextureSize, Settings.MeshTextureOn);
  CreateTexturePair(ResultColor, ResultAlpha, Settings.TextureSize, Settings.MeshTextureOn);
  ResetTexture(*BaseColor, *BaseAlpha, Settings.TextureSize, Settings.MeshTextureOn);
  CopyTexturePair(*BaseColor, *BaseAlpha, *ResultColor, *ResultAlpha, Settings.TextureSize);
  TextureFileName.clear();
  UpdateStatusBar();
  TextureDirty = true;
}

void TMainFrm::ActTextureMeshExecute(TObject* Sender) {
  Settings.MeshTextureOn = !Settings.MeshTextureOn;
  ActTextureMesh->SetChecked(Settings.MeshTextureOn);
  // Switching the mesh goes through a full reset, so whatever was baked or loaded into the texture
  // is lost.
  ActTextureResetExecute(Sender);
}

void TMainFrm::ActTextureShadingExecute(TObject*) {
  // The camera's position is handed to the shading, so orbiting the view before calling this
  // changes the result.
  const auto* P = GLCamera1->Position();
  // Nothing is copied between the pairs here, unlike in the source bake: BakeShading is given both
  // colour textures itself.
  BakeShading(WorkModel, *BaseColor, *ResultColor, Pump, P->X(), P->Y(), P->Z(), Settings, BakeBuffers);
  TextureFileName.clear();
  UpdateStatusBar();
  TextureDirty = true;
}

void TMainFrm::ActTxcBakeExecute(TObject*) {
  // The action is disabled without a picture, but a direct call must not bake white.
  if (!HasSource()) return;
  Guarded([this] {
    // A stored direction outside the table is pulled to its nearest end: 7 picks entry 5 and -1
    // picks entry 0.
    const int32_t Dir = std::clamp(Settings.SourceDirection, 0, 5);
    BakeFromSource(WorkModel, SourceDirTable[Dir], Pump, *BaseColor, *SourceImage, Source.Placement, Settings,
                   BakeBuffers);
    // The bake paints into the Base pair; copying it over makes the result visible and replaces
    // what ResultColor held, earlier shading included.
    CopyTexturePair(*BaseColor, *BaseAlpha, *ResultColor, *ResultAlpha, Settings.TextureSize);
    TextureFileName.clear();
    UpdateStatusBar();
    TextureDirty = true;
  });
}

void TMainFrm::ActTxcBakeUpdate(TObject* Sender) {
  // Busy: the running load or bake keeps every action off until it ends.
  if (auto* A = dynamic_cast<TAction*>(Sender)) A->SetEnabled(HasSource() && !Pump.Busy());
}

void TMainFrm::ActObjRtExecute(TObject*) { Panel5->SetVisible(!Panel5->Visible()); }

void TMainFrm::ActObjRtUpdate(TObject*) {
  ActObjRt->SetCaption(Panel5->Visible() ? "Hide Object Rotate Pane" : "Show Object Rotate Pane");
}

void TMainFrm::ActSrcOfZmExecute(TObject* Sender) {
  Panel3->SetVisible(!Panel3->Visible());
  // Panel3 shares its parent with the preview, so showing or hiding it changes the preview's room
  // and the preview has to be adapted.
  FormResize(Sender);
}

void TMainFrm::ActSrcOfZmUpdate(TObject*) {
  // The same condition as for the bake: without a source picture there is nothing to adjust.
  ActSrcOfZm->SetEnabled(HasSource() && !Pump.Busy());
  ActSrcOfZm->SetCaption(Panel3->Visible() ? "Hide Adjustment Pane" : "Show Adjustment Pane");
}

void TMainFrm::ActFileExitExecute(TObject*) { Close(); }

void TMainFrm::ActHelpAboutExecute(TObject*) {
  // The program makes the box at start-up; a window made on its own makes one on first use.
  if (!AboutBox) {
    AboutBox = new TAboutBox(this);
    // The box is made with plain new here, so this step is called by hand before it is shown.
    AboutBox->AfterConstruction();
  }
  AboutBox->ShowModal();
}

void TMainFrm::ActHelpWebExecute(TObject*) { OpenWebPage(WebSiteAddress); }

void TMainFrm::ApplicationEvents1Idle() {
  if (!TextureDirty) return;
  // Cleared before the upload, so a change flagged while it runs is picked up at the next idle
  // moment. Several changes between two idle moments cost one upload.
  TextureDirty = false;
  UploadTexture(*ResultColor, *ResultAlpha, *GLFreeForm1);
}

}  // namespace app
