#include "platform/x11/x11_clipboard.h"

#include <time.h>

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

int64_t SteadyMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

X11Clipboard::X11Clipboard(Conn& conn) : conn_(conn), owner_(conn.helper()) {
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
      utf8_.clear();
      bmp_.clear();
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
    if (!bmp_.empty()) {
      if (req.target == a.targets) {
        Atom targets[] = {a.targets, bmp};
        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(targets), 2);
      } else if (req.target == bmp) {
        Answer(req, property, bmp, bmp_);
      } else {
        ok = false;
      }
    } else if (req.target == a.targets) {
      Atom targets[] = {a.targets, a.utf8String, a.text, XA_STRING};
      XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), FitsLatin1(utf8_) ? 4 : 3);
    } else if (req.target == a.utf8String || req.target == a.text) {
      Answer(req, property, a.utf8String, utf8_);
    } else if (req.target == XA_STRING && FitsLatin1(utf8_)) {
      Answer(req, property, XA_STRING, ToLatin1(utf8_));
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

void X11Clipboard::Answer(const XSelectionRequestEvent& req, Atom property, Atom type, std::string data) {
  Display* d = conn_.dpy();
  const int64_t now = SteadyMs();
  // Requestors that stopped taking pieces are given up.
  std::erase_if(transfers_, [now](const Transfer& t) { return now - t.lastMs > 10000; });
  if (data.size() <= pieceSize_) {
    XChangeProperty(d, req.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    return;
  }
  // INCR: the property first says how much follows; every time the
  // requestor deletes it, the next piece is written, and an empty piece ends.
  XSelectInput(d, req.requestor, PropertyChangeMask);
  const long size = static_cast<long>(data.size());
  XChangeProperty(d, req.requestor, property, conn_.atoms().incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == req.requestor && t.property == property; });
  transfers_.push_back(Transfer{req.requestor, property, type, std::move(data), 0, now});
}

bool X11Clipboard::NextPiece(const XPropertyEvent& ev) {
  auto it = std::find_if(transfers_.begin(), transfers_.end(),
                         [&](const Transfer& t) { return t.requestor == ev.window && t.property == ev.atom; });
  if (it == transfers_.end()) return false;
  Display* d = conn_.dpy();
  Transfer& t = *it;
  const size_t n = std::min(pieceSize_, t.data.size() - t.sent);
  XChangeProperty(d, t.requestor, t.property, t.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(t.data.data() + t.sent), static_cast<int>(n));
  t.sent += n;
  t.lastMs = SteadyMs();
  if (n == 0) {
    // The empty piece ends the transfer.
    const Window w = t.requestor;
    transfers_.erase(it);
    if (std::none_of(transfers_.begin(), transfers_.end(), [w](const Transfer& o) { return o.requestor == w; }))
      XSelectInput(d, w, NoEventMask);
  }
  XFlush(d);
  return true;
}

bool X11Clipboard::Convert(Atom target, std::string& out) {
  const Atoms& a = conn_.atoms();
  Display* d = conn_.dpy();
  XDeleteProperty(d, owner_, a.kxSelection);
  notified_ = false;
  XConvertSelection(d, a.clipboard, target, a.kxSelection, owner_, CurrentTime);
  if (!conn_.WaitFor([this] { return notified_; }, 1000) || notifiedProperty_ == None) return false;

  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, owner_, a.kxSelection, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data);
  if (data) XFree(data);
  if (type == a.incr) {
    // Pieces: each new value of the property is the next piece; an empty one ends.
    XDeleteProperty(d, owner_, a.kxSelection);
    XFlush(d);
    out.clear();
    for (;;) {
      auto ready = [&] {
        Atom t = None;
        int f = 0;
        unsigned long items = 0, rest = 0;
        unsigned char* p = nullptr;
        XGetWindowProperty(d, owner_, a.kxSelection, 0, 0, False, AnyPropertyType, &t, &f, &items, &rest, &p);
        if (p) XFree(p);
        return t != None;
      };
      if (!conn_.WaitFor(ready, 1000)) return false;
      auto piece = conn_.Bytes(owner_, a.kxSelection, AnyPropertyType);
      XDeleteProperty(d, owner_, a.kxSelection);
      XFlush(d);
      if (!piece || piece->empty()) return true;
      out += *piece;
    }
  }
  auto bytes = conn_.Bytes(owner_, a.kxSelection, AnyPropertyType);
  XDeleteProperty(d, owner_, a.kxSelection);
  if (!bytes) return false;
  out = *bytes;
  return true;
}

bool X11Clipboard::GetText(std::string& cp932) {
  const Atoms& a = conn_.atoms();
  conn_.DispatchPending();
  if (owned_) {
    if (!bmp_.empty()) return false;  // a picture is no text
    cp932 = text::ToCp932(utf8_);
    return true;
  }
  if (XGetSelectionOwner(conn_.dpy(), a.clipboard) == None) return false;
  std::string raw;
  if (Convert(a.utf8String, raw)) {
    cp932 = text::ToCp932(raw);
    return true;
  }
  if (Convert(XA_STRING, raw)) {
    cp932 = text::ToCp932(Latin1ToUtf8(raw));
    return true;
  }
  return false;
}

bool X11Clipboard::SetImage(const platform::BgrImage& picture) {
  if (picture.Empty()) return false;
  bmp_ = ToBmp(picture);
  utf8_.clear();
  XSetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard, owner_, CurrentTime);
  owned_ = XGetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard) == owner_;
  XFlush(conn_.dpy());
  if (!owned_) bmp_.clear();
  return owned_;
}

void X11Clipboard::SetText(const std::string& cp932) {
  bmp_.clear();
  utf8_ = text::ToUtf8(cp932);
  XSetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard, owner_, CurrentTime);
  owned_ = XGetSelectionOwner(conn_.dpy(), conn_.atoms().clipboard) == owner_;
  XFlush(conn_.dpy());
}

}  // namespace kx::x11
