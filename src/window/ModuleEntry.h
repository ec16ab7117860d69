#pragma once
// What the module's C entries share: an error handed back as a C string, and
// Qt's messages kept to those worth reading.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <QString>
#include <QtGlobal>

namespace virmal {

// `text` into the caller's buffer of `size` bytes, cut to fit and ended.
inline void TellError(const std::string& text, char* error, std::size_t size) {
  if (size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}

// Qt's remarks about a session without runtime files are noise here.
inline void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace virmal
