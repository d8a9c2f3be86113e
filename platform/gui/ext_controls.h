// The class library's further controls, in one include: panels, splitter, status
// bar, image, speed button, track bar, progress bar, up-down and page control.
#pragma once

#include "platform/gui/page_control.h"
#include "platform/gui/panels.h"
#include "platform/gui/picture_controls.h"
#include "platform/gui/range_controls.h"
