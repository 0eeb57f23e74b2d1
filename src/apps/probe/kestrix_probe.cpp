// kestrix-probe: a small X11 program that reports what it receives.
//
//   kestrix-probe [--title T] [--class C] [--geometry WxH+X+Y] [--clipboard TEXT]
//                 [--picture X,Y,FILE.png] [--change-after MS,X,Y,W,H,RRGGBB]
//
// --picture paints the PNG with its top-left corner at X,Y of the window;
// --change-after fills the rectangle X,Y,W,H with the colour MS milliseconds
// after the window first showed.
//
// It opens one window with a text field and two buttons and writes one JSON
// line per event on stdout:
//   {"event":"ready","window":N,"x":..,"y":..,"width":..,"height":..,
//    "field":[x,y,w,h],"ok":[x,y,w,h],"cancel":[x,y,w,h]}  (client coordinates)
//   {"event":"char","text":"a"}            a typed character (UTF-8)
//   {"event":"key","keysym":N,"state":N}   a key that types nothing
//   {"event":"enter","text":"..."}         Return: the field's whole text
//   {"event":"click","button":N,"x":..,"y":..,"root_x":..,"root_y":..,"target":"ok","ms":T}
//   {"event":"changed","ms":T}             the --change-after fill is on the screen
//   {"event":"paste","text":"..."}         Ctrl+V: the clipboard's text, appended
//   {"event":"activate"} / {"event":"deactivate"}
//   {"event":"unmap"} / {"event":"map"}     minimised (or hidden) / shown again
//   {"event":"configure","x":..,"y":..,"width":..,"height":..}
//   {"event":"close"}                      the window was asked to close; then it exits
// T is CLOCK_MONOTONIC in milliseconds.
// It answers _NET_WM_PING, serves --clipboard TEXT (and Ctrl+C: the field)
// as the CLIPBOARD selection, and sets _NET_WM_PID.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <png.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void Emit(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Utf8(unsigned long cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The character a keysym types, 0 for none.
unsigned long CodePointOf(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return sym;
  if ((sym & 0xFF000000) == 0x01000000) return sym & 0x00FFFFFF;
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return '0' + (sym - XK_KP_0);
  if (sym == XK_KP_Space) return ' ';
  return 0;
}

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// An 8-bit channel placed into a TrueColor pixel by the visual's mask.
unsigned long Channel(unsigned long mask, unsigned c) {
  if (mask == 0) return 0;
  int shift = 0, bits = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  const unsigned long v = bits >= 8 ? static_cast<unsigned long>(c) << (bits - 8) : c >> (8 - bits);
  return (v << shift) & mask;
}

unsigned long PixelOf(const Visual* v, unsigned r, unsigned g, unsigned b) {
  return Channel(v->red_mask, r) | Channel(v->green_mask, g) | Channel(v->blue_mask, b);
}

// A PNG as RGB rows; false when it cannot be read.
bool LoadPng(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  return true;
}

