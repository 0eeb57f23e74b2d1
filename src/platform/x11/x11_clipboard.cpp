#include "platform/x11/x11_clipboard.h"

#include <algorithm>

#include "text/cp932.h"

namespace kx::x11 {
namespace {

// True when every character of the text is in Latin-1: only then is the
// text offered as STRING (a lossy STRING would be taken by clients, and
// clipboard managers, that ask for every target).
bool FitsLatin1(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) continue;
    if (c != 0xC2 && c != 0xC3) return false;  // two-byte forms of U+0080..U+00FF
    ++i;
  }
  return true;
}

// UTF-8 to Latin-1 for STRING requests; other characters become "?".
std::string ToLatin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t cp =
        n == 2 && i + 1 < utf8.size() ? ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F) : 0x100;
    out += cp < 0x100 ? static_cast<char>(cp) : '?';
    i += static_cast<size_t>(n);
  }
  return out;
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A 24-bit BMP file of the picture (rows bottom to top, padded to 4 bytes).
std::string ToBmp(const platform::BgrImage& pic) {
  const uint32_t stride = (static_cast<uint32_t>(pic.width) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * static_cast<uint32_t>(pic.height);
  std::string out;
  auto u16 = [&out](uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out += "BM";
  u32(54 + dataSize);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(pic.width));
  u32(static_cast<uint32_t>(pic.height));
  u16(1);
  u16(24);
  u32(0);
  u32(dataSize);
  u32(2835);  // 72 dpi
  u32(2835);
  u32(0);
  u32(0);
  for (int y = pic.height - 1; y >= 0; --y) {
    out.append(reinterpret_cast<const char*>(pic.Row(y)), static_cast<size_t>(pic.width) * 3);
    out.append(stride - static_cast<uint32_t>(pic.width) * 3, '\0');
  }
  return out;
}

}  // namespace

X11Clipboard::X11Clipboard(Conn& conn, ClipboardLimits limits) : limits_(limits), conn_(conn), owner_(conn.helper()) {
  conn_.AddHandler([this](XEvent& ev) { return HandleEvent(ev); });
  // A piece, with the request around it, must fit in one X request.
  const long maxWords =
      XExtendedMaxRequestSize(conn_.dpy()) > 0 ? XExtendedMaxRequestSize(conn_.dpy()) : XMaxRequestSize(conn_.dpy());
  const size_t maxBytes = static_cast<size_t>(maxWords) * 4;
  if (maxBytes > 4096) pieceSize_ = std::min(kIncrPiece, maxBytes - 1024);
}

void X11Clipboard::HandToManager(int timeoutMs) {
  Display* d = conn_.dpy();
  const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
  if (!owned_ || XGetSelectionOwner(d, conn_.atoms().clipboard) != owner_ || XGetSelectionOwner(d, manager) == None)
    return;
  // The manager asks for our targets and their data, then answers the
  // SAVE_TARGETS request; meanwhile the requests are served as usual.
  notified_ = false;
  XConvertSelection(d, manager, XInternAtom(d, "SAVE_TARGETS", False), None, owner_, CurrentTime);
  conn_.WaitFor([this] { return notified_ && transfers_.empty(); }, timeoutMs);
}

bool X11Clipboard::HandleEvent(XEvent& ev) {
  const Atoms& a = conn_.atoms();
  switch (ev.type) {
    case SelectionRequest:
      if (ev.xselectionrequest.owner != owner_) return false;
      Serve(ev.xselectionrequest);
      return true;
    case SelectionClear:
      if (ev.xselectionclear.window != owner_ || ev.xselectionclear.selection != a.clipboard) return false;
      owned_ = false;
      utf8_.reset();
      latin1_.reset();
      bmp_.reset();
      return true;
    case SelectionNotify:
      if (ev.xselection.requestor != owner_) return false;
      notified_ = true;
      notifiedProperty_ = ev.xselection.property;
      return true;
    case PropertyNotify:
      return ev.xproperty.state == PropertyDelete && NextPiece(ev.xproperty);
    default:
      return false;
  }
}

