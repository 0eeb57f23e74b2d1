// The desktop clipboard, as CP932 text.
#pragma once

#include <string>

namespace kx::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // False when the clipboard holds no text.
  virtual bool GetText(std::string& cp932) = 0;
  virtual void SetText(const std::string& cp932) = 0;
};

}  // namespace kx::platform
