/*
 * Catches key presses for the whole application and turns those meant for the form or its own
 * windows into calls of the form's methods. A press passes through KeyFilter, which first stops a
 * race if one is on, then lets a text field keep what it edits, and otherwise looks the key up in
 * kKeys with FindKey. A press that is acted on goes no further, while one without a binding goes
 * on to its control.
 */
#include "window/Keys.h"

#include <array>
#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>

#include "window/Main.h"

namespace virmal {
namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// One line per key. The help lists the lines that have a name, in this order.
constexpr KeyBinding kKeys[] = {
    {Qt::Key_Space, kNone, u"Пробел", u"пауза или продолжение, как кнопка «Пауза»", &TFmMain::PauseKey},
    {Qt::Key_Right, kNone, u"→", u"один такт (на паузе)", &TFmMain::StepKey},
    {Qt::Key_Left, kNone, u"←", u"один такт назад (на паузе)", &TFmMain::StepBackKey},
    {Qt::Key_PageUp, kNone, u"PgUp  PgDn", u"на 100 тактов назад или вперёд", &TFmMain::PageBackKey},
    {Qt::Key_PageDown, kNone, nullptr, nullptr, &TFmMain::PageOnKey},
    {Qt::Key_Home, kNone, u"Home", u"к началу: мир до первого такта", &TFmMain::HomeKey},
    {Qt::Key_Plus, kNone, u"+  −", u"темп: 1, 2, 5, 10, 20, 50, 100 тактов в секунду, как можно быстрее",
     &TFmMain::FasterKey},
    {Qt::Key_Equal, kNone, nullptr, nullptr, &TFmMain::FasterKey},
    {Qt::Key_Minus, kNone, nullptr, nullptr, &TFmMain::SlowerKey},
    {Qt::Key_End, kNone, u"End", u"до конца как можно быстрее (любая клавиша остановит)", &TFmMain::RunToEndKey},
    {Qt::Key_Plus, kCtrl, u"Ctrl +  Ctrl −", u"крупнее, мельче (и колесо мыши у указателя)", &TFmMain::ZoomInKey},
    {Qt::Key_Equal, kCtrl, nullptr, nullptr, &TFmMain::ZoomInKey},
    {Qt::Key_Minus, kCtrl, nullptr, nullptr, &TFmMain::ZoomOutKey},
    {Qt::Key_0, kNone, u"0  Ctrl 0", u"вся карта, как задумано", &TFmMain::FitKey},
    {Qt::Key_0, kCtrl, nullptr, nullptr, &TFmMain::FitKey},
    {Qt::Key_I, kNone, u"I", u"сведения о прогоне (в полосе под картой)", &TFmMain::InfoKey},
    {Qt::Key_T, kNone, u"T", u"шкала тактов: щелчок или протяжка по ней — к любому такту", &TFmMain::TimelineKey},
    {Qt::Key_V, kNone, u"V", u"вид: как задумано или ясный", &TFmMain::ViewKey},
    {Qt::Key_G, kNone, u"G", u"окно с графиком", &TFmMain::ChartKey},
    {Qt::Key_L, kNone, u"L", u"окно журнала", &TFmMain::LogKey},
    {Qt::Key_S, kCtrl, u"Ctrl+S", u"сохранить картинку (PNG)", &TFmMain::SavePictureKey},
    {Qt::Key_D, kCtrl, u"Ctrl+D", u"сохранить мир (дамп для --load)", &TFmMain::SaveWorldKey},
    {Qt::Key_R, kNone, u"R", u"запись видео (MP4 в рабочей папке): начать или остановить", &TFmMain::RecordKey},
    {Qt::Key_N, kNone, u"N", u"новый прогон (после конца)", &TFmMain::NewRunKey},
    {Qt::Key_Return, kNone, u"Enter", u"«Старт» (в полях N и M)", &TFmMain::EnterKey},
    {Qt::Key_Enter, kNone, nullptr, nullptr, &TFmMain::EnterKey},
    {Qt::Key_F1, kNone, u"F1", u"эта справка", &TFmMain::HelpKey},
    {Qt::Key_Escape, kNone, u"Esc", u"закрыть справку", &TFmMain::EscapeKey},
};

// The Latin letter of an X11 key code (the evdev code + 8) on a QWERTY board.
Qt::Key LetterOfKeyCode(quint32 code) {
  // Indexed by key code less 24, with 0 for keys that bear no letter here: Q is 24, A is 24 + 14 =
  // 38, Z is 24 + 28 = 52.
  static constexpr std::array<char, 35> kRows = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0, 0, 0, 0,
                                                 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0,  0, 0, 0, 0,
                                                 'Z', 'X', 'C', 'V', 'B', 'N', 'M'};
  // The lower bound is tested before the subtraction, as an unsigned code below 24 would wrap
  // round.
  if (code < 24 || code >= 24 + kRows.size() || kRows[code - 24] == 0) return Qt::Key_unknown;
  // Qt's codes for the letter keys are the capital letters' own, so the character is the key.
  return static_cast<Qt::Key>(kRows[code - 24]);
}