void X11Clipboard::Serve(const XSelectionRequestEvent& req) {
  const Atoms& a = conn_.atoms();
  Display* d = conn_.dpy();
  // Old clients name no property: the target is the property then.
  Atom property = req.property == None ? req.target : req.property;
  bool ok = owned_ && req.selection == a.clipboard;
  if (ok) {
    const Atom bmp = XInternAtom(d, "image/bmp", False);
    if (bmp_) {
      if (req.target == a.targets) {
        Atom targets[] = {a.targets, bmp};
        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(targets), 2);
      } else if (req.target == bmp) {
        ok = Answer(req, property, bmp, bmp_);
      } else {
        ok = false;
      }
    } else if (!utf8_) {
      ok = false;
    } else if (req.target == a.targets) {
      Atom targets[] = {a.targets, a.utf8String, a.text, XA_STRING};
      XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), fitsLatin1_ ? 4 : 3);
    } else if (req.target == a.utf8String || req.target == a.text) {
      ok = Answer(req, property, a.utf8String, utf8_);
    } else if (req.target == XA_STRING && fitsLatin1_) {
      if (!latin1_) latin1_ = std::make_shared<const std::string>(ToLatin1(*utf8_));
      ok = Answer(req, property, XA_STRING, latin1_);
    } else {
      ok = false;
    }
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.property = ok ? property : None;
  reply.xselection.time = req.time;
  XSendEvent(d, req.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

bool X11Clipboard::Answer(const XSelectionRequestEvent& req, Atom property, Atom type, const Data& data) {
  Display* d = conn_.dpy();
  const int64_t now = Conn::MonotonicMs();
  // Requestors that stopped taking pieces are given up.
  for (size_t i = transfers_.size(); i-- > 0;)
    if (now - transfers_[i].lastMs > 10000) EndTransfer(i);
  if (data->size() <= pieceSize_) {
    XChangeProperty(d, req.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
    return true;
  }
  // INCR: the property first says how much follows; every time the
  // requestor deletes it, the next piece is written, and an empty piece ends.
  // A request into the property of an open transfer starts that one over.
  const Window w = req.requestor;
  auto same = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const Transfer& t) { return t.requestor == w && t.property == property; });
  if (same == transfers_.end()) {
    const auto onWindow =
        std::find_if(transfers_.begin(), transfers_.end(), [w](const Transfer& t) { return t.requestor == w; });
    const size_t count = static_cast<size_t>(
        std::count_if(transfers_.begin(), transfers_.end(), [w](const Transfer& t) { return t.requestor == w; }));
    if (transfers_.size() >= limits_.transfers || count >= limits_.transfersPerWindow) return false;
    long kept = 0;
    if (onWindow != transfers_.end()) {
      kept = onWindow->keptMask;
    } else {
      // Our connection may select events on the window already (the root
      // window, a window of ours): those stay, PropertyChangeMask is added.
      XWindowAttributes attrs{};
      if (!XGetWindowAttributes(d, w, &attrs)) return false;
      kept = attrs.your_event_mask;
      XSelectInput(d, w, kept | PropertyChangeMask);
    }
    transfers_.push_back(Transfer{w, property, type, data, 0, now, kept});
  } else {
    same->type = type;
    same->data = data;
    same->sent = 0;
    same->lastMs = now;
  }
  const long size = static_cast<long>(data->size());
  XChangeProperty(d, w, property, conn_.atoms().incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  return true;
}

void X11Clipboard::EndTransfer(size_t i) {
  const Window w = transfers_[i].requestor;
  const long kept = transfers_[i].keptMask;
  transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(i));
  if (std::none_of(transfers_.begin(), transfers_.end(), [w](const Transfer& t) { return t.requestor == w; }))
    XSelectInput(conn_.dpy(), w, kept);
}

bool X11Clipboard::NextPiece(const XPropertyEvent& ev) {
  auto it = std::find_if(transfers_.begin(), transfers_.end(),
                         [&](const Transfer& t) { return t.requestor == ev.window && t.property == ev.atom; });
  if (it == transfers_.end()) return false;
  Display* d = conn_.dpy();
  Transfer& t = *it;
  const size_t n = std::min(pieceSize_, t.data->size() - t.sent);
  XChangeProperty(d, t.requestor, t.property, t.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(t.data->data() + t.sent), static_cast<int>(n));
  t.sent += n;
  t.lastMs = Conn::MonotonicMs();
  if (n == 0) EndTransfer(static_cast<size_t>(it - transfers_.begin()));  // the empty piece ends the transfer
  XFlush(d);
  return true;
}

