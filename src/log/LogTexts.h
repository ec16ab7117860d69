/*
 * Fixes the wording of the log at compile time. FormatBatch copies these pieces around names and
 * numbers while FormattedSize adds up their sizes, so a reworded literal reaches both, but a piece
 * added to a line or dropped from it must change in both. The longest record must still fit
 * FormatBatch's kLineRoom.
 */
#pragma once
// The literal pieces of every event-log line, as CP1251 bytes.
#include "log/Cp1251.h"

namespace virmal::texts {

inline constexpr auto kOccupyOpen = ToCp1251(u8"!!!Войска ");
// The spaces next to names and numbers belong to the literals; the formatter adds its own only
// after a capital's name and between the two coordinates.
inline constexpr auto kOccupyCapital = ToCp1251(u8" напали на столицу ");
inline constexpr auto kOccupyCapitalTail = ToCp1251(u8" и захватили её т.к. оттуда все ушли воевать!!!");
inline constexpr auto kOccupyCity = ToCp1251(u8" напали на город ");
inline constexpr auto kOccupyCityTook = ToCp1251(u8" и захватили ");
inline constexpr auto kOccupyCityTail = ToCp1251(u8" т.к. оттуда все ушли воевать!!!");

inline constexpr auto kBattleOpen = ToCp1251(u8"-----------Войска ");
inline constexpr auto kAttacked = ToCp1251(u8" напали на город ");
inline constexpr auto kSiegeHolds = ToCp1251(u8", но город держит оборону-----------");
// The defender's name comes both before and after this piece.
inline constexpr auto kFieldBut = ToCp1251(u8", но ");
inline constexpr auto kFieldSent = ToCp1251(u8" выслал войска на встречу-----------");
inline constexpr auto kStrengthOf = ToCp1251(u8"Воинов у ");
inline constexpr auto kDash = ToCp1251(u8" - ");
inline constexpr auto kFortressLevel = ToCp1251(u8"В городе крепость уровня - ");
inline constexpr auto kKillsOpen = ToCp1251(u8"Войска ");
inline constexpr auto kKilled = ToCp1251(u8" убили ");
// The trailing space reaches the log, just before CR LF.
inline constexpr auto kKilledTail = ToCp1251(u8" человек ");

inline constexpr auto kOutcomeOpen = ToCp1251(u8"+++++++++++Войска ");
inline constexpr auto kOutcomeTail = ToCp1251(u8" +++++++++++");
inline constexpr auto kSiegeFailed = ToCp1251(u8" не смогли сломить сопротивление города ");
// Shared by the outcome and fall lines, as is kTook: rewording either changes both kinds.
inline constexpr auto kTookCapital = ToCp1251(u8" победили и взяли столицу ");
inline constexpr auto kTook = ToCp1251(u8" победили и взяли ");
inline constexpr auto kBattleLost = ToCp1251(u8" проиграли сражение с ");
inline constexpr auto kFallOpen = ToCp1251(u8"___________Войска ");
inline constexpr auto kFallTail = ToCp1251(u8" ___________");

inline constexpr auto kRevoltOpen = ToCp1251(u8"*********** Недовольные жители ");
inline constexpr auto kRevoltFounded = ToCp1251(u8" основали своё гос-во ");
inline constexpr auto kRevoltCapitalAt = ToCp1251(u8" со столицей в ");
inline constexpr auto kRevoltTail = ToCp1251(u8" ***********");

inline constexpr auto kLeaderOpen = ToCp1251(u8"=========== ");
// The new leader's name goes before this piece, the displaced one's after it.
inline constexpr auto kLeaderBecomes = ToCp1251(u8" становится самым большим государством, вместо ");
inline constexpr auto kLeaderTail = ToCp1251(u8"! ===========");

inline constexpr auto kStatusOpen = ToCp1251(u8"The biggest is : ");
inline constexpr auto kStatusTail = ToCp1251(u8"           ");

}  // namespace virmal::texts
