// User object classes of the vector module: a registry of {name, class} through which objects
// of kind ievkUSER are created by name when an IEV stream is read and named when one is
// written, and the module-wide values its start-up sets (the clipboard format id, the memo
// editor's Ctrl shortcuts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/bitmap.h"
#include "platform/gui/input.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TVoradIrVect;
struct TIEVObjectRec;

// Base of user object classes. The control calls the virtual operations; the base does
// nothing in them and clones itself as a plain base instance.
class TIEVUserObject {
public:
  TIEVUserObject() = default;
  virtual ~TIEVUserObject() = default;
  TIEVUserObject(const TIEVUserObject&) = delete;
  TIEVUserObject& operator=(const TIEVUserObject&) = delete;

  // Right after an instance is made by name while a stream is read, its owner set.
  virtual void Created() {}
  // A clone was attached to a new object record.
  virtual void SetHandle(int32_t hobj) { FHandle = hobj; }
  virtual void SaveToStream(platform::TStream&) {}
  virtual void LoadFromStream(platform::TStream&) {}
  virtual std::unique_ptr<TIEVUserObject> Clone() const { return std::make_unique<TIEVUserObject>(); }
  virtual void MouseDown(int32_t /*Button*/, platform::TShiftState, int32_t /*X*/, int32_t /*Y*/) {}
  virtual void MouseUp(int32_t /*Button*/, platform::TShiftState, int32_t /*X*/, int32_t /*Y*/) {}
  virtual void MouseMove(platform::TShiftState, int32_t /*X*/, int32_t /*Y*/) {}
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void KeyDown(uint16_t /*Key*/, platform::TShiftState) {}
  // The object's box in Target's pixels; ZoomX/ZoomY scale its own sizes. DrawingAlpha:
  // Target is an alpha channel.
  virtual void Draw(platform::TBitmap* /*Target*/, int32_t /*X1*/, int32_t /*Y1*/, int32_t /*X2*/, int32_t /*Y2*/,
                    bool /*DrawingAlpha*/, double /*ZoomX*/, double /*ZoomY*/) {}

  TVoradIrVect* Owner() const { return FOwner; }
  void SetOwner(TVoradIrVect* Owner) { FOwner = Owner; }
  int32_t Handle() const { return FHandle; }
  TIEVObjectRec* Record() const;
  // Owner and handle of the record now holding the instance.
  void Attach(TVoradIrVect* Owner, int32_t hobj);
  uint8_t Flag = 0;

private:
  TVoradIrVect* FOwner = nullptr;
  int32_t FHandle = -1;
};

using TIEVUserObjectFactory = std::unique_ptr<TIEVUserObject> (*)();

// Adds {Name, Factory} at the end; with a duplicate name the first entry wins in lookups.
// ClassKey identifies the class for IEVUserObjectClassName (its typeid name works).
void IEVRegisterUserObjectClass(const std::string& Name, const std::string& ClassKey, TIEVUserObjectFactory Factory);
// An instance of the class registered under Name (exact, case-sensitive), or nil.
std::unique_ptr<TIEVUserObject> IEVCreateUserObject(const std::string& Name);
// The name of the first entry registered with that class key (the class itself, not an
// ancestor); empty for none.
std::string IEVUserObjectClassName(const std::string& ClassKey);
// The class key of an instance (its dynamic type).
std::string IEVUserObjectClassKey(const TIEVUserObject& Object);
void IEVFreeUserObjectClasses();

extern uint32_t IEVClipboardFormat;
// Ctrl+L, E, R, J, C, X, V, F, B, I, U, G: align left, centre, right, justify, copy, cut,
// paste, font dialog, bold, italic, underline, colour dialog.
extern platform::TShortCut IEVTextShortcuts[12];

}  // namespace imaging
