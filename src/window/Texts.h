#pragma once
// Text as the window shows it: CP1251 bytes decoded, Russian counts.
#include <cstdint>
#include <string_view>

#include <QString>

#include "world/StateName.h"

namespace virmal {

QString FromCp1251(std::string_view bytes);
inline QString NameText(const StateName& name) { return FromCp1251(name.View()); }

// "1 такт", "2 такта", "5 тактов": the form of a noun after the number `n`.
QString Counted(uint64_t n, const char16_t* one, const char16_t* few, const char16_t* many);
// "после 1 такта", "после 5 тактов": after a preposition that takes the genitive.
QString AfterTicks(uint64_t n);
// A share in per cent with one decimal and a comma: "12,5 %".
QString Percent(double share);

}  // namespace virmal
