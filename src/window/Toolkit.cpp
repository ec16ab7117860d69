/*
 * Wraps Qt widgets behind callback members that the window's code fills in. An input event is
 * reduced to a few plain values and goes through RunHandler, which calls the callback and turns an
 * escaped exception into an error box; an overlay's failure while painting is dropped without a
 * box. The form keeps the string that its text surface draws, and each new image lifts that
 * surface above itself.
 */
#include "window/Toolkit.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>

#include "render/GlyphCache.h"

namespace virmal::tk {
namespace {

// As with the toolkit the window was designed for, an error that escapes a
// handler abandons it and shows the standard error box; it never reaches Qt's
// event loop, which cannot carry exceptions.
// `beforeBox` runs first when the handler fails.
void RunHandler(QWidget* owner, const std::function<void()>& handler, const std::function<void()>& beforeBox = {}) {
  // Calling an empty std::function would throw, so this test is what lets a callback such as
  // OnClose stay unset.
  if (!handler) return;
  QString message;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
    message = QStringLiteral("An unexpected error ended the action.");
  }
  // This must precede the box, whose exec runs an event loop of its own in which a timer would go
  // on firing.
  if (beforeBox) beforeBox();
  ShowErrorBox(owner ? owner->window() : nullptr, message);
}

// The form's own drawing surface: the text of the latest TextOut.
class TextSurface : public QWidget {
 public:
  TextSurface(Form& form, const QString& text) : QWidget(&form), text_(text) {
    // Clicks and moves over the text reach the widget beneath it, such as an image.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(0, fontMetrics().ascent(), text_);
  }

 private:
  // Refers to the form's own text_, so TextOut only changes that string and asks for a repaint.
  const QString& text_;
};

}  // namespace

void SetBounds(QWidget& control, int32_t left, int32_t top, int32_t width, int32_t height) {
  control.setGeometry(left, top, width, height);
}

Form::Form() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFont(WindowFont());
  QPalette colours = palette();
  // The child surface inherits this palette and fills itself with the Window colour, so its
  // background matches the form.
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  surface_ = new TextSurface(*this, text_);
  surface_->hide();
}

void Form::TextOut(int32_t x, int32_t y, const QString& text) {
  text_ = text;
  surface_->setGeometry(x, y, fontMetrics().horizontalAdvance(text), TextHeight(text));
  surface_->show();
  surface_->update();
}

int32_t Form::TextHeight(const QString&) const { return fontMetrics().height(); }

// isVisible also needs the form itself to be on screen; until then, and after ClearText, the
// result is an invalid rectangle, which callers can test for.
QRect Form::LastTextRect() const { return surface_->isVisible() ? surface_->geometry() : QRect(); }

void Form::ClearText() {
  text_.clear();
  surface_->hide();
}

void Form::closeEvent(QCloseEvent* event) {
  // A failing OnClose shows its box, but the close is accepted all the same.
  RunHandler(this, OnClose);
  event->accept();
}

// Qt stacks a new child on top of its siblings, so the surface has to be raised again for each
// image. Controls made after the last image stay above the text.
Image::Image(Form& form) : QWidget(&form) {
  // The form's text goes over images.
  form.surface_->raise();
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
}

// Only stores the view; the caller has to call Invalidate afterwards to see it.
void Image::SetView(std::optional<QTransform> toWidget, bool pictureShown, QColor ground) {
  view_ = toWidget;
  pictureShown_ = pictureShown;
  ground_ = ground;
}

void Image::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // No view stretches the picture over the control; a view with the picture hidden draws nothing
  // here and leaves the area to OnPaint.
  if (!view_) {
    if (!picture_.isNull()) painter.drawImage(rect(), picture_);
  } else if (pictureShown_) {
    // Zoomed: only the part of the picture in view, each pixel a block of whole pixels.
    painter.fillRect(event->rect(), ground_);
    if (!picture_.isNull()) {
      const QRectF shown = view_->inverted().mapRect(QRectF(event->rect())).intersected(QRectF(picture_.rect()));
      // Rounded outward to whole picture pixels, so those at the edge are drawn complete. At a
      // scale of 8 without offset, widget pixels 20 to 60 map to 2.5 to 7.5, become 2 to 8 and are
      // drawn at 16 to 64.
      const QRect source = shown.toAlignedRect().intersected(picture_.rect());
      painter.drawImage(view_->mapRect(QRectF(source)), picture_, QRectF(source));
    }
  }
  if (!OnPaint) return;
  // A failed overlay must not take the picture with it: the picture is already drawn.
  try {
    OnPaint(painter);
  } catch (...) {
  }
}