struct Rect {
  int x, y, w, h;
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  std::string Json() const {
    return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + "]";
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string title = "Kestrix Probe", cls = "KestrixProbe", clip;
  int width = 400, height = 200, x = 100, y = 100;
  bool haveClip = false;
  std::string picturePath;
  int picX = 0, picY = 0;
  int changeMs = -1, chX = 0, chY = 0, chW = 0, chH = 0;
  unsigned chColour = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kestrix-probe: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--title") {
      title = next();
    } else if (a == "--class") {
      cls = next();
    } else if (a == "--geometry") {
      std::string g = next();
      if (std::sscanf(g.c_str(), "%dx%d+%d+%d", &width, &height, &x, &y) != 4) {
        std::fprintf(stderr, "kestrix-probe: --geometry takes WxH+X+Y\n");
        return 2;
      }
    } else if (a == "--clipboard") {
      clip = next();
      haveClip = true;
    } else if (a == "--picture") {
      std::string v = next();
      int used = 0;
      if (std::sscanf(v.c_str(), "%d,%d,%n", &picX, &picY, &used) != 2 || used == 0 ||
          static_cast<size_t>(used) >= v.size()) {
        std::fprintf(stderr, "kestrix-probe: --picture takes X,Y,FILE\n");
        return 2;
      }
      picturePath = v.substr(static_cast<size_t>(used));
    } else if (a == "--change-after") {
      std::string v = next();
      if (std::sscanf(v.c_str(), "%d,%d,%d,%d,%d,%x", &changeMs, &chX, &chY, &chW, &chH, &chColour) != 6 ||
          changeMs < 0 || chW <= 0 || chH <= 0) {
        std::fprintf(stderr, "kestrix-probe: --change-after takes MS,X,Y,W,H,RRGGBB\n");
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: kestrix-probe [--title T] [--class C] [--geometry WxH+X+Y] [--clipboard TEXT]"
                   " [--picture X,Y,FILE.png] [--change-after MS,X,Y,W,H,RRGGBB]\n");
      return 2;
    }
  }

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "kestrix-probe: cannot open the X display (is DISPLAY set?)\n");
    return 2;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  auto atom = [d](const char* n) { return XInternAtom(d, n, False); };
  const Atom wmProtocols = atom("WM_PROTOCOLS"), wmDelete = atom("WM_DELETE_WINDOW"), netPing = atom("_NET_WM_PING");
  const Atom clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING"), targets = atom("TARGETS");
  const Atom pasteProp = atom("KESTRIX_PROBE_PASTE");

  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(d, screen);
  attrs.event_mask =
      KeyPressMask | ButtonPressMask | ButtonReleaseMask | ExposureMask | FocusChangeMask | StructureNotifyMask;
  const Window w = XCreateWindow(d, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XSizeHints size{};
  size.flags = USPosition | USSize;
  size.x = x;
  size.y = y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(d, w, &size);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(d, w, &hints);
  std::string resName = "kestrix-probe";
  XClassHint classHint{resName.data(), cls.data()};
  XSetClassHint(d, w, &classHint);
  XChangeProperty(d, w, atom("_NET_WM_NAME"), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XStoreName(d, w, title.c_str());  // WM_NAME (Latin-1 readers)
  Atom protocols[] = {wmDelete, netPing};
  XSetWMProtocols(d, w, protocols, 2);
  long pid = getpid();
  XChangeProperty(d, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid),
                  1);
  XMapWindow(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, BlackPixel(d, screen));

  // The picture as an image of the window's visual, painted on every expose.
  Visual* visual = DefaultVisual(d, screen);
  XImage* picture = nullptr;
  if (!picturePath.empty()) {
    int pw = 0, ph = 0;
    std::vector<unsigned char> rgb;
    if (!LoadPng(picturePath, pw, ph, rgb)) {
      std::fprintf(stderr, "kestrix-probe: cannot read the picture %s\n", picturePath.c_str());
      return 2;
    }
    picture = XCreateImage(d, visual, static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(pw), static_cast<unsigned>(ph), 32, 0);
    picture->data = static_cast<char*>(std::malloc(static_cast<size_t>(picture->bytes_per_line) * ph));
    for (int py = 0; py < ph; ++py)
      for (int px = 0; px < pw; ++px) {
        const unsigned char* c = &rgb[(static_cast<size_t>(py) * pw + px) * 3];
        XPutPixel(picture, px, py, PixelOf(visual, c[0], c[1], c[2]));
      }
  }
  GC fillGc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, fillGc, PixelOf(visual, (chColour >> 16) & 0xFF, (chColour >> 8) & 0xFF, chColour & 0xFF));
  long long changeDue = -1;  // set once the window shows
  bool changed = false;

  const Rect field{10, 10, width - 20, 30};
  const Rect ok{10, 60, 100, 40};
  const Rect cancel{130, 60, 100, 40};
  std::string text;
  if (haveClip) XSetSelectionOwner(d, clipboard, w, CurrentTime);
  bool ready = false;

  // Text is drawn through fontconfig and Xft, so Japanese shows as it
  // arrived (X core fonts have no Japanese glyphs).
  XftFont* font = XftFontOpenName(d, DefaultScreen(d), "IPAGothic:pixelsize=16");
  XftDraw* xft = XftDrawCreate(d, w, DefaultVisual(d, DefaultScreen(d)), DefaultColormap(d, DefaultScreen(d)));
  XftColor ink;
  XftColorAllocName(d, DefaultVisual(d, DefaultScreen(d)), DefaultColormap(d, DefaultScreen(d)), "black", &ink);
  auto drawText = [&](int tx, int ty, const std::string& s8) {
    if (font && xft)
      XftDrawStringUtf8(xft, &ink, font, tx, ty, reinterpret_cast<const FcChar8*>(s8.data()),
                        static_cast<int>(s8.size()));
    else
      XDrawString(d, w, gc, tx, ty, s8.c_str(), static_cast<int>(s8.size()));
  };

  auto draw = [&] {
    XClearWindow(d, w);
    XDrawRectangle(d, w, gc, field.x, field.y, static_cast<unsigned>(field.w), static_cast<unsigned>(field.h));
    // The end of a long text stays in view.
    std::string shown = text;
    if (font) {
      XGlyphInfo extent;
      auto fits = [&](size_t from) {
        XftTextExtentsUtf8(d, font, reinterpret_cast<const FcChar8*>(text.data() + from),
                           static_cast<int>(text.size() - from), &extent);
        return static_cast<int>(extent.xOff) <= field.w - 10;
      };
      // The longest tail that fits, found by halving over the character starts.
      std::vector<size_t> starts;
      for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
      size_t lo = 0, hi = starts.size();  // starts[hi] (the end) always fits
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (fits(starts[mid]))
          hi = mid;
        else
          lo = mid + 1;
      }
      shown = lo < starts.size() ? text.substr(starts[lo]) : std::string();
    }
    drawText(field.x + 5, field.y + 21, shown);
    XDrawRectangle(d, w, gc, ok.x, ok.y, static_cast<unsigned>(ok.w), static_cast<unsigned>(ok.h));
    drawText(ok.x + 38, ok.y + 26, "OK");
    XDrawRectangle(d, w, gc, cancel.x, cancel.y, static_cast<unsigned>(cancel.w), static_cast<unsigned>(cancel.h));
    drawText(cancel.x + 26, cancel.y + 26, "Cancel");
    if (picture)
      XPutImage(d, w, gc, picture, 0, 0, picX, picY, static_cast<unsigned>(picture->width),
                static_cast<unsigned>(picture->height));
    if (changed) XFillRectangle(d, w, fillGc, chX, chY, static_cast<unsigned>(chW), static_cast<unsigned>(chH));
  };
  auto place = [&](const char* ev, int px, int py, int pw, int ph) {
    Emit(std::string("{\"event\":\"") + ev + "\",\"window\":" + std::to_string(w) + ",\"x\":" + std::to_string(px) +
         ",\"y\":" + std::to_string(py) + ",\"width\":" + std::to_string(pw) + ",\"height\":" + std::to_string(ph) +
         (std::strcmp(ev, "ready") == 0
              ? ",\"field\":" + field.Json() + ",\"ok\":" + ok.Json() + ",\"cancel\":" + cancel.Json()
              : std::string()) +
         "}");
  };
  auto rootPlace = [&](int& rx, int& ry) {
    Window child = 0;
    XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child);
  };

  // Typing redraws the field once the events that came in one go are read,
  // as toolkits do.
  bool dirty = false;
  for (;;) {
    if (dirty && XPending(d) == 0) {
      dirty = false;
      draw();
      XFlush(d);
    }
    // A window manager that is still starting may drop the map request:
    // ask again until the window shows. Once shown, a pending colour change
    // is due at its time.
    if (XPending(d) == 0 && (!ready || changeDue >= 0)) {
      const long long wait = !ready ? 300 : std::max(0LL, changeDue - NowMs());
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      if (wait == 0 || poll(&p, 1, static_cast<int>(wait)) == 0) {
        if (!ready) {
          XMapWindow(d, w);
          XFlush(d);
        } else if (NowMs() >= changeDue) {
          changeDue = -1;
          changed = true;
          XFillRectangle(d, w, fillGc, chX, chY, static_cast<unsigned>(chW), static_cast<unsigned>(chH));
          XSync(d, False);
          Emit("{\"event\":\"changed\",\"ms\":" + std::to_string(NowMs()) + "}");
        }
        continue;
      }
    }
    XEvent ev;
    XNextEvent(d, &ev);
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0) draw();
        if (!ready) {
          ready = true;
          int rx = 0, ry = 0;
          rootPlace(rx, ry);
          XWindowAttributes wa{};
          XGetWindowAttributes(d, w, &wa);
          place("ready", rx, ry, wa.width, wa.height);
          if (changeMs >= 0) changeDue = NowMs() + changeMs;
        }
        break;
      case ConfigureNotify:
        if (ready && ev.xconfigure.window == w) {
          int rx = 0, ry = 0;
          rootPlace(rx, ry);
          place("configure", rx, ry, ev.xconfigure.width, ev.xconfigure.height);
        }
        break;
      case MapNotify:
        if (ready && ev.xmap.window == w) Emit("{\"event\":\"map\"}");
        break;
      case UnmapNotify:
        if (ev.xunmap.window == w) Emit("{\"event\":\"unmap\"}");
        break;
      case FocusIn:
        if (ev.xfocus.mode == NotifyNormal || ev.xfocus.mode == NotifyWhileGrabbed) Emit("{\"event\":\"activate\"}");
        break;
      case FocusOut:
        if (ev.xfocus.mode == NotifyNormal || ev.xfocus.mode == NotifyWhileGrabbed) Emit("{\"event\":\"deactivate\"}");
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&ev.xmapping);
        break;
      case KeyPress: {
        char buf[32];
        KeySym sym = NoSymbol;
        XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
        const bool ctrl = (ev.xkey.state & ControlMask) != 0;
        if (ctrl && (sym == XK_v || sym == XK_V)) {
          XConvertSelection(d, clipboard, utf8, pasteProp, w, ev.xkey.time);
        } else if (ctrl && (sym == XK_c || sym == XK_C)) {
          clip = text;
          XSetSelectionOwner(d, clipboard, w, ev.xkey.time);
          Emit("{\"event\":\"copy\",\"text\":" + Json(text) + "}");
        } else if (sym == XK_Return || sym == XK_KP_Enter) {
          Emit("{\"event\":\"enter\",\"text\":" + Json(text) + "}");
        } else if (sym == XK_BackSpace) {
          while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
          if (!text.empty()) text.pop_back();
          Emit("{\"event\":\"backspace\"}");
          dirty = true;
        } else if (unsigned long cp = ctrl ? 0 : CodePointOf(sym)) {
          text += Utf8(cp);
          Emit("{\"event\":\"char\",\"text\":" + Json(Utf8(cp)) + "}");
          dirty = true;
        } else {
          Emit("{\"event\":\"key\",\"keysym\":" + std::to_string(sym) + ",\"state\":" + std::to_string(ev.xkey.state) +
               "}");
        }
        break;
      }
      case ButtonPress: {
        const int bx = ev.xbutton.x, by = ev.xbutton.y;
        const char* target = ok.Holds(bx, by)       ? "ok"
                             : cancel.Holds(bx, by) ? "cancel"
                             : field.Holds(bx, by)  ? "field"
                                                    : "none";
        Emit("{\"event\":\"click\",\"button\":" + std::to_string(ev.xbutton.button) + ",\"x\":" + std::to_string(bx) +
             ",\"y\":" + std::to_string(by) + ",\"root_x\":" + std::to_string(ev.xbutton.x_root) +
             ",\"root_y\":" + std::to_string(ev.xbutton.y_root) + ",\"target\":\"" + target +
             "\",\"ms\":" + std::to_string(NowMs()) + "}");
        break;
      }
      case SelectionNotify:
        if (ev.xselection.property != None) {
          Atom type = None;
          int format = 0;
          unsigned long n = 0, after = 0;
          unsigned char* data = nullptr;
          XGetWindowProperty(d, w, pasteProp, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after, &data);
          std::string pasted = data ? std::string(reinterpret_cast<char*>(data), n) : std::string();
          if (data) XFree(data);
          text += pasted;
          Emit("{\"event\":\"paste\",\"text\":" + Json(pasted) + "}");
          dirty = true;
        } else {
          Emit("{\"event\":\"paste\",\"text\":null}");
        }
        break;
      case SelectionRequest: {
        const XSelectionRequestEvent& req = ev.xselectionrequest;
        Atom prop = req.property == None ? req.target : req.property;
        bool served = true;
        if (req.target == targets) {
          Atom list[] = {targets, utf8};
          XChangeProperty(d, req.requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list),
                          2);
        } else if (req.target == utf8 || req.target == XA_STRING) {
          XChangeProperty(d, req.requestor, prop, req.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(clip.data()), static_cast<int>(clip.size()));
        } else {
          served = false;
        }
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = req.requestor;
        reply.xselection.selection = req.selection;
        reply.xselection.target = req.target;
        reply.xselection.property = served ? prop : None;
        reply.xselection.time = req.time;
        XSendEvent(d, req.requestor, False, NoEventMask, &reply);
        break;
      }
      case ClientMessage:
        if (ev.xclient.message_type == wmProtocols) {
          const Atom what = static_cast<Atom>(ev.xclient.data.l[0]);
          if (what == netPing) {
            ev.xclient.window = root;
            XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
          } else if (what == wmDelete) {
            Emit("{\"event\":\"close\"}");
            if (picture) XDestroyImage(picture);
            if (xft) XftDrawDestroy(xft);
            if (font) XftFontClose(d, font);
            XftColorFree(d, DefaultVisual(d, DefaultScreen(d)), DefaultColormap(d, DefaultScreen(d)), &ink);
            XFreeGC(d, fillGc);
            XFreeGC(d, gc);
            XCloseDisplay(d);
            return 0;
          }
        }
        break;
      default:
        break;
    }
  }
}
