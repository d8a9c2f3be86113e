// The main window's panes of controls and their handlers.
#include <cmath>

#include "app/main_window.h"
#include "app/view_model.h"
#include "engine3d/scene/camera.h"
#include "platform/rtl/sysutils.h"

namespace app {

using namespace platform;

namespace {

TTrackBar* NewTrackBar(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Max) {
  auto* T = new TTrackBar(Owner);
  T->SetParent(Parent);
  T->SetBounds(Left, Top, 150, 24);
  T->SetRange(0, Max);
  return T;
}

}  // namespace

void TMainFrm::BuildControls() {
  // The direction buttons as a cube net.
  static constexpr int32_t Place[6][2] = {{38, 4}, {38, 68}, {6, 36}, {70, 36}, {38, 36}, {102, 36}};
  for (int i = 0; i < 6; ++i) {
    auto* B = new TSpeedButton(this);
    B->SetParent(Panel2);
    B->SetName("SpeedButton" + std::to_string(i));
    B->SetBounds(Place[i][0], Place[i][1], 30, 30);
    B->SetGroupIndex(1);
    B->SetCaption(std::to_string(i));
    B->SetTag(i);
    B->OnClick = [this](TObject* S) { SpeedButton0Click(S); };
    SpeedButtons[i] = B;
  }
  RGBakeType = new TRadioGroup(this);
  RGBakeType->SetParent(Panel2);
  RGBakeType->SetCaption("Bake Type");
  RGBakeType->SetBounds(230, 4, 90, 60);
  RGBakeType->SetItems({"Sunrays", "X-ray"});
  RGBakeType->OnClick = [this](TObject* S) { RGBakeTypeClick(S); };

  auto* GroupBox1 = new TGroupBox(this);
  GroupBox1->SetParent(Panel2);
  GroupBox1->SetCaption("Shade Value");
  GroupBox1->SetBounds(325, 4, 160, 92);
  TrackBar1 = NewTrackBar(this, GroupBox1, 4, 28, 20);
  TrackBar2 = NewTrackBar(this, GroupBox1, 4, 62, 20);
  TrackBar1->OnChange = [this](TObject* S) { TrackBar1Change(S); };
  TrackBar2->OnChange = [this](TObject* S) { TrackBar2Change(S); };
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetParent(Panel2);
  CheckBox1->SetCaption("Self Shadow");
  CheckBox1->SetBounds(230, 70, 90, 20);
  CheckBox1->OnClick = [this](TObject* S) { CheckBox1Click(S); };

  auto* GroupBox5 = new TGroupBox(this);
  GroupBox5->SetParent(Panel5);
  GroupBox5->SetCaption("Object Rotate");
  GroupBox5->SetAlign(TAlign::alClient);
  TTrackBar** Rot[3] = {&TrackBar3, &TrackBar4, &TrackBar5};
  for (int i = 0; i < 3; ++i) {
    TTrackBar* T = NewTrackBar(this, GroupBox5, 20 + 140 * i, 30, 90);
    T->LineSize = 5;
    T->PageSize = 10;
    T->SetTag(i);
    T->OnChange = [this](TObject* S) { TrackBar5Change(S); };
    *Rot[i] = T;
  }
  OnMouseWheel = [this](TObject* S, TShiftState Sh, int32_t D, TPoint P, bool& H) { FormMouseWheel(S, Sh, D, P, H); };
}

void TMainFrm::ControlsFromSettings() {
  if (Settings.SourceDirection >= 0 && Settings.SourceDirection < 6)
    SpeedButtons[Settings.SourceDirection]->SetDown(true);
  RGBakeType->SetItemIndex(Settings.BakeType);
  TrackBar1->SetPosition(static_cast<int32_t>(std::nearbyint(TrackBar1->Max() * Settings.AmbientLevel)));
  TrackBar2->SetPosition(static_cast<int32_t>(std::nearbyint(TrackBar2->Max() * Settings.DiffuseLevel)));
  CheckBox1->SetChecked(Settings.SelfShadowOn);
  ActTextureMesh->SetChecked(Settings.MeshTextureOn);
  UpdateStatusBar();
}

void TMainFrm::SpeedButton0Click(TObject* Sender) {
  Settings.SourceDirection = static_cast<int32_t>(static_cast<TComponent*>(Sender)->Tag());
}

void TMainFrm::RGBakeTypeClick(TObject*) { Settings.BakeType = RGBakeType->ItemIndex(); }

void TMainFrm::TrackBar1Change(TObject*) {
  Settings.AmbientLevel = static_cast<double>(TrackBar1->Position()) / TrackBar1->Max();
}

void TMainFrm::TrackBar2Change(TObject*) {
  Settings.DiffuseLevel = static_cast<double>(TrackBar2->Position()) / TrackBar2->Max();
}

void TMainFrm::CheckBox1Click(TObject*) { Settings.SelfShadowOn = CheckBox1->Checked(); }

void TMainFrm::TrackBar5Change(TObject* Sender) {
  auto* T = static_cast<TTrackBar*>(Sender);
  switch (T->Tag()) {
    case 0: Settings.ObjRotX = T->Position(); break;
    case 1: Settings.ObjRotY = T->Position(); break;
    default: Settings.ObjRotZ = T->Position(); break;
  }
  RotateModelCopy(BaseModel, WorkModel, Settings);
  NormalizeModelExtent(WorkModel);
  BuildFreeFormMesh(WorkModel, *GLFreeForm1);
}

void TMainFrm::FormMouseWheel(TObject*, TShiftState, int32_t WheelDelta, TPoint MousePos, bool&) {
  const double Factor = std::pow(Settings.WheelZoomBase, WheelDelta / 120.0);
  if (Image1->ScreenToClient(MousePos).X >= 1) {
    double S = Settings.PreviewScale * Factor;
    if (!(S >= 1)) S = 1;
    if (S > 16) S = 16;
    Settings.PreviewScale = S;
    return;
  }
  try {
    double F = Factor * GLCamera1->FocalLength();
    if (!(F >= 50)) F = 50;
    if (F > 300) F = 300;
    GLCamera1->SetFocalLength(static_cast<float>(F));
  } catch (const std::exception&) {
  }
}

}  // namespace app
