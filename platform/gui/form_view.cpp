// The window of a form: a top-level widget with the menu bar over the client area.
#include <algorithm>

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <unordered_map>
#include <unordered_set>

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
  // The window manager moved or resized the window (a drag of its frame, a maximise): the
  // form takes the new bounds, so its controls are laid out again over the whole window.
  void resizeEvent(QResizeEvent* E) override {
    QWidget::resizeEvent(E);
    if (E->spontaneous()) FollowDesktop();
  }
  void moveEvent(QMoveEvent* E) override {
    QWidget::moveEvent(E);
    if (E->spontaneous()) FollowDesktop();
  }
  void FollowDesktop();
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

// The desktop side of one menu item: a plain action, or a sub-menu (whose own action
// stands in its parent) for an item with items of its own.
struct TMenuEntry {
  QAction* Action = nullptr;
  QMenu* Sub = nullptr;
};

void CollectItems(const TMenuItem* Parent, std::unordered_set<const TMenuItem*>& Out) {
  for (int i = 0; i < Parent->Count(); ++i) {
    Out.insert(Parent->Items(i));
    CollectItems(Parent->Items(i), Out);
  }
}

struct TFormView : TControlView {
  explicit TFormView(TForm* F) : TControlView(F) {
    Window = new TQtFormWindow(F);
    Widget = Window;
    // The bar lives as long as the window: a menu change updates it in place, since the
    // change may come from a handler that one of its menus is still running.
    Bar = new QMenuBar(Window);
    Bar->setNativeMenuBar(false);
    Bar->hide();
    Client = new TQtControlWidget(F, Window);
    Client->ClientOnly = true;
  }
  ~TFormView() override {
    Window->Form = nullptr;
    Client->Control = nullptr;
    // The bar, its menus and actions go with the window, once no handler runs; a late
    // choice finds no form and does nothing.
  }
  QWidget* ChildHost() override { return Client; }
  QPoint ClientOffset() const override { return QPoint(0, 0); }

  void Sync() override {
    auto* f = static_cast<TForm*>(Control);
    const TRect m = f->NonClientMargins();
    const int32_t menuH = BarShown ? MenuBarHeight : 0;
    const int32_t cw = f->ClientWidth(), ch = f->ClientHeight();
    Window->setWindowTitle(ToQString(f->Caption()));
    Window->setGeometry(f->Left() + m.Left, f->Top() + m.Top - menuH, cw, ch + menuH);
    Bar->setGeometry(0, 0, cw, menuH);
    Client->setGeometry(0, menuH, cw, ch);
    Window->setEnabled(f->Enabled());
    Window->setVisible(f->Visible());
    Client->update();
  }
  void Invalidate() override { Client->update(); }
  void PaintNow() override { Client->repaint(); }

  // Brings the bar up to date with the form's main menu. The desktop objects of items that
  // stay are kept and changed in place; those of items that went are deleted once no
  // handler runs.
  void SyncMenu() {
    TMainMenu* menu = static_cast<TForm*>(Control)->Menu();
    std::unordered_set<const TMenuItem*> live;
    if (menu) CollectItems(menu->Items(), live);
    for (auto it = Entries.begin(); it != Entries.end();) {
      if (live.count(it->first)) {
        ++it;
        continue;
      }
      Forget(it->second);
      it = Entries.erase(it);
    }
    bool any = false;
    if (menu) {
      FillContainer(Bar, menu->Items());
      for (int i = 0; i < menu->Items()->Count(); ++i) any |= menu->Items()->Items(i)->Visible();
    } else {
      for (QAction* a : Bar->actions()) Bar->removeAction(a);
    }
    if (any == BarShown) return;
    BarShown = any;
    Bar->setVisible(any);
    Sync();
  }

  // The item a desktop action stands for; null once the item left the menu.
  TMenuItem* ItemOf(const QAction* A) const {
    for (const auto& [item, entry] : Entries)
      if (entry.Action == A) return const_cast<TMenuItem*>(item);
    return nullptr;
  }

