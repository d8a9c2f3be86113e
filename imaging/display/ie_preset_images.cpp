/*
 * Keeps one process-wide list of preset pictures, filled by the init step and destroyed by the
 * final step. Each entry only points at image bytes compiled into the program, so freeing the list
 * releases the entry objects and leaves the bytes alone.
 */
#include "imaging/display/ie_preset_images.h"

#include <memory>

#include "imaging/display/ie_preset_images_bytes.h"

namespace imaging {

namespace {

constexpr int32_t KFileTypePNG = 8;

// A list that frees the entries it loses.
class TIEPresetImageList : public platform::TList {
public:
  // Cleared here because once the base destructor runs, virtual calls no longer reach the Notify
  // below and the entries would leak.
  ~TIEPresetImageList() override { Clear(); }

protected:
  void Notify(void* Ptr, platform::TListNotification Action) override {
    if (Action == platform::TListNotification::lnDeleted) delete static_cast<TIEPresetImage*>(Ptr);
  }
};

std::unique_ptr<TIEPresetImageList> GPresets;

void AddPreset(const uint8_t* Data, int32_t Size, platform::TRect Rect) {
  auto entry = std::make_unique<TIEPresetImage>();
  entry->Size = Size;
  entry->Data = Data;
  entry->FileType = KFileTypePNG;
  entry->Rect = Rect;
  GPresets->Add(entry.get());
  // Released only after Add has returned, so an entry is still freed if Add throws.
  entry.release();
}

}  // namespace

platform::TList* IEPresetImages() { return GPresets.get(); }

void IEPresetImUnitInit() {
  GPresets = std::make_unique<TIEPresetImageList>();
  AddPreset(KPresetImage0, sizeof(KPresetImage0), {18, 29, 140, 119});
  AddPreset(KPresetImage1, sizeof(KPresetImage1), {13, 1, 95, 98});
  AddPreset(KPresetImage2, sizeof(KPresetImage2), {30, 14, 147, 92});
  AddPreset(KPresetImage3, sizeof(KPresetImage3), {17, 17, 131, 131});
}

void IEPresetImUnitFinal() { GPresets.reset(); }

}  // namespace imaging
