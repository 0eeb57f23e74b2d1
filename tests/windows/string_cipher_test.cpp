// The string cipher against cipher texts computed with an independent
// Blowfish (OpenSSL's, which gives 4EF997456198DD78 for the all-zero key and
// block of the published test vectors), the program's key and the radix-64
// form.
#include "windows/string_cipher.h"

#include <gtest/gtest.h>

#include "text/cp932.h"

namespace kx::windows {
namespace {

TEST(StringCipher, EncryptsToKnownCipherTextsAndBack) {
  struct Case {
    std::string plain;
    const char* cipher;
  } cases[] = {
      {"abc", "e3CLbdLrtaE"},                      // 3 bytes: one block, 11 characters
      {"12345678", "lL9Aa8tZYo+fvV6PonbGGE"},      // a whole block gets a block of padding
      {"Kx-test-0417", "5+Kpls5HapCPy6fJ6dY+2k"},  // "+" is digit 0
      {"a,b", "vBzgk3HYGes"},                      // the comma stays inside the cipher
      {text::ToCp932("日本語"), "clqoEzzqB46"},    // CP932 bytes as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringCipher::Encrypt(c.plain), c.cipher) << c.cipher;
    EXPECT_EQ(StringCipher::Decrypt(c.cipher), c.plain) << c.cipher;
    EXPECT_EQ(StringCipher::DecryptSecret(c.cipher).View(), c.plain) << c.cipher;
  }
  EXPECT_EQ(StringCipher::Encrypt(""), "");
}

TEST(StringCipher, RoundTripsEveryLengthWithoutComma) {
  std::string text;
  for (int n = 1; n <= 40; ++n) {
    text += static_cast<char>(0x80 + n * 3);
    const std::string c = StringCipher::Encrypt(text);
    EXPECT_EQ(c.find(','), std::string::npos);
    EXPECT_EQ(c.size(), ((n / 8 + 1) * 8 * 4 + 2) / 3) << n;  // no filler characters
    EXPECT_EQ(StringCipher::Decrypt(c), text) << n;
  }
}

TEST(StringCipher, DecryptsUnpaddedAndTrailingInput) {
  // Blocks encrypted without the padding rule: a last byte that is not a
  // count 1..8 loses one byte; bytes after the last whole block are ignored.
  EXPECT_EQ(StringCipher::Decrypt("1i-NZNIks+c"), "ABCDEFG");  // "ABCDEFGH"
  EXPECT_EQ(StringCipher::Decrypt("rHr8anzhpM6"), "ABCDEFG");  // "ABCDEFG\x09"
  EXPECT_EQ(StringCipher::Decrypt("e3CLbdLrtaE-+U"), "abc");   // 10 bytes
}

TEST(StringCipher, RejectsShortOrForeignInput) {
  for (const char* bad : {"", "e3CLbdLrta", "e3CLbdLrt", "e3CLbdLr,aE", "e3CLbdLrta=", "e3CL bdLrtaE"}) {
    EXPECT_THROW(StringCipher::Decrypt(bad), CipherError) << bad;
    EXPECT_THROW(StringCipher::DecryptSecret(bad), CipherError) << bad;
  }
  try {
    StringCipher::Decrypt("abcdefg");
    FAIL();
  } catch (const CipherError& e) {
    EXPECT_STREQ(e.what(), "Blowfish: Input not valid - too short");
  }
}

}  // namespace
}  // namespace kx::windows
