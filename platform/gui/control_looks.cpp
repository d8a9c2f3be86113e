// How the standard controls look: drawn with the desktop style from their state.
// Their behaviour stays in the control classes, so it is the same with or without
// a display.
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>

#include "platform/gui/ext_controls.h"
#include "platform/gui/qt_view.h"
#include "platform/gui/std_controls.h"

namespace platform {

namespace {

using TLook = std::function<void(QPainter&, QWidget*)>;

// A widget whose drawing is a stored function: PaintLook first fills the background with the
// control's colour, then runs the function on top, so a look need not clear anything itself.
class TLookWidget : public TQtControlWidget {
public:
  TLookWidget(TControl* C, QWidget* Parent, TLook L) : TQtControlWidget(C, Parent), Look(std::move(L)) {}
  TLook Look;

protected:
  void PaintLook(QPainter& P) override {
    P.fillRect(rect(), ToQColor(Control->Color()));
    Look(P, this);
  }
};

// The looks passed in capture their control as a bare pointer, so the widget may paint only while
// that control exists.
std::unique_ptr<TControlView> MakeLookView(TControl* C, TLook L) {
  auto v = std::make_unique<TControlView>(C);
  v->Widget = new TLookWidget(C, ParentHostOf(C), std::move(L));
  return v;
}

// Sets the rectangle to the whole widget, so a look that draws only a part must set its own
// rectangle after this call. The control's flag can only take State_Enabled away; it does not add
// it to a disabled widget.
void InitOption(QStyleOption& O, QWidget* W, TControl* C) {
  O.initFrom(W);
  O.rect = W->rect();
  if (!C->Enabled()) O.state &= ~QStyle::State_Enabled;
}

void DrawText(QPainter& P, const QRect& R, const std::string& S, int Flags, TColorValue Color = 0) {
  P.setPen(ToQColor(Color));
  P.drawText(R, Flags, ToQString(S));
}

}  // namespace

std::unique_ptr<TControlView> TButton::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    QStyleOptionButton o;
    InitOption(o, W, this);
    // Doubled ampersands are parked as \x01 while the single accelerator marks are removed, then
    // come back as one: "Save && &Close" becomes "Save & Close". Removing the marks first would
    // lose the literal ampersand too.
    o.text = ToQString(Caption()).replace("&&", "\x01").remove('&').replace("\x01", "&");
    if (Default) o.features |= QStyleOptionButton::DefaultButton;
    // HandleMouseMessage keeps this flag from the left press to the left release without following
    // the pointer, so a held button is drawn sunken even with the pointer outside it.
    if (ControlState.Contains(TControlStateItem::csLButtonDown)) o.state |= QStyle::State_Sunken;
    W->style()->drawControl(QStyle::CE_PushButton, &o, &P, W);
  });
}

std::unique_ptr<TControlView> TCheckBox::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    QStyleOptionButton o;
    InitOption(o, W, this);
    o.text = ToQString(Caption()).remove('&');
    o.state |= State() == TCheckBoxState::cbChecked ? QStyle::State_On
               : State() == TCheckBoxState::cbGrayed ? QStyle::State_NoChange
                                                     : QStyle::State_Off;
    W->style()->drawControl(QStyle::CE_CheckBox, &o, &P, W);
  });
}

std::unique_ptr<TControlView> TLabel::CreateView() {
  auto v = MakeLookView(this, [this](QPainter& P, QWidget* W) {
    const int align = Alignment == TAlignment::taCenter        ? Qt::AlignHCenter
                      : Alignment == TAlignment::taRightJustify ? Qt::AlignRight
                                                                : Qt::AlignLeft;
    DrawText(P, W->rect(), Caption(), align | Qt::AlignTop, Font()->Color());
  });
  if (Transparent) v->Widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
  return v;
}

std::unique_ptr<TControlView> TEdit::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    QStyleOptionFrame o;
    InitOption(o, W, this);
    o.lineWidth = 2;
    o.state |= QStyle::State_Sunken;
    W->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &P, W);
    // The text keeps 4 pixels clear on the left and 2 on the right: in an edit 100 wide it starts
    // at 4 and has 94 pixels.
    DrawText(P, W->rect().adjusted(4, 0, -2, 0), Text(), Qt::AlignLeft | Qt::AlignVCenter, Font()->Color());
  });
}

std::unique_ptr<TControlView> TComboBox::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    QStyleOptionComboBox o;
    InitOption(o, W, this);
    o.currentText = ToQString(Text());
    o.editable = Style != TComboBoxStyle::csDropDownList;
    W->style()->drawComplexControl(QStyle::CC_ComboBox, &o, &P, W);
    W->style()->drawControl(QStyle::CE_ComboBoxLabel, &o, &P, W);
  });
}

