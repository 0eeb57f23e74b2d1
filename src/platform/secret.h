// A text that must not outlive its use: a password on its way from the
// macro's cipher text to the log-in of another account.
//
// The bytes are wiped when the object goes (and when it is moved from), and
// while any secret holds bytes the process is not dumpable: no core file is
// written and other processes of the same user cannot attach to it or read
// its memory. The previous state comes back when the last secret is gone.
// Copies are not allowed; hand the object on by reference or by moving it.
#pragma once

#include <string>
#include <string_view>

namespace kx::platform {

class SecretText {
 public:
  SecretText() = default;
  // Takes the bytes; `bytes` is wiped.
  explicit SecretText(std::string&& bytes);
  SecretText(const char* data, size_t size);
  ~SecretText();
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  std::string_view View() const { return text_; }
  const char* CStr() const { return text_.c_str(); }
  size_t Size() const { return text_.size(); }
  bool Empty() const { return text_.empty(); }
  // Wipes the bytes and empties the text.
  void Clear();

 private:
  void Hold();

  std::string text_;
  bool held_ = false;  // counted in the process's non-dumpable state
};

// Keeps the process non-dumpable while it lives, as a secret does (for the
// moments before a secret's bytes are in a SecretText).
class NoCoreDumps {
 public:
  NoCoreDumps();
  ~NoCoreDumps();
  NoCoreDumps(const NoCoreDumps&) = delete;
  NoCoreDumps& operator=(const NoCoreDumps&) = delete;
};

// Overwrites `n` bytes at `p` in a way the compiler cannot drop.
void WipeBytes(void* p, size_t n);
// Wipes the whole buffer of `s` (its capacity) and empties it.
void WipeString(std::string& s);

}  // namespace kx::platform
