// The CLIPBOARD selection as CP932 text. Private to platform/x11.
//
// Setting the text takes ownership of the selection; requests for it
// (TARGETS, UTF8_STRING, STRING, TEXT; for a picture, image/bmp) are served
// from the connection's
// event dispatch, that is while the loop runs or sleeps, until another
// program takes the selection over or the desktop is closed. Reading asks
// the owner for UTF8_STRING, else STRING, and waits up to a second;
// transfers in pieces (INCR) are read too.
#pragma once

#include <string>

#include "platform/clipboard.h"
#include "platform/x11/x11_conn.h"

namespace kx::x11 {

class X11Clipboard : public platform::Clipboard {
 public:
  explicit X11Clipboard(Conn& conn);

  bool GetText(std::string& cp932) override;
  void SetText(const std::string& cp932) override;
  bool SetImage(const platform::BgrImage& picture) override;

 private:
  bool HandleEvent(XEvent& ev);
  void Serve(const XSelectionRequestEvent& req);
  bool Convert(Atom target, std::string& out);

  Conn& conn_;
  Window owner_;
  bool owned_ = false;
  std::string utf8_;
  std::string bmp_;  // the picture as a BMP file while one is owned
  // The answer to our own conversion request.
  bool notified_ = false;
  Atom notifiedProperty_ = None;
};

}  // namespace kx::x11
