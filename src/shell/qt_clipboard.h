// The desktop clipboard through Qt, as CP932 text.
#pragma once

#include "platform/clipboard.h"

namespace kx::shell {

class QtClipboard : public platform::Clipboard {
 public:
  bool GetText(std::string& cp932) override;
  void SetText(const std::string& cp932) override;
};

}  // namespace kx::shell
