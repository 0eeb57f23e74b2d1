// The desktop clipboard, as CP932 text.
#pragma once

#include <string>

#include "platform/image.h"

namespace kx::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // False when the clipboard holds no text.
  virtual bool GetText(std::string& cp932) = 0;
  virtual void SetText(const std::string& cp932) = 0;
  // Puts a picture on the clipboard (bitmap format). False when the
  // clipboard cannot take pictures or is held by another program.
  virtual bool SetImage(const BgrImage& /*picture*/) { return false; }
};

}  // namespace kx::platform
