// CP1251 to UTF-8, checked against `iconv -f cp1251 -t utf-8` for every byte
// above 0x7F; 0x98 has no character and becomes U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "log/Utf8.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::Hex;

struct ByteRow {
  // Unsigned, so that a high byte does not turn negative and a failure message prints it as a
  // number, not as a character.
  unsigned byte;
  // Lower case without separators, as it is compared as text with what Hex returns.
  const char* utf8Hex;
};

// 0x98 has no row here and gets a test of its own. The lead byte changes within the lower-case
// letters: 0xef gives d0bf, and since a continuation byte cannot exceed bf, 0xf0 gives d180.
const ByteRow kIconv[] = {
    {0x80, "d082"}, {0x81, "d083"}, {0x82, "e2809a"}, {0x83, "d193"}, {0x84, "e2809e"}, {0x85, "e280a6"},
    {0x86, "e280a0"}, {0x87, "e280a1"}, {0x88, "e282ac"}, {0x89, "e280b0"}, {0x8a, "d089"}, {0x8b, "e280b9"},
    {0x8c, "d08a"}, {0x8d, "d08c"}, {0x8e, "d08b"}, {0x8f, "d08f"}, {0x90, "d192"}, {0x91, "e28098"},
    {0x92, "e28099"}, {0x93, "e2809c"}, {0x94, "e2809d"}, {0x95, "e280a2"}, {0x96, "e28093"}, {0x97, "e28094"},
    {0x99, "e284a2"}, {0x9a, "d199"}, {0x9b, "e280ba"}, {0x9c, "d19a"}, {0x9d, "d19c"}, {0x9e, "d19b"},
    {0x9f, "d19f"}, {0xa0, "c2a0"}, {0xa1, "d08e"}, {0xa2, "d19e"}, {0xa3, "d088"}, {0xa4, "c2a4"}, {0xa5, "d290"},
    {0xa6, "c2a6"}, {0xa7, "c2a7"}, {0xa8, "d081"}, {0xa9, "c2a9"}, {0xaa, "d084"}, {0xab, "c2ab"}, {0xac, "c2ac"},
    {0xad, "c2ad"}, {0xae, "c2ae"}, {0xaf, "d087"}, {0xb0, "c2b0"}, {0xb1, "c2b1"}, {0xb2, "d086"}, {0xb3, "d196"},
    {0xb4, "d291"}, {0xb5, "c2b5"}, {0xb6, "c2b6"}, {0xb7, "c2b7"}, {0xb8, "d191"}, {0xb9, "e28496"}, {0xba, "d194"},
    {0xbb, "c2bb"}, {0xbc, "d198"}, {0xbd, "d085"}, {0xbe, "d195"}, {0xbf, "d197"}, {0xc0, "d090"}, {0xc1, "d091"},
    {0xc2, "d092"}, {0xc3, "d093"}, {0xc4, "d094"}, {0xc5, "d095"}, {0xc6, "d096"}, {0xc7, "d097"}, {0xc8, "d098"},
    {0xc9, "d099"}, {0xca, "d09a"}, {0xcb, "d09b"}, {0xcc, "d09c"}, {0xcd, "d09d"}, {0xce, "d09e"}, {0xcf, "d09f"},
    {0xd0, "d0a0"}, {0xd1, "d0a1"}, {0xd2, "d0a2"}, {0xd3, "d0a3"}, {0xd4, "d0a4"}, {0xd5, "d0a5"}, {0xd6, "d0a6"},
    {0xd7, "d0a7"}, {0xd8, "d0a8"}, {0xd9, "d0a9"}, {0xda, "d0aa"}, {0xdb, "d0ab"}, {0xdc, "d0ac"}, {0xdd, "d0ad"},
    {0xde, "d0ae"}, {0xdf, "d0af"}, {0xe0, "d0b0"}, {0xe1, "d0b1"}, {0xe2, "d0b2"}, {0xe3, "d0b3"}, {0xe4, "d0b4"},
    {0xe5, "d0b5"}, {0xe6, "d0b6"}, {0xe7, "d0b7"}, {0xe8, "d0b8"}, {0xe9, "d0b9"}, {0xea, "d0ba"}, {0xeb, "d0bb"},
    {0xec, "d0bc"}, {0xed, "d0bd"}, {0xee, "d0be"}, {0xef, "d0bf"}, {0xf0, "d180"}, {0xf1, "d181"}, {0xf2, "d182"},
    {0xf3, "d183"}, {0xf4, "d184"}, {0xf5, "d185"}, {0xf6, "d186"}, {0xf7, "d187"}, {0xf8, "d188"}, {0xf9, "d189"},
    {0xfa, "d18a"}, {0xfb, "d18b"}, {0xfc, "d18c"}, {0xfd, "d18d"}, {0xfe, "d18e"}, {0xff, "d18f"}};

TEST(Cp1251ToUtf8, MatchesIconvForEveryHighByte) {
  // 0x80 to 0xFF are 128 bytes, less 0x98. The count catches a row lost from the table, which the
  // loop below would not notice.
  EXPECT_EQ(std::size(kIconv), 127u);
  for (const ByteRow& row : kIconv) {
    const char one = static_cast<char>(row.byte);
    // The view needs its length of 1, because a single char has no terminating zero after it.
    EXPECT_EQ(Hex(Cp1251ToUtf8(std::string_view(&one, 1))), row.utf8Hex) << "byte " << std::hex << row.byte;
  }
}

TEST(Cp1251ToUtf8, UndefinedByteBecomesReplacementCharacter) {
  // The byte is replaced, not dropped, so the reader can see that something stood there.
  EXPECT_EQ(Hex(Cp1251ToUtf8("\x98")), "efbfbd");
}

TEST(Cp1251ToUtf8, AsciiPassesThroughAndBytesStayInOrder) {
  std::string ascii;
  // Starts at 1 because the zero byte is checked separately below. The range includes CR and LF,
  // so line ends must come through unchanged.
  for (int b = 1; b < 0x80; ++b) ascii += static_cast<char>(b);
  EXPECT_EQ(Cp1251ToUtf8(ascii), ascii);
  // Both sides give the length 3; without it the literals would end at the zero byte and the test
  // would compare only "a".
  EXPECT_EQ(Cp1251ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
  // A generated name, as the summary line shows it.
  EXPECT_EQ(Hex(Cp1251ToUtf8("\xd1\xe6\xb7\xce")), "d0a1d0b6c2b7d09e");
  EXPECT_EQ(Cp1251ToUtf8(""), "");
}

}  // namespace
}  // namespace virmal
