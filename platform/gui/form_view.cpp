// The window of a form: a top-level widget with the menu bar over the client area.
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/qt_view.h"

namespace platform {

namespace {

class TQtFormWindow : public QWidget {
public:
  explicit TQtFormWindow(TForm* F) : QWidget(nullptr), Form(F) {}
  TForm* Form;

protected:
  // The desktop activated the window (a click, the window manager): the form hears it.
  void changeEvent(QEvent* E) override {
    QWidget::changeEvent(E);
    if (E->type() == QEvent::ActivationChange && isActiveWindow() && Form && Form->Visible())
      GuardedCall([&] { Form->Activate(); });
  }
  void closeEvent(QCloseEvent* E) override {
    // The form decides: it hides itself, or the application ends.
    E->ignore();
    if (Form) GuardedCall([&] { Form->Perform(WM_CLOSE); });
  }
};

QString ItemText(const TMenuItem* I) {
  QString t = ToQString(I->Caption());
  const std::string sc = ShortCutToText(I->ShortCut());
  if (!sc.empty()) t += "\t" + ToQString(sc);
  return t;
}

void FillMenu(QMenu* M, TMenuItem* Parent) {
  for (int i = 0; i < Parent->Count(); ++i) {
    TMenuItem* it = Parent->Items(i);
    if (!it->Visible()) continue;
    if (it->IsLine()) {
      M->addSeparator();
      continue;
    }
    if (it->Count() > 0) {
      QMenu* sub = M->addMenu(ToQString(it->Caption()));
      sub->setEnabled(it->Enabled());
      FillMenu(sub, it);
      continue;
    }
    QAction* a = M->addAction(ItemText(it));
    a->setEnabled(it->Enabled());
    a->setCheckable(it->Checked() || it->RadioItem() || it->AutoCheck);
    a->setChecked(it->Checked());
    QObject::connect(a, &QAction::triggered, a, [it] { GuardedCall([it] { it->Click(); }); });
  }
}

struct TFormView : TControlView {
  explicit TFormView(TForm* F) : TControlView(F) {
    Window = new TQtFormWindow(F);
    Widget = Window;
    Client = new TQtControlWidget(F, Window);
    Client->ClientOnly = true;
  }
  ~TFormView() override {
    Window->Form = nullptr;
    Client->Control = nullptr;
  }
  QWidget* ChildHost() override { return Client; }
  QPoint ClientOffset() const override { return QPoint(0, 0); }

  void Sync() override {
    auto* f = static_cast<TForm*>(Control);
    const TRect m = f->NonClientMargins();
    const int32_t menuH = Bar ? MenuBarHeight : 0;
    const int32_t cw = f->ClientWidth(), ch = f->ClientHeight();
    Window->setWindowTitle(ToQString(f->Caption()));
    Window->setGeometry(f->Left() + m.Left, f->Top() + m.Top - menuH, cw, ch + menuH);
    if (Bar) Bar->setGeometry(0, 0, cw, menuH);
    Client->setGeometry(0, menuH, cw, ch);
    Window->setEnabled(f->Enabled());
    Window->setVisible(f->Visible());
    Client->update();
  }
  void Invalidate() override { Client->update(); }
  void PaintNow() override { Client->repaint(); }

  void RebuildMenu() {
    auto* f = static_cast<TForm*>(Control);
    delete Bar;
    Bar = nullptr;
    TMainMenu* menu = f->Menu();
    bool any = false;
    if (menu)
      for (int i = 0; i < menu->Items()->Count(); ++i) any |= menu->Items()->Items(i)->Visible();
    if (any) {
      Bar = new QMenuBar(Window);
      Bar->setNativeMenuBar(false);
      for (int i = 0; i < menu->Items()->Count(); ++i) {
        TMenuItem* top = menu->Items()->Items(i);
        if (!top->Visible()) continue;
        QMenu* m = Bar->addMenu(ToQString(top->Caption()));
        m->setEnabled(top->Enabled());
        FillMenu(m, top);
      }
      Bar->show();
    }
    Sync();
  }

  TQtFormWindow* Window;
  TQtControlWidget* Client;
  QPointer<QMenuBar> Bar;
  bool RebuildQueued = false;
};

}  // namespace

std::unique_ptr<TControlView> TForm::CreateView() {
  auto v = std::make_unique<TFormView>(this);
  v->RebuildMenu();
  return v;
}

void SetFormModality(TForm* F, bool Modal) {
  auto* v = dynamic_cast<TFormView*>(F->View());
  if (!v) return;
  // Modality is fixed while the window is hidden, so the window is hidden around the change.
  const bool shown = v->Window->isVisible();
  if (shown) v->Window->hide();
  v->Window->setWindowModality(Modal ? Qt::ApplicationModal : Qt::NonModal);
  if (shown) v->Window->show();
}

void FormMenuChanged(TForm* F) {
  auto* v = dynamic_cast<TFormView*>(F->View());
  if (!v || v->RebuildQueued) return;
  // Deferred: the change may come from a menu action that is still running.
  v->RebuildQueued = true;
  QPointer<TQtFormWindow> guard(v->Window);
  QMetaObject::invokeMethod(
      v->Window,
      [guard] {
        // The form may have gone meanwhile; its window then no longer knows it.
        if (!guard || !guard->Form) return;
        if (auto* fv = dynamic_cast<TFormView*>(guard->Form->View())) {
          fv->RebuildQueued = false;
          fv->RebuildMenu();
        }
      },
      Qt::QueuedConnection);
}

}  // namespace platform