void Image::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const Qt::MouseButtons buttons = event->buttons();
  RunHandler(this, [this, at, buttons] {
    if (OnMouseMove) OnMouseMove(at, buttons);
  });
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const Qt::MouseButton button = event->button();
  RunHandler(this, [this, at, button] {
    if (OnMouseUp) OnMouseUp(at, button);
  });
}

void Image::wheelEvent(QWheelEvent* event) {
  const QPoint at = event->position().toPoint();
  // Qt reports 120 units for an ordinary notch; a finer wheel sends less, so 30 gives 0.25.
  const double notches = event->angleDelta().y() / 120.0;
  event->accept();
  // A purely sideways scroll has no vertical part and is not passed on.
  if (notches == 0) return;
  RunHandler(this, [this, at, notches] {
    if (OnWheel) OnWheel(at, notches);
  });
}

void Image::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const Qt::MouseButton button = event->button();
  RunHandler(this, [this, at, button] {
    if (OnMouseDown) OnMouseDown(at, button);
  });
}

void Image::leaveEvent(QEvent*) { RunHandler(this, OnMouseLeave); }

Label::Label(Form& form, const QString& caption) : QLabel(caption, &form) { setAutoFillBackground(true); }

Edit::Edit(Form& form, const QString& text) : QLineEdit(text, &form) {}

Button::Button(Form& form, const QString& caption) : QPushButton(caption, &form) {
  QObject::connect(this, &QPushButton::clicked, [this] { RunHandler(this, OnClick); });
}

// OnTimer is read at each timeout, so it may be set after construction. There is no owner widget,
// so its error box has no parent.
Timer::Timer() {
  // A failed tick stops the timer first, so that one box is shown, not one every interval.
  QObject::connect(&timer_, &QTimer::timeout, [this] { RunHandler(nullptr, OnTimer, [this] { timer_.stop(); }); });
}

void Timer::SetEnabled(bool on) {
  if (on) {
    // Enabling a timer that already runs starts its interval afresh.
    timer_.start();
  } else {
    timer_.stop();
  }
}

int32_t ScreenHeight() { return QGuiApplication::primaryScreen()->geometry().height(); }

int32_t MonitorWidth(const QWidget& window) {
  const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  // screenAt finds nothing when the window's centre lies off every screen.
  if (!screen) screen = window.screen();
  return screen->geometry().width();
}

// `value` is written only on success. Blanks are skipped only in front, so "12 " is refused.
bool StrToInt(const QString& text, int32_t& value) {
  qsizetype k = 0;
  while (k < text.size() && (text[k] == u' ' || text[k] == u'\t')) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) negative = text[k++] == u'-';
  // Refuses empty text, blanks alone and a lone sign.
  if (k == text.size()) return false;
  int64_t magnitude = 0;
  for (; k < text.size(); ++k) {
    const char16_t ch = text[k].unicode();
    if (ch < u'0' || ch > u'9') return false;
    magnitude = magnitude * 10 + (ch - u'0');
    // One above INT32_MAX is let through, as -2147483648 needs that magnitude. Testing after each
    // digit keeps the 64-bit sum from overflowing, however long the text.
    if (magnitude > int64_t{INT32_MAX} + 1) return false;
  }
  // Without a minus sign 2147483648 does not fit and is refused here.
  if (!negative && magnitude > INT32_MAX) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

void RunGuarded(QWidget* owner, const std::function<void()>& handler) { RunHandler(owner, handler); }

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, parent ? parent->windowTitle() : QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace virmal::tk
