// Small builders for the controls of the parameters preview dialog: each creates one
// control owned by Owner, placed on Parent at the given position, with its handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/panels.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/std_controls.h"

namespace imaging::iopreviews {

platform::TLabel* MakeLabel(platform::TComponent* Owner, platform::TWinControl* Parent, int32_t Left, int32_t Top,
                            const std::string& Caption);
// A push button of the class library's default size (75 x 25 would not fit the column: 87 x 23).
platform::TButton* MakeButton(platform::TWinControl* Parent, int32_t Left, int32_t Top, const std::string& Caption,
                              const platform::TNotifyEvent& OnClick);
platform::TCheckBox* MakeCheck(platform::TComponent* Owner, platform::TWinControl* Parent, int32_t Left, int32_t Top,
                               int32_t Width, const std::string& Caption, const platform::TNotifyEvent& OnClick);
platform::TEdit* MakeEdit(platform::TComponent* Owner, platform::TWinControl* Parent, int32_t Left, int32_t Top,
                          int32_t Width, const std::string& Text, const platform::TNotifyEvent& OnChange);
// A drop-down list without free text.
platform::TComboBox* MakeList(platform::TComponent* Owner, platform::TWinControl* Parent, int32_t Left, int32_t Top,
                              int32_t Width, std::vector<std::string> Items, const platform::TNotifyEvent& OnChange);
platform::TTrackBar* MakeTrack(platform::TComponent* Owner, platform::TWinControl* Parent, int32_t Left, int32_t Top,
                               int32_t Width, int32_t Max, int32_t Frequency, const platform::TNotifyEvent& OnChange);
platform::TUpDown* MakeUpDown(platform::TComponent* Owner, platform::TEdit* Associate, int32_t Max);
// A colour swatch: a lowered panel showing its own colour.
platform::TPanel* MakeSwatch(platform::TComponent* Owner, platform::TWinControl* Parent, int32_t Left, int32_t Top,
                             const platform::TNotifyEvent& OnClick);
platform::TGroupBox* MakeGroup(platform::TComponent* Owner, platform::TWinControl* Parent, int32_t Left, int32_t Top,
                               int32_t Width, int32_t Height, const std::string& Caption);

}  // namespace imaging::iopreviews