namespace {

// Shared by the group box and the radio group. Only the frame and the label are requested, so the
// style draws no check box in the title.
void DrawGroupFrame(QPainter& P, QWidget* W, TControl* C) {
  QStyleOptionGroupBox o;
  InitOption(o, W, C);
  o.text = ToQString(C->Caption()).remove('&');
  o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  o.textAlignment = Qt::AlignLeft;
  o.lineWidth = 1;
  W->style()->drawComplexControl(QStyle::CC_GroupBox, &o, &P, W);
}

}  // namespace

std::unique_ptr<TControlView> TGroupBox::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) { DrawGroupFrame(P, W, this); });
}

std::unique_ptr<TControlView> TRadioGroup::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    DrawGroupFrame(P, W, this);
    for (int32_t i = 0; i < static_cast<int32_t>(Items().size()); ++i) {
      const TRect r = ItemRect(i);
      QStyleOptionButton o;
      InitOption(o, W, this);
      // Must follow InitOption, which has just set the rectangle to the whole widget.
      o.rect = QRect(r.Left, r.Top, r.Width(), r.Height());
      o.text = ToQString(Items()[static_cast<size_t>(i)]).remove('&');
      // An ItemIndex that matches no item, such as -1, leaves the whole group off.
      o.state |= i == ItemIndex() ? QStyle::State_On : QStyle::State_Off;
      W->style()->drawControl(QStyle::CE_RadioButton, &o, &P, W);
    }
  });
}

std::unique_ptr<TControlView> TTrackBar::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    QStyleOptionSlider o;
    InitOption(o, W, this);
    o.orientation = Orientation == TTrackBarOrientation::trHorizontal ? Qt::Horizontal : Qt::Vertical;
    o.minimum = Min();
    o.maximum = Max();
    o.sliderPosition = Position();
    o.sliderValue = Position();
    o.singleStep = LineSize;
    o.pageStep = PageSize;
    o.tickInterval = Frequency;
    o.tickPosition = QSlider::TicksBelow;
    // Only the groove is drawn from this option; the ticks and the thumb follow from adjusted
    // copies.
    o.subControls = QStyle::SC_SliderGroove;
    QStyle* s = W->style();
    s->drawComplexControl(QStyle::CC_Slider, &o, &P, W);
    const bool horz = o.orientation == Qt::Horizontal;
    // The ticks and the thumb go where the control's own mapping puts the values, which is
    // where the mouse finds the thumb (ValueToPixel): the style lays them out over a band
    // whose ends put its thumb's centre on the first and last value's pixels, and the thumb
    // is then moved by what its own rounding leaves.
    const QRect h0 = s->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, W);
    const int32_t len = horz ? h0.width() : h0.height();
    // Widening the band by one thumb length leaves the thumb exactly b - a pixels of travel. With
    // a = 10, b = 110 and len = 11, the band starts at 5 and is 111 wide, so the thumb's centre
    // runs from 10 to 110.
    const int32_t a = ValueToPixel(Min()), b = ValueToPixel(Max());
    QStyleOptionSlider t = o;
    t.rect = horz ? QRect(a - len / 2, o.rect.y(), b - a + len, o.rect.height())
                  : QRect(o.rect.x(), a - len / 2, o.rect.width(), b - a + len);
    {
      // The style places the ticks from the start of the widget, not of the band.
      QStyleOptionSlider k = t;
      // The band's start is taken out of the rectangle and put into the painter instead, so it
      // counts once: a band at 5 becomes a rectangle at 0 drawn with a shift of 5. The restore
      // keeps that shift away from the thumb.
      k.rect.moveTo(horz ? 0 : k.rect.x(), horz ? k.rect.y() : 0);
      k.subControls = QStyle::SC_SliderTickmarks;
      P.save();
      P.translate(horz ? t.rect.x() : 0, horz ? 0 : t.rect.y());
      s->drawComplexControl(QStyle::CC_Slider, &k, &P, W);
      P.restore();
    }
    // The desktop style sizes the thumb itself: it is drawn stretched across the channel to
    // ThumbLength, about the channel's centre line.
    const QRect h = s->subControlRect(QStyle::CC_Slider, &t, QStyle::SC_SliderHandle, W);
    const int across = horz ? h.height() : h.width();
    // A style may give an empty handle; stopping here avoids the division by zero below.
    if (across <= 0) return;
    // What the style's rounding leaves along the channel: a handle from 55 to 65 has its centre at
    // 60, so a value at pixel 61 moves it by 1.
    const int32_t along = ValueToPixel(Position()) - (horz ? (h.left() + h.right()) / 2 : (h.top() + h.bottom()) / 2);
    // Measured with o, the option the groove was drawn with, so the centre line is that of the
    // visible groove.
    const QRect g = s->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, W);
    const double k = double(ThumbLength()) / across;
    // QRect::center gives a whole pixel, and the half moves it to that pixel's middle: a groove 5
    // high from 10 has its centre pixel at 12 and its true middle at 12.5.
    const QPointF c = horz ? QPointF(0, g.center().y() + 0.5) : QPointF(g.center().x() + 0.5, 0);
    P.save();
    P.translate(horz ? along : 0, horz ? 0 : along);
    // Moving to c, scaling and moving back stretches the thumb about the centre line instead of
    // the widget's origin. With the line at 12.5 and k = 1.25, an edge at 4.5 goes to 2.5 and one
    // at 20.5 to 22.5. The size along the channel stays as the style made it.
    P.translate(c);
    P.scale(horz ? 1.0 : k, horz ? k : 1.0);
    P.translate(-c);
    t.subControls = QStyle::SC_SliderHandle;
    s->drawComplexControl(QStyle::CC_Slider, &t, &P, W);
    P.restore();
  });
}

