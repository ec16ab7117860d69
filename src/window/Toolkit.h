#pragma once
// The little of a window toolkit that the main window uses, over Qt Widgets:
// a borderless form with its own text surface, an image showing a picture, a
// label, edit fields, push buttons, a timer, the screen's measures, integer
// conversion and the standard error box. Captions and texts are Unicode here;
// the CP1251 bytes of the simulation are decoded before they arrive.
#include <cstdint>
#include <functional>
#include <optional>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QWidget>

namespace virmal::tk {

class Form;

// Where a control stands, in the form's pixels.
void SetBounds(QWidget& control, int32_t left, int32_t top, int32_t width, int32_t height);

// A top-level window without border or title bar, in the button-face colour and
// the toolkit's font. TextOut writes on the form itself: over images, under
// every other control.
class Form : public QWidget {
 public:
  Form();
  void SetCaption(const QString& caption) { setWindowTitle(caption); }
  // Writes `text` with its top left corner at (x, y) on an opaque background of
  // the form's colour; the text stays until the next TextOut.
  void TextOut(int32_t x, int32_t y, const QString& text);
  int32_t TextHeight(const QString& text) const;
  // What TextOut wrote last, and where.
  const QString& LastText() const { return text_; }
  QRect LastTextRect() const;
  // Takes the text away again, as a fresh form has none.
  void ClearText();

  // Called when the window is about to close, whatever closes it.
  std::function<void()> OnClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class Image;
  QWidget* surface_;
  QString text_;
};

// Shows a picture stretched to the control's size. The picture's pixels belong
// to its owner; Invalidate shows them anew. OnPaint draws over the shown
// picture, never into it; the mouse events come in the control's pixels.
class Image : public QWidget {
 public:
  explicit Image(Form& form);
  void SetPicture(const QImage& picture) { picture_ = picture; }
  void Invalidate() { update(); }
  // Shows the picture through `toWidget` on a ground of `ground` instead of stretched, or not at
  // all (something drawn over it covers it); none: stretched, as designed.
  void SetView(std::optional<QTransform> toWidget, bool pictureShown = true, QColor ground = Qt::black);

  std::function<void(QPainter&)> OnPaint;
  std::function<void(QPoint, Qt::MouseButtons)> OnMouseMove;
  std::function<void(QPoint, Qt::MouseButton)> OnMouseDown;
  std::function<void(QPoint, Qt::MouseButton)> OnMouseUp;
  // Whole notches of the wheel, positive away from the user.
  std::function<void(QPoint, double)> OnWheel;
  std::function<void()> OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QImage picture_;
  std::optional<QTransform> view_;
  bool pictureShown_ = true;
  QColor ground_;
};

class Label : public QLabel {
 public:
  Label(Form& form, const QString& caption);
};

class Edit : public QLineEdit {
 public:
  Edit(Form& form, const QString& text);
};

class Button : public QPushButton {
 public:
  Button(Form& form, const QString& caption);
  std::function<void()> OnClick;
};

// A repeating timer, off when made.
class Timer {
 public:
  Timer();
  void SetInterval(int32_t ms) { timer_.setInterval(ms); }
  int32_t Interval() const { return timer_.interval(); }
  void SetEnabled(bool on);
  bool Enabled() const { return timer_.isActive(); }
  std::function<void()> OnTimer;

 private:
  QTimer timer_;
};

// The primary screen's height, and the full width of the monitor holding `window`.
int32_t ScreenHeight();
int32_t MonitorWidth(const QWidget& window);

// Decimal digits with an optional sign after optional leading blanks, as a
// 32-bit integer; false for anything else, out-of-range values included.
bool StrToInt(const QString& text, int32_t& value);

// The standard error box: modal, one OK button; returns when it is closed.
void ShowErrorBox(QWidget* parent, const QString& text);

// Runs an event handler of the program's own: an error that escapes it
// abandons it and shows the standard error box.
void RunGuarded(QWidget* owner, const std::function<void()>& handler);

}  // namespace virmal::tk
