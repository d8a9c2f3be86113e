/*
 * Creates the dialog's controls with the sizes and settings they have in common, so the page
 * builders give little more than position, text and handler. Most builders go through Place, which
 * makes, parents and positions a control; MakeUpDown derives its place from an existing edit
 * instead. Handlers are connected last, after the initial values are set.
 */
#include "imaging/display/dialogs/ie_io_previews_layout.h"

namespace imaging::iopreviews {

using namespace platform;

namespace {

// Left and Top count from Parent, so a control inside a group box is placed relative to that box.
// Owner decides who frees the control and may differ from Parent.
template <class T>
T* Place(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  auto* c = new T(Owner);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

}  // namespace

TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, const std::string& Caption) {
  // Wide enough for the longest translation of the captions at this font.
  auto* l = Place<TLabel>(Owner, Parent, Left, Top, 110, 13);
  l->SetCaption(Caption);
  return l;
}

TButton* MakeButton(TWinControl* Parent, int32_t Left, int32_t Top, const std::string& Caption,
                    const TNotifyEvent& OnClick) {
  // The parent is also the owner, unlike in the other builders.
  auto* b = Place<TButton>(Parent, Parent, Left, Top, 87, 23);
  b->SetCaption(Caption);
  b->OnClick = OnClick;
  return b;
}

TCheckBox* MakeCheck(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width,
                     const std::string& Caption, const TNotifyEvent& OnClick) {
  auto* c = Place<TCheckBox>(Owner, Parent, Left, Top, Width, 17);
  c->SetCaption(Caption);
  c->OnClick = OnClick;
  return c;
}

TEdit* MakeEdit(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width,
                const std::string& Text, const TNotifyEvent& OnChange) {
  auto* e = Place<TEdit>(Owner, Parent, Left, Top, Width, 21);
  e->SetText(Text);
  // Connected after SetText, so filling in the initial text does not call the handler.
  e->OnChange = OnChange;
  return e;
}

TComboBox* MakeList(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width,
                    std::vector<std::string> Items, const TNotifyEvent& OnChange) {
  auto* c = Place<TComboBox>(Owner, Parent, Left, Top, Width, 21);
  // Text cannot be typed in this style, so a choice is always one of Items and can be identified
  // by its index.
  c->Style = TComboBoxStyle::csDropDownList;
  c->Items = std::move(Items);
  c->OnChange = OnChange;
  return c;
}

TTrackBar* MakeTrack(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width, int32_t Max,
                     int32_t Frequency, const TNotifyEvent& OnChange) {
  auto* t = Place<TTrackBar>(Owner, Parent, Left, Top, Width, 25);
  t->SetRange(0, Max);
  // Frequency is the distance between tick marks: 5 on a range of 100 gives 20 intervals.
  t->Frequency = Frequency;
  t->OnChange = OnChange;
  return t;
}

// Associate must already have its parent and bounds, since the arrows are placed from them: an
// edit at left 120 with width 50 puts them at 170, with the edit's top and height.
TUpDown* MakeUpDown(TComponent* Owner, TEdit* Associate, int32_t Max) {
  auto* u = new TUpDown(Owner);
  u->SetParent(Associate->Parent());
  u->SetBounds(Associate->Left() + Associate->Width(), Associate->Top(), 16, Associate->Height());
  u->Max = Max;
  u->SetAssociate(Associate);
  return u;
}

TPanel* MakeSwatch(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, const TNotifyEvent& OnClick) {
  auto* p = Place<TPanel>(Owner, Parent, Left, Top, 41, 21);
  p->SetBevelOuter(TBevelCut::bvLowered);
  p->OnClick = OnClick;
  return p;
}

TGroupBox* MakeGroup(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                     const std::string& Caption) {
  auto* g = Place<TGroupBox>(Owner, Parent, Left, Top, Width, Height);
  g->SetCaption(Caption);
  return g;
}

}  // namespace imaging::iopreviews
