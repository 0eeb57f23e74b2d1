// The clipboard of a wlroots compositor through the data-control protocol
// (zwlr_data_control_manager_v1): text read from whoever holds the
// selection, and text served while we hold it. Private to platform/wayland.
#pragma once

#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/wayland/wl_conn.h"

namespace kx::wayland {

class WaylandClipboard : public platform::Clipboard {
 public:
  explicit WaylandClipboard(Conn& conn);
  ~WaylandClipboard() override;

  bool GetText(std::string& cp932) override;
  void SetText(const std::string& cp932) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::wayland
