#include "windows/string_cipher.h"

#include <gcrypt.h>

#include <mutex>
#include <vector>

namespace kx::windows {
namespace {

constexpr char kKey[] = "Wrenfield Lattice Key 0417x!";
constexpr char kAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;  // someone else did
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// One use of the cipher: keyed on creation, its key schedule wiped when it
// goes (the library clears the context when it is closed). The cipher's
// initialisation vector ("Salvo Tidex") has no effect in ECB mode and is not
// set.
class Blowfish {
 public:
  Blowfish() {
    InitLibrary();
    constexpr size_t keyBytes = sizeof kKey - 1;
    static_assert(keyBytes >= 1 && keyBytes <= 56, "Blowfish: Key must be between 1 and 56 bytes");
    if (gcry_cipher_open(&h_, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) != 0 ||
        gcry_cipher_setkey(h_, kKey, keyBytes) != 0) {
      if (h_) gcry_cipher_close(h_);
      throw CipherError("Blowfish: the cipher is not available");
    }
  }
  ~Blowfish() { gcry_cipher_close(h_); }
  Blowfish(const Blowfish&) = delete;
  Blowfish& operator=(const Blowfish&) = delete;

  // In place; `n` is a multiple of 8.
  void Encrypt(unsigned char* p, size_t n) { gcry_cipher_encrypt(h_, p, n, nullptr, 0); }
  void Decrypt(unsigned char* p, size_t n) { gcry_cipher_decrypt(h_, p, n, nullptr, 0); }

 private:
  gcry_cipher_hd_t h_ = nullptr;
};

std::string ToRadix64(const std::vector<unsigned char>& b) {
  std::string out;
  size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    const unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  const size_t rest = b.size() - i;
  if (rest == 1) {
    const unsigned v = b[i] << 4;  // 8 bits in 12
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  } else if (rest == 2) {
    const unsigned v = ((b[i] << 8) | b[i + 1]) << 2;  // 16 bits in 18
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  return out;
}

int DigitOf(char c) {
  if (c == '+') return 0;
  if (c == '-') return 1;
  if (c >= '0' && c <= '9') return 2 + (c - '0');
  if (c >= 'A' && c <= 'Z') return 12 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 38 + (c - 'a');
  return -1;
}

std::vector<unsigned char> FromRadix64(std::string_view s) {
  std::vector<unsigned char> out;
  out.reserve(s.size() * 3 / 4 + 2);
  unsigned acc = 0;
  int bits = 0;
  for (char c : s) {
    const int d = DigitOf(c);
    if (d < 0) throw CipherError("Blowfish: Input not valid - bad character");
    acc = (acc << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
      acc &= (1u << bits) - 1;
    }
  }
  // A group's leftover bits are the zero filler of its last character.
  return out;
}

// Decrypts into `out` (reserved first, so the plain text is never left
// behind in a freed buffer).
void DecryptInto(std::string_view cipherText, std::string& out) {
  std::vector<unsigned char> bytes = FromRadix64(cipherText);
  if (bytes.size() < 8) throw CipherError("Blowfish: Input not valid - too short");
  const size_t n = bytes.size() / 8 * 8;
  {
    Blowfish bf;
    bf.Decrypt(bytes.data(), n);
  }
  const unsigned char last = bytes[n - 1];
  const size_t keep = n - ((last >= 1 && last <= 8) ? last : 1);
  out.reserve(keep);
  out.assign(reinterpret_cast<const char*>(bytes.data()), keep);
  platform::WipeBytes(bytes.data(), bytes.size());
}

}  // namespace

std::string StringCipher::Encrypt(std::string_view text) {
  if (text.empty()) return {};
  const size_t pad = 8 - text.size() % 8;
  std::vector<unsigned char> bytes(text.begin(), text.end());
  bytes.insert(bytes.end(), pad, static_cast<unsigned char>(pad));
  {
    Blowfish bf;
    bf.Encrypt(bytes.data(), bytes.size());
  }
  return ToRadix64(bytes);
}

std::string StringCipher::Decrypt(std::string_view cipherText) {
  std::string out;
  DecryptInto(cipherText, out);
  return out;
}

platform::SecretText StringCipher::DecryptSecret(std::string_view cipherText) {
  platform::NoCoreDumps noDumps;
  std::string out;
  try {
    DecryptInto(cipherText, out);
  } catch (...) {
    platform::WipeString(out);
    throw;
  }
  return platform::SecretText(std::move(out));
}

}  // namespace kx::windows