// These alone never count as a command: without this test, reaching for Ctrl would already stop a
// race.
bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_unknown;
}

// Whether a focused text field keeps the key: what types or edits text.
bool FieldKeeps(const QKeyEvent& event) {
  const int key = event.key();
  // In a one-line field these edit nothing, so they go to the table: Enter starts from the N and M
  // fields.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return false;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return false;
  const bool command = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Plain keys are text and stay. With Ctrl, Alt or Meta the table decides: Ctrl+S is the
  // window's, while Ctrl+C has no binding and still copies.
  return !command || FindKey(event) == nullptr;
}

}  // namespace

// The lines without a name are in here too, so whoever lists the keys has to pass over them.
std::span<const KeyBinding> WindowKeys() { return kKeys; }

const KeyBinding* FindKey(const QKeyEvent& event, bool byKeyPlace) {
  // Shift is dropped because a plus often needs it, and the keypad flag so that its keys match the
  // same lines.
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  auto find = [modifiers](int key) -> const KeyBinding* {
    for (const KeyBinding& binding : kKeys) {
      // The modifiers must match exactly: Ctrl+Space does not pause.
      if (binding.key == key && binding.modifiers == modifiers) return &binding;
    }
    return nullptr;
  };
  // What the key itself says comes first, so a Latin layout keeps its own letters wherever they
  // lie.
  if (const KeyBinding* binding = find(event.key())) return binding;
  // A Cyrillic layout sends Ш for the key of I; the key's place says which it is.
  if (byKeyPlace && (event.key() < Qt::Key_A || event.key() > Qt::Key_Z) && QGuiApplication::platformName() == u"xcb") {
    // On xcb the scan code is the X11 key code: Ш comes with 31, index 7 of the rows, which is I.
    const Qt::Key letter = LetterOfKeyCode(event.nativeScanCode());
    if (letter != Qt::Key_unknown) return find(letter);
  }
  return nullptr;
}

// Set on the application, the filter sees events before their targets do, so the application must
// exist before it and outlive it.
KeyFilter::KeyFilter(TFmMain& form) : form_(form) { qApp->installEventFilter(this); }

KeyFilter::~KeyFilter() { qApp->removeEventFilter(this); }

bool KeyFilter::eventFilter(QObject* target, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(target);
  // Qt also sends a press to the window's handle, which is no widget. Passing that one by keeps a
  // press from acting before its widget is known.
  if (!widget || !form_.OwnsWindow(widget->window())) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  if (IsModifierKey(key.key())) return false;
  // Every other key is swallowed during a race. Repeats do not stop it, or holding End a little
  // long would end the race it had just begun.
  if (form_.Racing()) {
    if (!key.isAutoRepeat()) tk::RunGuarded(&form_, [this] { form_.StopRace(); });
    return true;
  }
  // A key a field did not take comes on to the field's window: it is still the field's.
  const QWidget* focus = QApplication::focusWidget();
  const QLineEdit* field = qobject_cast<QLineEdit*>(widget);
  if (!field && focus && focus->window() == widget->window()) field = qobject_cast<const QLineEdit*>(focus);
  // The log window's filter searches; the run is steered wherever the focus is.
  const bool ownWindowsField = field && field->window() != &form_;
  // Digits stay text there: a filter looks for numbers (0 fits the map only outside it).
  const bool digit = key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9 &&
                     !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // In the log's filter a Latin T or a Space goes to the window, but Е on the same key as T stays,
  // since the key's place is not asked here, and so does 0. In a field of the main window all four
  // stay.
  if (field && FieldKeeps(key) && !(ownWindowsField && !digit && FindKey(key, false))) return false;
  const KeyBinding* binding = FindKey(key);
  if (!binding) return false;
  void (TFmMain::*const action)() = binding->action;
  TFmMain& form = form_;
  tk::RunGuarded(&form_, [&form, action] { std::invoke(action, form); });
  // Repeats get this far too, so a held arrow key calls its action again and again.
  return true;
}

}  // namespace virmal
