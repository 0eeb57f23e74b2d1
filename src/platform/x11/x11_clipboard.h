// The CLIPBOARD selection as CP932 text. Private to platform/x11.
//
// Setting the text takes ownership of the selection; requests for it
// (TARGETS, UTF8_STRING, TEXT, and STRING when the text is all Latin-1; for
// a picture, image/bmp) are served
// from the connection's
// event dispatch, that is while the loop runs or sleeps, until another
// program takes the selection over or the desktop is closed. Reading asks
// the owner for UTF8_STRING, else STRING, and waits up to a second;
// transfers in pieces (INCR) are read too, within ClipboardLimits: a text
// that is too long, a transfer that lasts too long or a piece that is not
// 8-bit data of the first piece's type fails the read.
//
// Large texts and pictures are served in pieces (INCR) of at most
// kIncrPiece bytes, each written when the requestor deleted the one before;
// a transfer whose requestor stops taking pieces is dropped after 10 s. The
// data is held once for every transfer of it; requests past the bounds on
// open transfers are refused. The requestor window's event mask of this
// connection is kept: PropertyChangeMask is added for the transfer, and the
// mask it had comes back when the window's last transfer ends.
// When the clipboard goes away while this program still owns the text, it
// is handed to a clipboard manager (the owner of CLIPBOARD_MANAGER, asked
// for SAVE_TARGETS) so that the text outlives the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/x11/x11_conn.h"

namespace kx::x11 {

// Bounds on the clipboard's transfers with other programs.
struct ClipboardLimits {
  // A text read from another program: the bytes taken at most, and the time
  // a transfer in pieces may take on the connection's monotonic clock; past
  // either the read fails.
  static constexpr size_t kReadBytes = Conn::kMaxPropertyBytes;
  static constexpr int kReadMs = 5000;
  // Transfers in pieces served at the same time, in all and into one
  // requestor window; a request past either is refused.
  static constexpr size_t kTransfers = 32;
  static constexpr size_t kTransfersPerWindow = 4;

  size_t readBytes = kReadBytes;
  int readMs = kReadMs;
  size_t transfers = kTransfers;
  size_t transfersPerWindow = kTransfersPerWindow;
};

class X11Clipboard : public platform::Clipboard {
 public:
  explicit X11Clipboard(Conn& conn, ClipboardLimits limits = {});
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
  using Data = std::shared_ptr<const std::string>;
  // How a conversion ended: Refused (no answer, property None, or a plain
  // answer that cannot be read) lets the next target be asked for; Failed is
  // a transfer in pieces that broke off or went past the limits.
  enum class Read { Done, Refused, Failed };

  bool HandleEvent(XEvent& ev);
  void Serve(const XSelectionRequestEvent& req);
  Read Convert(Atom target, std::string& out);
  // Writes the answer into the requestor's property, or starts sending it
  // in pieces when it is large; false when the transfer is refused.
  bool Answer(const XSelectionRequestEvent& req, Atom property, Atom type, const Data& data);
  // The next piece of a transfer whose property the requestor deleted.
  bool NextPiece(const XPropertyEvent& ev);
  // Drops transfers_[i]; the window's last one gives its event mask back.
  void EndTransfer(size_t i);

  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    Data data;
    size_t sent = 0;
    int64_t lastMs = 0;
    long keptMask = 0;  // this connection's event mask on the requestor before
  };
  std::vector<Transfer> transfers_;
  size_t pieceSize_ = kIncrPiece;
  ClipboardLimits limits_;

  Conn& conn_;
  Window owner_;
  bool owned_ = false;
  Data utf8_;    // the owned text, null while none (or a picture) is owned
  Data latin1_;  // the text as STRING, made at the first request for it
  bool fitsLatin1_ = false;
  Data bmp_;  // the picture as a BMP file while one is owned
  // The answer to our own conversion request.
  bool notified_ = false;
  Atom notifiedProperty_ = None;
};

}  // namespace kx::x11
