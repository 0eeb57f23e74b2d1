// The string cipher: how passwords and hidden texts are kept in step
// parameters (the launch's run-as password, the encrypted text a control
// operation sends).
//
// Blowfish in ECB mode with the program's fixed key. The plain text is
// padded to whole 8-byte blocks with n bytes of value n (1 to 8), and the
// cipher bytes are written in a radix-64 form whose alphabet
// ("+-0-9A-Za-z") holds no comma, so a cipher text is always one field of a
// comma-separated parameter: 3 bytes become 4 characters, 6 bits each, most
// significant first; a last group of 1 or 2 bytes becomes 2 or 3 characters;
// no filler is added.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/secret.h"

namespace kx::windows {

// "Blowfish: Input not valid - too short" and the like.
class CipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StringCipher {
 public:
  // The empty text gives the empty text.
  static std::string Encrypt(std::string_view text);
  // Throws CipherError when the text decodes to fewer than 8 bytes or holds
  // a character outside the alphabet. Bytes after the last whole block are
  // ignored; when the last byte is not a padding count (1 to 8), one byte is
  // removed.
  static std::string Decrypt(std::string_view cipherText);
  // Decrypt for a password: the plain text only ever lives in wiped buffers.
  static platform::SecretText DecryptSecret(std::string_view cipherText);
};

}  // namespace kx::windows
