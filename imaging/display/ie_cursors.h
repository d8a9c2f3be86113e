// The display controls' cursors: ids 1778..1814 of the screen's cursor table, each shown as
// a built-in desktop cursor (size arrows, cross, hand, the four-way move arrow) or, where the
// desktop has no fitting one, as a small picture of our own (magnifiers, pen, eraser, crosses
// that add or remove, rotation arrows).
#pragma once

#include "platform/gui/gui_types.h"

namespace imaging {

constexpr platform::TCursor IEFirstCursorId = 1778;
constexpr platform::TCursor IELastCursorId = 1814;

// Puts every id into the screen's cursor table (nothing without a screen); every view
// constructor calls it, so the table is whole whenever a view can show a cursor.
void IERegisterCursors();

}  // namespace imaging
