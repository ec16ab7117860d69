#pragma once
// The window's keys: one table, read both by the key handling and by the
// help overlay, so that a key joins both with one line of the table.
#include <span>

#include <QKeyEvent>
#include <QObject>
#include <QString>

namespace virmal {

class TFmMain;

struct KeyBinding {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;  // of Ctrl, Alt and Meta; Shift and the keypad never count
  const char16_t* name;             // as the help lists it; none for a second key of the same action
  const char16_t* meaning;
  void (TFmMain::*action)();
};

std::span<const KeyBinding> WindowKeys();

// The binding a key press asks for, or none. A letter typed on another
// keyboard layout counts as the Latin letter of the same key, unless
// `byKeyPlace` is false.
const KeyBinding* FindKey(const QKeyEvent& event, bool byKeyPlace = true);

// Sends the keys pressed in the form and in its own windows to the table
// before any control sees them, so that no control's default (a focused
// button pressed by Space) can act instead. A field of the main window keeps
// the keys that edit it; the log window's filter keeps only the keys that are
// not the window's (a Cyrillic letter types there, Space pauses).
class KeyFilter : public QObject {
 public:
  explicit KeyFilter(TFmMain& form);
  ~KeyFilter() override;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  TFmMain& form_;
};

}  // namespace virmal
