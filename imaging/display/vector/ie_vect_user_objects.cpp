/*
 * Keeps one module-wide list that ties a stored name to a class key and a factory, so that a user
 * object can be made from its name and an instance's name found from its dynamic type. Naming an
 * instance takes two steps: IEVUserObjectClassKey gives the key, and IEVUserObjectClassName looks
 * it up. The list exists only from IEVectUnitInit until IEVFreeUserObjectClasses; outside that
 * span registrations are dropped and lookups come back empty.
 */
#include "imaging/display/vector/ie_vect_user_objects.h"

#include <typeinfo>
#include <vector>

#include "imaging/core/services/ie_display_services.h"
#include "imaging/display/ie_display_startup.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/system/clipboard.h"

namespace imaging {

uint32_t IEVClipboardFormat = 0;
platform::TShortCut IEVTextShortcuts[12] = {};

namespace {

struct TUserObjectClass {
  std::string Name;
  std::string ClassKey;
  TIEVUserObjectFactory Factory;
};

// Made by the module's start-up and freed by its shut-down.
std::vector<TUserObjectClass>* UserObjectClasses = nullptr;

}  // namespace

// Negative handles stop here because GetObjRecord would take -1, the value of an unattached
// instance, as the template and -2 as the last object.
TIEVObjectRec* TIEVUserObject::Record() const { return FOwner && FHandle >= 0 ? FOwner->GetObjRecord(FHandle) : nullptr; }

void TIEVUserObject::Attach(TVoradIrVect* Owner, int32_t hobj) {
  // Set before SetHandle, which is virtual: an override may already ask for Owner().
  FOwner = Owner;
  SetHandle(hobj);
}

void IEVRegisterUserObjectClass(const std::string& Name, const std::string& ClassKey, TIEVUserObjectFactory Factory) {
  if (!UserObjectClasses || !Factory) return;
  UserObjectClasses->push_back({Name, ClassKey, Factory});
}

std::unique_ptr<TIEVUserObject> IEVCreateUserObject(const std::string& Name) {
  if (!UserObjectClasses) return nullptr;
  for (const TUserObjectClass& c : *UserObjectClasses)
    if (c.Name == Name) return c.Factory();
  return nullptr;
}

std::string IEVUserObjectClassName(const std::string& ClassKey) {
  if (!UserObjectClasses) return {};
  for (const TUserObjectClass& c : *UserObjectClasses)
    if (c.ClassKey == ClassKey) return c.Name;
  return {};
}

std::string IEVUserObjectClassKey(const TIEVUserObject& Object) { return typeid(Object).name(); }

void IEVFreeUserObjectClasses() {
  delete UserObjectClasses;
  UserObjectClasses = nullptr;
}

void IEVectUnitInit() {
  IEVClipboardFormat = platform::RegisterClipboardFormat("VORADIR VECT");
  const char keys[12] = {'L', 'E', 'R', 'J', 'C', 'X', 'V', 'F', 'B', 'I', 'U', 'G'};
  for (int i = 0; i < 12; ++i) IEVTextShortcuts[i] = platform::ShortCut(uint16_t(keys[i]), platform::TShiftState{platform::TShiftStateItem::ssCtrl});
  // A repeated start keeps the list and the classes registered so far.
  if (!UserObjectClasses) UserObjectClasses = new std::vector<TUserObjectClass>();
  IECreateTemporaryView = [] {
    auto* v = new TVoradIrVect(nullptr);
    v->SetLegacyBitmap(false);
    return static_cast<TIEView*>(v);
  };
}

void IEVectUnitFinal() {
  IECreateTemporaryView = nullptr;
  IEVFreeUserObjectClasses();
}

}  // namespace imaging
