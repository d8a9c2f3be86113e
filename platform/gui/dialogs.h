// Common dialogs: open and save file, colour and font. Execute shows the dialog
// (or asks the installed dialog script) and returns true when the user chose OK.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/rtl/classes.h"

namespace platform {

// One "Name|pattern;pattern" pair of a filter.
struct TFilterEntry {
  std::string Name;
  std::vector<std::string> Patterns;
};
// Splits "Name|pat;pat|Name|pat" into its entries; a trailing name without patterns is ignored.
std::vector<TFilterEntry> ParseFilter(const std::string& Filter);

class TOpenDialog : public TComponent {
  PLATFORM_CLASS(TOpenDialog, TComponent)
public:
  explicit TOpenDialog(TComponent* AOwner);
  std::string Title;
  std::string Filter;
  // 1-based; after Execute, the filter the user chose.
  int32_t FilterIndex = 1;
  std::string FileName;
  std::string InitialDir;
  std::string DefaultExt;
  bool Execute();

protected:
  virtual const char* DialogKind() const { return "OpenDialog"; }
  virtual bool ShowDesktopDialog();
};

class TSaveDialog : public TOpenDialog {
  PLATFORM_CLASS(TSaveDialog, TOpenDialog)
public:
  explicit TSaveDialog(TComponent* AOwner);

protected:
  const char* DialogKind() const override { return "SaveDialog"; }
  bool ShowDesktopDialog() override;
};

class TColorDialog : public TComponent {
  PLATFORM_CLASS(TColorDialog, TComponent)
public:
  explicit TColorDialog(TComponent* AOwner);
  TColorValue Color = 0;
  bool Execute();
};

class TFontDialog : public TComponent {
  PLATFORM_CLASS(TFontDialog, TComponent)
public:
  explicit TFontDialog(TComponent* AOwner);
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* V) { FFont->Assign(V); }
  bool Execute();

private:
  std::unique_ptr<TFont> FFont;
};

}  // namespace platform
