/*
 * Keeps the process non-dumpable while any secret or guard exists, using a holder count shared
 * under one mutex. The first holder saves the current dumpable state and clears it, and the last
 * holder restores it. A SecretText joins the count once while it holds bytes and leaves it on
 * Clear. A move therefore hands the hold over instead of counting it twice.
 */
#include "platform/secret.h"

#include <string.h>

#include <mutex>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace kx::platform {
namespace {

std::mutex gMutex;
int gHolders = 0;
int gDumpableBefore = 1;

void Acquire() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gHolders++ == 0) {
#if defined(__linux__)
    const int was = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    // When the state cannot be read, 1 (dumpable) is what the last Release restores.
    gDumpableBefore = was < 0 ? 1 : was;
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  }
}

void Release() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (--gHolders == 0) {
#if defined(__linux__)
    prctl(PR_SET_DUMPABLE, gDumpableBefore, 0, 0, 0);
#endif
  }
}

}  // namespace

NoCoreDumps::NoCoreDumps() {
  Acquire();
}

NoCoreDumps::~NoCoreDumps() {
  Release();
}

void WipeBytes(void* p, size_t n) {
  if (p && n) explicit_bzero(p, n);
}

void WipeString(std::string& s) {
  WipeBytes(s.data(), s.capacity());
  s.clear();
}

SecretText::SecretText(std::string&& bytes) {
  Hold();
  // A long text's buffer changes hands; a short one is copied out of the
  // string's own storage, which the wipe then clears.
  text_ = std::move(bytes);
  WipeString(bytes);
}

SecretText::SecretText(const char* data, size_t size) {
  Hold();
  text_.reserve(size);
  text_.assign(data, size);
}

SecretText::~SecretText() {
  Clear();
}

SecretText::SecretText(SecretText&& other) noexcept {
  *this = std::move(other);
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  if (other.held_) {
    Hold();
    text_ = std::move(other.text_);
    // This object takes its own hold before other.Clear releases other's hold, so the count never
    // drops to zero in between and the state is not restored early.
    other.Clear();
  }
  return *this;
}

void SecretText::Hold() {
  if (held_) return;
  Acquire();
  held_ = true;
}

void SecretText::Clear() {
  WipeString(text_);
  if (held_) {
    held_ = false;
    Release();
  }
}

}  // namespace kx::platform
