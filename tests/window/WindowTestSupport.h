#pragma once
// Helpers of the window tests: a private directory, typing, and a watcher that
// answers error boxes.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QString>
#include <QTimer>

#include "support/Fixture.h"

namespace virmal::wintest {

// A fresh directory, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A whole file's bytes, as every test reads them.
using ::virmal::testing::Slurp;

// Replaces the field's text by typing `text` one key event per character, as
// a keyboard layout would send Cyrillic.
void TypeInto(QLineEdit& edit, const QString& text);
// Replaces the field's text by pasting `text` from the clipboard.
void PasteInto(QLineEdit& edit, const QString& text);

// Closes every error box that opens while it lives, keeping their texts;
// `whileOpen` runs inside each box's event loop before it is closed.
class ErrorBoxWatcher {
 public:
  explicit ErrorBoxWatcher(std::function<void()> whileOpen = {});
  const std::vector<QString>& Texts() const { return texts_; }

 private:
  QTimer poll_;
  std::function<void()> whileOpen_;
  std::vector<QString> texts_;
};

}  // namespace virmal::wintest