std::unique_ptr<TControlView> TProgressBar::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    QStyleOptionProgressBar o;
    InitOption(o, W, this);
    // An empty range is an idle, empty bar, as the desktop's own bar shows it; the style
    // would draw it as busy.
    const bool empty = Max() <= Min();
    o.minimum = empty ? 0 : Min();
    o.maximum = empty ? 1 : Max();
    o.progress = empty ? 0 : Position();
    o.textVisible = false;
    W->style()->drawControl(QStyle::CE_ProgressBar, &o, &P, W);
  });
}

std::unique_ptr<TControlView> TStatusBar::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    P.setPen(QColor(160, 160, 160));
    if (SimplePanel || PanelCount() == 0) {
      DrawText(P, W->rect().adjusted(3, 0, 0, 0), SimpleText, Qt::AlignLeft | Qt::AlignVCenter, Font()->Color());
      return;
    }
    for (int i = 0; i < PanelCount(); ++i) {
      const TRect r = PanelRect(i);
      // DrawText leaves the pen in the font's colour, so the border grey is set again for each
      // panel.
      P.setPen(QColor(160, 160, 160));
      // The outline of drawRect reaches one pixel past the given width and height. A panel 50 wide
      // at 0 gets its right edge at 48, which leaves column 49 free before the next panel.
      P.drawRect(QRect(r.Left, r.Top + 2, r.Width() - 2, r.Height() - 3));
      DrawText(P, QRect(r.Left + 3, r.Top, r.Width() - 6, r.Height()), Panels(i).Text, Qt::AlignLeft | Qt::AlignVCenter,
               Font()->Color());
    }
  });
}

std::unique_ptr<TControlView> TUpDown::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    const int h = W->height() / 2;
    QStyleOption o;
    InitOption(o, W, this);
    o.rect = QRect(0, 0, W->width(), h);
    W->style()->drawPrimitive(QStyle::PE_IndicatorSpinUp, &o, &P, W);
    // The lower half takes the odd pixel: a height of 21 gives 10 above and 11 below.
    o.rect = QRect(0, h, W->width(), W->height() - h);
    W->style()->drawPrimitive(QStyle::PE_IndicatorSpinDown, &o, &P, W);
  });
}

std::unique_ptr<TControlView> TPageControl::CreateView() {
  return MakeLookView(this, [this](QPainter& P, QWidget* W) {
    int x = 2;
    for (int i = 0; i < PageCount(); ++i) {
      // Skipped before x moves, so a hidden page leaves no gap: with the second of three pages
      // hidden, the tabs stand at 2 and 82.
      if (!Pages(i)->TabVisible) continue;
      QStyleOptionTab o;
      InitOption(o, W, this);
      o.rect = QRect(x, 0, 80, TabHeight);
      o.text = ToQString(Pages(i)->Caption()).remove('&');
      if (Pages(i) == ActivePage()) o.state |= QStyle::State_Selected;
      W->style()->drawControl(QStyle::CE_TabBarTab, &o, &P, W);
      x += 80;
    }
    QStyleOptionTabWidgetFrame f;
    InitOption(f, W, this);
    // The page frame starts right below the tab strip and fills the rest of the widget.
    f.rect = W->rect().adjusted(0, TabHeight, 0, 0);
    W->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &f, &P, W);
  });
}

}  // namespace platform