X11Clipboard::Read X11Clipboard::Convert(Atom target, std::string& out) {
  const Atoms& a = conn_.atoms();
  Display* d = conn_.dpy();
  XDeleteProperty(d, owner_, a.kxSelection);
  notified_ = false;
  XConvertSelection(d, a.clipboard, target, a.kxSelection, owner_, CurrentTime);
  if (!conn_.WaitFor([this] { return notified_; }, 1000) || notifiedProperty_ == None) return Read::Refused;

  // The type of the selection property on our window (None when it is gone),
  // read without its data.
  auto propertyType = [&] {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, owner_, a.kxSelection, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    return type;
  };
  if (propertyType() == a.incr) {
    // Pieces: each new value of the property is the next piece, 8-bit data
    // of the first piece's type; an empty one ends. Anything else (another
    // format or type, the property gone) breaks the transfer off, and so do
    // more than readBytes in all or more than readMs from here: an owner
    // that keeps sending holds the player up no longer than that.
    const int64_t end = Conn::MonotonicMs() + limits_.readMs;
    XDeleteProperty(d, owner_, a.kxSelection);
    XFlush(d);
    out.clear();
    Atom pieceType = None;
    auto ready = [&] { return propertyType() != None; };
    for (;;) {
      const int64_t left = end - Conn::MonotonicMs();
      if (left <= 0 || !conn_.WaitFor(ready, static_cast<int>(std::min<int64_t>(left, 1000)))) break;
      Atom actual = None;
      auto piece = conn_.Bytes(owner_, a.kxSelection, AnyPropertyType, limits_.readBytes - out.size(), &actual);
      XDeleteProperty(d, owner_, a.kxSelection);
      XFlush(d);
      if (!piece || (pieceType != None && actual != pieceType)) break;
      pieceType = actual;
      if (piece->empty()) return Read::Done;
      out += *piece;
    }
    out.clear();
    return Read::Failed;
  }
  auto bytes = conn_.Bytes(owner_, a.kxSelection, AnyPropertyType, limits_.readBytes);
  XDeleteProperty(d, owner_, a.kxSelection);
  if (!bytes) return Read::Refused;
  out = std::move(*bytes);
  return Read::Done;
}

bool X11Clipboard::GetText(std::string& cp932) {
  const Atoms& a = conn_.atoms();
  conn_.DispatchPending();
  if (owned_) {
    if (!utf8_) return false;  // a picture is no text
    cp932 = text::ToCp932(*utf8_);
    return true;
  }
  if (XGetSelectionOwner(conn_.dpy(), a.clipboard) == None) return false;
  std::string raw;
  // A transfer that broke off is not asked again as STRING: the owner
  // answered, badly.
  const Read utf8 = Convert(a.utf8String, raw);
  if (utf8 == Read::Done) {
    cp932 = text::ToCp932(raw);
    return true;
  }
  if (utf8 == Read::Refused && Convert(XA_STRING, raw) == Read::Done) {
    cp932 = text::ToCp932(Latin1ToUtf8(raw));
    return true;
  }
  return false;
}

bool X11Clipboard::SetImage(const platform::BgrImage& picture) {
  if (picture.Empty()) return false;
  bmp_ = std::make_shared<const std::string>(ToBmp(picture));
  utf8_.reset();
  latin1_.reset();
  XSetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard, owner_, CurrentTime);
  owned_ = XGetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard) == owner_;
  XFlush(conn_.dpy());
  if (!owned_) bmp_.reset();
  return owned_;
}

void X11Clipboard::SetText(const std::string& cp932) {
  bmp_.reset();
  latin1_.reset();
  auto utf8 = std::make_shared<const std::string>(text::ToUtf8(cp932));
  fitsLatin1_ = FitsLatin1(*utf8);
  utf8_ = std::move(utf8);
  XSetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard, owner_, CurrentTime);
  owned_ = XGetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard) == owner_;
  XFlush(conn_.dpy());
}

}  // namespace kx::x11
