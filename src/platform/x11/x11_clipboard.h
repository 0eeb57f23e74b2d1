// The CLIPBOARD selection as CP932 text. Private to platform/x11.
//
// Setting the text takes ownership of the selection; requests for it
// (TARGETS, UTF8_STRING, TEXT, and STRING when the text is all Latin-1; for
// a picture, image/bmp) are served
// from the connection's
// event dispatch, that is while the loop runs or sleeps, until another
// program takes the selection over or the desktop is closed. Reading asks
// the owner for UTF8_STRING, else STRING, and waits up to a second;
// transfers in pieces (INCR) are read too.
//
// Large texts and pictures are served in pieces (INCR) of at most
// kIncrPiece bytes, each written when the requestor deleted the one before;
// a transfer whose requestor stops taking pieces is dropped after 10 s.
// When the clipboard goes away while this program still owns the text, it
// is handed to a clipboard manager (the owner of CLIPBOARD_MANAGER, asked
// for SAVE_TARGETS) so that the text outlives the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/x11/x11_conn.h"

namespace kx::x11 {

class X11Clipboard : public platform::Clipboard {
 public:
  explicit X11Clipboard(Conn& conn);
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;
  // Gives an owned text to the clipboard manager, waiting up to `timeoutMs`
  // while the connection's events are dispatched: the desktop calls it
  // first when it closes, while every part that handles events is alive.
  void HandToManager(int timeoutMs);

  // Pieces of an incremental transfer; larger answers are sent in pieces.
  static constexpr size_t kIncrPiece = 256 * 1024;

  bool GetText(std::string& cp932) override;
  void SetText(const std::string& cp932) override;
  bool SetImage(const platform::BgrImage& picture) override;

 private:
  bool HandleEvent(XEvent& ev);
  void Serve(const XSelectionRequestEvent& req);
  bool Convert(Atom target, std::string& out);
  // Writes the answer into the requestor's property, or starts sending it
  // in pieces when it is large.
  void Answer(const XSelectionRequestEvent& req, Atom property, Atom type, std::string data);
  // The next piece of a transfer whose property the requestor deleted.
  bool NextPiece(const XPropertyEvent& ev);

  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    size_t sent = 0;
    int64_t lastMs = 0;
  };
  std::vector<Transfer> transfers_;
  size_t pieceSize_ = kIncrPiece;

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
