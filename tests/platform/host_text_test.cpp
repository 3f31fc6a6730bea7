#include <gtest/gtest.h>

#include "platform/system.h"

namespace tavo::platform {
namespace {

TEST(SjisToUtf8, ABadByteIsReplacedAloneAndTheKanaAfterItKept) {
  // 0x80, 0xA0 and 0xFD start no character: each becomes one replacement
  // character, and the byte after it (here a half-width kana or a letter) is
  // read as its own character.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"\xA0\xB1", "\xEF\xBF\xBD\xEF\xBD\xB1"},
      {"\x80\xB1", "\xEF\xBF\xBD\xEF\xBD\xB1"},
      {"\xFD" "A", "\xEF\xBF\xBD" "A"},
      {"\xB1\x82\xA0", "\xEF\xBD\xB1\xE3\x81\x82"},  // kana and a pair, both valid
  };
  for (const Case& c : cases) EXPECT_EQ(SjisToUtf8(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tavo::platform
