/*
 * Lets window tests work in a directory that is removed afterwards, fill line edits through key
 * events or the clipboard, and get past message boxes. Both ways of filling a field empty it
 * first, so the text replaces what was there. The box watcher polls from a timer, so it works only
 * while an event loop runs, the box's own included.
 */
#include "window/WindowTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>

namespace virmal::wintest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "virmal-window-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

void Clear(QLineEdit& edit) {
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Delete);
}

}  // namespace

void TypeInto(QLineEdit& edit, const QString& text) {
  Clear(edit);
  for (QChar ch : text) {
    // Key code 0 leaves the character to the event's text, so letters without a Qt key constant
    // can be typed too.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&edit, &press);
    QApplication::sendEvent(&edit, &release);
  }
}

void PasteInto(QLineEdit& edit, const QString& text) {
  Clear(edit);
  QApplication::clipboard()->setText(text);
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
}

ErrorBoxWatcher::ErrorBoxWatcher(std::function<void()> whileOpen) : whileOpen_(std::move(whileOpen)) {
  QObject::connect(&poll_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts_.push_back(box->text());
    if (whileOpen_) whileOpen_();
    box->accept();
  });
  poll_.start(5);
}

}  // namespace virmal::wintest
