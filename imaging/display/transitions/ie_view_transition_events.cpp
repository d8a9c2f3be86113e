// The display control's transition events: they live on the engine, which the control
// makes the first time one of them is assigned.
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/display/view/ie_voradir_view.h"

namespace imaging {

TIETransitionEffects* TVoradIrView::GetTransition() {
  if (!FTransition) FTransition = std::make_unique<TIETransitionEffects>(this);
  return FTransition.get();
}

void TVoradIrView::SetOnTransitionStop(const platform::TNotifyEvent& Value) { GetTransition()->OnTransitionStop = Value; }
void TVoradIrView::SetOnTransitionStep(const TIETransitionStepEvent& Value) { GetTransition()->OnTransitionStep = Value; }
void TVoradIrView::SetOnTransitionPaint(const TIEOnTransitionPaint& Value) {
  GetTransition()->SetOnTransitionPaint(Value);
}

platform::TNotifyEvent TVoradIrView::GetOnTransitionStop() const {
  return FTransition ? FTransition->OnTransitionStop : platform::TNotifyEvent();
}
TIETransitionStepEvent TVoradIrView::GetOnTransitionStep() const {
  return FTransition ? FTransition->OnTransitionStep : TIETransitionStepEvent();
}
TIEOnTransitionPaint TVoradIrView::GetOnTransitionPaint() const {
  return FTransition ? FTransition->OnTransitionPaint : TIEOnTransitionPaint();
}

}  // namespace imaging