  TQtFormWindow* Window;
  TQtControlWidget* Client;
  QMenuBar* Bar;
  bool BarShown = false;
  std::unordered_map<const TMenuItem*, TMenuEntry> Entries;

private:
  void FillContainer(QWidget* Container, const TMenuItem* Parent) {
    QList<QAction*> want;
    for (int i = 0; i < Parent->Count(); ++i) {
      const TMenuItem* it = Parent->Items(i);
      TMenuEntry& e = EntryFor(it);
      Show(e, it);
      want << e.Action;
      if (e.Sub) FillContainer(e.Sub, it);
    }
    if (Container->actions() == want) return;
    for (QAction* a : Container->actions()) Container->removeAction(a);
    Container->addActions(want);
  }

  TMenuEntry& EntryFor(const TMenuItem* It) {
    TMenuEntry& e = Entries[It];
    const bool sub = It->Count() > 0;
    if (e.Action && (e.Sub != nullptr) == sub) return e;
    if (e.Action) Forget(e);
    e = TMenuEntry{};
    if (sub) {
      e.Sub = new QMenu(Bar);
      e.Action = e.Sub->menuAction();
      return e;
    }
    e.Action = new QAction(Bar);
    QAction* a = e.Action;
    QPointer<TQtFormWindow> win(Window);
    QObject::connect(a, &QAction::triggered, a, [win, a] {
      GuardedCall([&] {
        auto viewOf = [&]() { return win && win->Form ? dynamic_cast<TFormView*>(win->Form->View()) : nullptr; };
        TFormView* v = viewOf();
        TMenuItem* item = v ? v->ItemOf(a) : nullptr;
        if (!item) return;
        item->Click();
        // The desktop toggled a checkable action by itself; the item says what is checked.
        if ((v = viewOf())) v->SyncMenu();
      });
    });
    return e;
  }

  static void Show(TMenuEntry& E, const TMenuItem* It) {
    QAction* a = E.Action;
    if (E.Sub) {
      E.Sub->setTitle(ToQString(It->Caption()));
    } else {
      // A separator shows only its line: styles draw a separator's text beside it.
      a->setText(It->IsLine() ? QString() : ItemText(It));
      a->setSeparator(It->IsLine());
      a->setCheckable(It->Checked() || It->RadioItem() || It->AutoCheck);
      a->setChecked(It->Checked());
    }
    a->setEnabled(It->Enabled());
    a->setVisible(It->Visible());
  }

  static void Forget(TMenuEntry& E) {
    QObject::disconnect(E.Action, &QAction::triggered, nullptr, nullptr);
    for (QObject* o : E.Action->associatedObjects())
      if (auto* w = qobject_cast<QWidget*>(o)) w->removeAction(E.Action);
    DeleteWhenIdle(E.Sub ? static_cast<QObject*>(E.Sub) : E.Action);
    E = TMenuEntry{};
  }
};

void TQtFormWindow::FollowDesktop() {
  if (!Form) return;
  auto* v = dynamic_cast<TFormView*>(Form->View());
  if (!v || v->Window != this) return;
  GuardedCall([&] {
    const QRect g = geometry();
    const TRect m = Form->NonClientMargins();
    const int32_t menuH = v->BarShown ? MenuBarHeight : 0;
    const int32_t ch = std::max(g.height() - menuH, 0);
    Form->SetBounds(g.x() - m.Left, g.y() - m.Top + menuH, g.width() + m.Left + m.Right, ch + m.Top + m.Bottom);
  });
}

}  // namespace

std::unique_ptr<TControlView> TForm::CreateView() {
  auto v = std::make_unique<TFormView>(this);
  v->SyncMenu();
  return v;
}

QMenuBar* FormMenuBar(TForm* F) {
  auto* v = dynamic_cast<TFormView*>(F->View());
  return v ? v->Bar : nullptr;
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
  if (auto* v = dynamic_cast<TFormView*>(F->View())) v->SyncMenu();
}

}  // namespace platform
