// The component's objects for HD Photo and its format converter. Private to the component.
#pragma once

#include <memory>

#include "platform/imaging_component/imaging_component.h"

namespace platform::wic_detail {

// Null when the stream holds no HD Photo header the library accepts.
std::unique_ptr<TWICBitmapDecoder> CreateWmpDecoder(TStream& Stream);
std::unique_ptr<TWICBitmapEncoder> CreateWmpEncoder();
std::unique_ptr<TWICFormatConverter> CreateConverter();

}  // namespace platform::wic_detail
