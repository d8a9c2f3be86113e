// The main window's panes of controls and their handlers.
#include <cmath>

#include "app/main_window.h"
#include "app/view_model.h"
#include "engine3d/scene/camera.h"
#include "platform/rtl/sysutils.h"

namespace app {

using namespace platform;

namespace {

// The range starts at 0, so Position divided by Max is directly a fraction from 0 to 1. Callers
// attach OnChange after this returns, so setting the range cannot reach a form handler.
TTrackBar* NewTrackBar(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width,
                       int32_t Max) {
  auto* T = new TTrackBar(Owner);
  T->SetParent(Parent);
  T->SetBounds(Left, Top, Width, 24);
  T->SetRange(0, Max);
  return T;
}

// Returns nothing because no caller changes a label later; the owner passed in keeps hold of it.
// In the "Shade Value" box a label at 6 ends at 52, just before the bar at 54.
void NewLabel(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, const char* Caption) {
  auto* L = new TLabel(Owner);
  L->SetParent(Parent);
  L->SetBounds(Left, Top, 46, 14);
  L->SetCaption(Caption);
}

}  // namespace

// Needs Panel2, Panel5, ActTxcBake and ActTextureShading to exist already, because they become
// parents and button actions here.
void TMainFrm::BuildControls() {
  // The direction buttons as a cube net.
  static constexpr int32_t Place[6][2] = {{38, 4}, {38, 68}, {6, 36}, {70, 36}, {38, 36}, {102, 36}};
  for (int i = 0; i < 6; ++i) {
    auto* B = new TSpeedButton(this);
    B->SetParent(Panel2);
    B->SetName("SpeedButton" + std::to_string(i));
    B->SetBounds(Place[i][0], Place[i][1], 30, 30);
    // One shared nonzero group makes the six buttons exclusive: pressing one releases the others.
    B->SetGroupIndex(1);
    B->SetCaption(std::to_string(i));
    B->SetTag(i);
    B->OnClick = [this](TObject* S) { SpeedButton0Click(S); };
    SpeedButtons[i] = B;
  }
  // The two bake buttons beside the cube net; everything fits the pane's 478 pixels.
  SpeedButton6 = new TSpeedButton(this);
  SpeedButton6->SetParent(Panel2);
  SpeedButton6->SetBounds(138, 4, 87, 30);
  SpeedButton6->SetAction(ActTxcBake);
  SpeedButton7 = new TSpeedButton(this);
  SpeedButton7->SetParent(Panel2);
  SpeedButton7->SetBounds(138, 36, 87, 30);
  SpeedButton7->SetAction(ActTextureShading);

  RGBakeType = new TRadioGroup(this);
  RGBakeType->SetParent(Panel2);
  RGBakeType->SetCaption("Bake Type");
  RGBakeType->SetBounds(230, 4, 90, 62);
  RGBakeType->SetItems({"Sunrays", "X-ray"});
  RGBakeType->OnClick = [this](TObject* S) { RGBakeTypeClick(S); };

  auto* GroupBox1 = new TGroupBox(this);
  GroupBox1->SetParent(Panel2);
  GroupBox1->SetCaption("Shade Value");
  GroupBox1->SetBounds(324, 4, 150, 92);
  NewLabel(this, GroupBox1, 6, 26, "Ambient");
  NewLabel(this, GroupBox1, 6, 60, "Diffuse");
  // A maximum of 20 gives steps of 0.05 in the stored level.
  TrackBar1 = NewTrackBar(this, GroupBox1, 54, 20, 92, 20);
  TrackBar2 = NewTrackBar(this, GroupBox1, 54, 54, 92, 20);
  TrackBar1->OnChange = [this](TObject* S) { TrackBar1Change(S); };
  TrackBar2->OnChange = [this](TObject* S) { TrackBar2Change(S); };
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetParent(Panel2);
  CheckBox1->SetCaption("Self Shadow");
  CheckBox1->SetBounds(232, 72, 88, 20);
  CheckBox1->OnClick = [this](TObject* S) { CheckBox1Click(S); };

  auto* GroupBox5 = new TGroupBox(this);
  GroupBox5->SetParent(Panel5);
  GroupBox5->SetCaption("Object Rotate");
  GroupBox5->SetAlign(TAlign::alClient);
  // Pointers to the member pointers let one loop create the three bars and still fill the named
  // fields.
  TTrackBar** Rot[3] = {&TrackBar3, &TrackBar4, &TrackBar5};
  for (int i = 0; i < 3; ++i) {
    static constexpr const char* Axis[3] = {"X", "Y", "Z"};
    NewLabel(this, GroupBox5, 8 + 146 * i, 40, Axis[i]);
    // Columns repeat every 146 pixels: the first bar spans 22 to 146 and the next label starts at
    // 154.
    TTrackBar* T = NewTrackBar(this, GroupBox5, 22 + 146 * i, 34, 124, 90);
    T->LineSize = 5;
    T->PageSize = 10;
    T->SetTag(i);
    T->OnChange = [this](TObject* S) { TrackBar5Change(S); };
    *Rot[i] = T;
  }
  OnMouseWheel = [this](TObject* S, TShiftState Sh, int32_t D, TPoint P, bool& H) { FormMouseWheel(S, Sh, D, P, H); };
}

void TMainFrm::ControlsFromSettings() {
  // The index comes from stored settings, so it is checked before use; an out-of-range value
  // presses no button.
  if (Settings.SourceDirection >= 0 && Settings.SourceDirection < 6)
    SpeedButtons[Settings.SourceDirection]->SetDown(true);
  RGBakeType->SetItemIndex(Settings.BakeType);
  // Rounds to the nearest step instead of truncating: a level of 0.33 gives 6.6 and so position 7,
  // where a plain cast would give 6.
  TrackBar1->SetPosition(static_cast<int32_t>(std::nearbyint(TrackBar1->Max() * Settings.AmbientLevel)));
  TrackBar2->SetPosition(static_cast<int32_t>(std::nearbyint(TrackBar2->Max() * Settings.DiffuseLevel)));
  CheckBox1->SetChecked(Settings.SelfShadowOn);
  ActTextureMesh->SetChecked(Settings.MeshTextureOn);
  UpdateStatusBar();
}

void TMainFrm::SpeedButton0Click(TObject* Sender) {
  // The cast is unchecked, so this handler may only be attached to TComponent senders whose Tag is
  // a direction index.
  Settings.SourceDirection = static_cast<int32_t>(static_cast<TComponent*>(Sender)->Tag());
  DrawPreview();
}

void TMainFrm::RGBakeTypeClick(TObject*) { Settings.BakeType = RGBakeType->ItemIndex(); }

void TMainFrm::TrackBar1Change(TObject*) {
  // The cast comes before the division; in integers every position below the maximum would give 0.
  // Position 7 of 20 gives 0.35.
  Settings.AmbientLevel = static_cast<double>(TrackBar1->Position()) / TrackBar1->Max();
}

void TMainFrm::TrackBar2Change(TObject*) {
  Settings.DiffuseLevel = static_cast<double>(TrackBar2->Position()) / TrackBar2->Max();
}

void TMainFrm::CheckBox1Click(TObject*) { Settings.SelfShadowOn = CheckBox1->Checked(); }

void TMainFrm::TrackBar5Change(TObject*) {
  Settings.ObjRotX = TrackBar3->Position();
  Settings.ObjRotY = TrackBar4->Position();
  Settings.ObjRotZ = TrackBar5->Position();
  // The running load or bake reads the rotated copy; it is rebuilt once the work ends.
  RotationPending = Pump.Busy();
  // The new angles are already in Settings at this point, so returning early loses only the
  // rebuild, not the user's input.
  if (RotationPending) return;
  // Order matters: the copy is rotated, then its extent is normalised, and only then is the
  // displayed mesh built from it.
  RotateModelCopy(BaseModel, WorkModel, Settings);
  NormalizeModelExtent(WorkModel);
  BuildFreeFormMesh(WorkModel, *GLFreeForm1);
  DrawPreview();
}

void TMainFrm::FormMouseWheel(TObject*, TShiftState, int32_t WheelDelta, TPoint MousePos, bool&) {
  // One wheel notch is 120 units. Two notches up multiply by the base squared and one down divides
  // by it, so equal turns up and down cancel out unless a limit below cuts in.
  const double Factor = std::pow(Settings.WheelZoomBase, WheelDelta / 120.0);
  // Only the horizontal position decides: from the picture's second pixel column rightwards the
  // wheel zooms the preview, otherwise it changes the camera.
  if (Image1->ScreenToClient(MousePos).X >= 1) {
    double S = Settings.PreviewScale * Factor;
    // Written as a negated comparison so that a NaN also becomes 1; the scale stays within 1 to
    // 16.
    if (!(S >= 1)) S = 1;
    if (S > 16) S = 16;
    Settings.PreviewScale = S;
    DrawPreview();
    return;
  }
  try {
    double F = Factor * GLCamera1->FocalLength();
    // Keeps the focal length within 50 to 300: 280 times 1.25 would be 350 and is cut to 300.
    if (!(F >= 50)) F = 50;
    if (F > 300) F = 300;
    GLCamera1->SetFocalLength(static_cast<float>(F));
  } catch (const std::exception&) {
  }
}

}  // namespace app
