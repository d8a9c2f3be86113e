/*
 * Runs the open, save, colour and font dialogs. Each Execute first looks for an installed dialog
 * script; when there is one, its answer decides the result and no Qt dialog appears. Otherwise a
 * Qt dialog runs between EnterModal and LeaveModal, and the choice is written back to the
 * component only when the user accepts. Open and save share one runner, which hands the filter
 * text to Qt and turns the chosen filter back into a 1-based index.
 */
#include "platform/gui/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

#include "platform/gui/application.h"
#include "platform/gui/qt_view.h"

namespace platform {

PLATFORM_CLASS_INFO(TOpenDialog, TComponent, {
  b.Field("Title", &TOpenDialog::Title);
  b.Field("Filter", &TOpenDialog::Filter);
  b.Field("FilterIndex", &TOpenDialog::FilterIndex);
  b.Field("FileName", &TOpenDialog::FileName);
})
PLATFORM_CLASS_INFO(TSaveDialog, TOpenDialog, {})
PLATFORM_CLASS_INFO(TColorDialog, TComponent, {})
PLATFORM_CLASS_INFO(TFontDialog, TComponent, {})

std::vector<TFilterEntry> ParseFilter(const std::string& Filter) {
  // Cuts at every bar first, so "Text|*.txt;*.log|All|*" gives four parts. An empty filter gives a
  // single empty part, hence no entries.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = Filter.find('|', start);
    parts.push_back(Filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<TFilterEntry> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFilterEntry e{parts[i], {}};
    size_t s = 0;
    const std::string& p = parts[i + 1];
    for (;;) {
      const size_t semi = p.find(';', s);
      std::string pat = p.substr(s, semi == std::string::npos ? std::string::npos : semi - s);
      // Empty patterns are dropped, so "*.txt;;*.log" yields two. The entry itself stays even with
      // no patterns, which keeps the filter positions intact.
      if (!pat.empty()) e.Patterns.push_back(pat);
      if (semi == std::string::npos) break;
      s = semi + 1;
    }
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

// Builds one Qt name filter per entry, such as "Text (*.txt *.log)". The order must match
// ParseFilter, because RunFileDialog maps list positions to FilterIndex.
QStringList QtFilters(const std::string& Filter) {
  QStringList list;
  for (const TFilterEntry& e : ParseFilter(Filter)) {
    QStringList pats;
    for (const std::string& p : e.Patterns) pats << ToQString(p);
    list << ToQString(e.Name) + " (" + pats.join(' ') + ")";
  }
  return list;
}

bool RunFileDialog(TOpenDialog& D, QFileDialog::AcceptMode Mode) {
  QFileDialog dlg(nullptr, ToQString(D.Title), ToQString(D.InitialDir));
  dlg.setAcceptMode(Mode);
  // Opening demands a file that exists; saving must also accept a new name.
  dlg.setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = QtFilters(D.Filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    if (D.FilterIndex >= 1 && D.FilterIndex <= filters.size()) dlg.selectNameFilter(filters[D.FilterIndex - 1]);
  }
  if (!D.FileName.empty()) dlg.selectFile(ToQString(D.FileName));
  if (!D.DefaultExt.empty()) dlg.setDefaultSuffix(ToQString(D.DefaultExt));
  Application->EnterModal();
  const bool ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
  Application->LeaveModal();
  if (!ok) return false;
  D.FileName = FromQString(dlg.selectedFiles().front());
  // Without filters the lookup gives -1 and FilterIndex keeps its value.
  const int idx = filters.indexOf(dlg.selectedNameFilter());
  if (idx >= 0) D.FilterIndex = idx + 1;
  return true;
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute() {
  if (TDialogScript* s = DialogScript()) {
    // DialogKind is virtual, so the script can tell a save dialog from an open one although both
    // run this code.
    TDialogRequest r{DialogKind(), Title, FileName, 0, this};
    return s->Next(r) != 0;
  }
  return ShowDesktopDialog();
}

bool TOpenDialog::ShowDesktopDialog() { return RunFileDialog(*this, QFileDialog::AcceptOpen); }

TSaveDialog::TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

bool TSaveDialog::ShowDesktopDialog() { return RunFileDialog(*this, QFileDialog::AcceptSave); }

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TColorDialog::Execute() {
  if (TDialogScript* s = DialogScript()) {
    TDialogRequest r{"ColorDialog", {}, {}, 0, this};
    return s->Next(r) != 0;
  }
  Application->EnterModal();
  const QColor c = QColorDialog::getColor(ToQColor(Color));
  Application->LeaveModal();
  // Qt returns an invalid colour on cancel, and Color then stays as it was.
  if (!c.isValid()) return false;
  // Red goes in the low byte: red 255, green 128, blue 0 gives 0x0080FF.
  Color = static_cast<TColorValue>(c.red() | (c.green() << 8) | (c.blue() << 16));
  return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {}

bool TFontDialog::Execute() {
  if (TDialogScript* s = DialogScript()) {
    TDialogRequest r{"FontDialog", {}, {}, 0, this};
    return s->Next(r) != 0;
  }
  QFont initial(ToQString(FFont->Name()));
  // Height may be negative while Qt needs a positive pixel size, so the sign is dropped; zero
  // falls back to 11.
  initial.setPixelSize(std::abs(FFont->Height()) > 0 ? std::abs(FFont->Height()) : 11);
  bool ok = false;
  Application->EnterModal();
  const QFont f = QFontDialog::getFont(&ok, initial);
  Application->LeaveModal();
  if (!ok) return false;
  FFont->SetName(FromQString(f.family()));
  // Qt reports -1 for a font sized in points; the old height is then kept.
  if (f.pixelSize() > 0) FFont->SetHeight(-f.pixelSize());
  return true;
}

}  // namespace platform
