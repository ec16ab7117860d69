/*
 * Turns the simulation's CP1251 bytes into Unicode text and fits numbers into Russian phrases,
 * choosing the word form from the last digits.
 */
#include "window/Texts.h"

#include <QStringDecoder>

#include "log/Utf8.h"

namespace virmal {

QString FromCp1251(std::string_view bytes) {
  QStringDecoder decoder("windows-1251");
  // Qt may lack a converter for this code page; Cp1251ToUtf8 then does the work.
  if (decoder.isValid()) return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return QString::fromStdString(Cp1251ToUtf8(bytes));
}

QString Counted(uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many) {
  const uint64_t tens = n % 100, units = n % 10;
  const char16_t* form = many;
  // 12 and 112 stay with `many`, while 22 takes `few` and 21 takes `one`.
  if (tens < 11 || tens > 14) {
    if (units == 1) form = one;
    if (units >= 2 && units <= 4) form = few;
  }
  return QString::number(n) + u' ' + QString::fromUtf16(form);
}

QString AfterTicks(uint64_t n) {
  const bool one = n % 10 == 1 && n % 100 != 11;
  return QStringLiteral(u"после %1 %2").arg(n).arg(one ? QStringLiteral(u"такта") : QStringLiteral(u"тактов"));
}

QString Percent(double share) { return QString::number(share * 100.0, 'f', 1).replace(u'.', u',') + QStringLiteral(u" %"); }

}  // namespace virmal
