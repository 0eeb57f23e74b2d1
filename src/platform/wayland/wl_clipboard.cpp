#include "platform/wayland/wl_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "text/cp932.h"

// Reading asks the selection's owner for the first text type it offers (in
// the order of kTextTypes) through a pipe, and reads it while the
// connection's events are dispatched, giving up when no byte has come for
// kReadStallMs. While we own the selection our own text is answered
// directly: the request would go to ourselves.
//
// Setting the text offers it in every text type; each request is answered
// from the connection's dispatch (while the loop runs or sleeps) by writing
// the whole text into the requestor's pipe, waiting at most kWriteStallMs
// for a reader that stops taking bytes. The text is served until another
// program takes the selection.

namespace kx::wayland {

namespace {

constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};
constexpr int kReadStallMs = 2000;
constexpr int kWriteStallMs = 2000;
// Another client is at the other end of each pipe: a read or a write ends
// within these bounds whatever it does (nothing else runs meanwhile, not
// even the stop hotkey). A read past them fails.
constexpr size_t kReadLimitBytes = size_t{64} << 20;
constexpr int kReadTotalMs = 5000;
constexpr int kWriteTotalMs = 5000;

// Writes all of `data` to a pipe that may be slow or closed: a closed pipe
// ends the write without SIGPIPE reaching the program.
void WriteAll(int fd, const std::string& data) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const bool wasPending = sigismember(&pendingBefore, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);

  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t sent = 0;
  int64_t lastProgress = Conn::MonotonicMs();
  const int64_t end = lastProgress + kWriteTotalMs;
  while (sent < data.size()) {
    const ssize_t n = write(fd, data.data() + sent, data.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      lastProgress = Conn::MonotonicMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;  // EPIPE: the reader went away
    const int64_t left = std::min(lastProgress + kWriteStallMs, end) - Conn::MonotonicMs();
    if (left <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }

  if (!wasPending) {
    // Take the SIGPIPE this write raised, if any, before unblocking.
    sigset_t pendingNow;
    sigpending(&pendingNow);
    if (sigismember(&pendingNow, SIGPIPE)) {
      const timespec zero{0, 0};
      sigtimedwait(&pipeSet, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

struct WaylandClipboard::Impl {
  explicit Impl(Conn& c) : conn(c) {}

  Conn& conn;
  zwlr_data_control_device_v1* device = nullptr;
  // Offers announced and the types each holds.
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;
  zwlr_data_control_offer_v1* selection = nullptr;
  // Our sources not yet cancelled, each with its text; the last one is the
  // selection while `owned`.
  struct Source {
    zwlr_data_control_source_v1* source = nullptr;
    std::string utf8;
    Impl* owner = nullptr;
  };
  std::vector<std::unique_ptr<Source>> sources;
  bool owned = false;

  void DropOffer(zwlr_data_control_offer_v1* offer) {
    if (!offer || offer == selection) return;
    offers.erase(offer);
    zwlr_data_control_offer_v1_destroy(offer);
  }

  static void OnOffer(void* data, zwlr_data_control_offer_v1* offer, const char* mime) {
    auto* self = static_cast<Impl*>(data);
    auto it = self->offers.find(offer);
    if (it != self->offers.end() && mime) it->second.emplace_back(mime);
  }
  static void OnDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    static const zwlr_data_control_offer_v1_listener kOfferListener = {OnOffer};
    auto* self = static_cast<Impl*>(data);
    self->offers[offer] = {};
    zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, self);
  }
  static void OnSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<Impl*>(data);
    zwlr_data_control_offer_v1* old = self->selection;
    self->selection = offer;
    if (old != offer) self->DropOffer(old);
  }
  static void OnPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    // The primary selection is not read: its offers are let go.
    static_cast<Impl*>(data)->DropOffer(offer);
  }
  static void OnFinished(void* data, zwlr_data_control_device_v1* device) {
    auto* self = static_cast<Impl*>(data);
    if (self->device != device) return;
    zwlr_data_control_device_v1_destroy(device);
    self->device = nullptr;
  }

  static void OnSend(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
    WriteAll(fd, static_cast<Source*>(data)->utf8);
    close(fd);
  }
  static void OnCancelled(void* data, zwlr_data_control_source_v1* source) {
    auto* s = static_cast<Source*>(data);
    Impl* self = s->owner;
    if (!self->sources.empty() && self->sources.back().get() == s) self->owned = false;
    zwlr_data_control_source_v1_destroy(source);
    std::erase_if(self->sources, [s](const std::unique_ptr<Source>& p) { return p.get() == s; });
  }

  // Reads the whole offer of `mime` into `out`; false (and `out` empty) on a
  // stall, past kReadLimitBytes or past kReadTotalMs.
  bool Receive(zwlr_data_control_offer_v1* offer, const char* mime, std::string& out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    zwlr_data_control_offer_v1_receive(offer, mime, fds[1]);
    close(fds[1]);
    conn.Flush();
    int64_t lastProgress = Conn::MonotonicMs();
    const int64_t end = lastProgress + kReadTotalMs;
    bool ok = false;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n > 0) {
        if (out.size() + static_cast<size_t>(n) > kReadLimitBytes) break;
        out.append(buf, static_cast<size_t>(n));
        if (Conn::MonotonicMs() >= end) break;
        lastProgress = Conn::MonotonicMs();
        continue;
      }
      if (n == 0) {
        ok = true;
        break;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) break;
      const int64_t left = std::min(lastProgress + kReadStallMs, end) - Conn::MonotonicMs();
      if (left <= 0 || conn.Broken()) break;
      // Wait for the pipe or the connection, whichever speaks first: the
      // owner may be waiting for our events in the meantime.
      pollfd p[2] = {{fds[0], POLLIN, 0}, {conn.Fd(), POLLIN, 0}};
      poll(p, 2, static_cast<int>(std::min<int64_t>(left, 100)));
      conn.DispatchPending();
    }
    close(fds[0]);
    if (!ok) out.clear();
    return ok;
  }
};

WaylandClipboard::WaylandClipboard(Conn& conn) : impl_(std::make_unique<Impl>(conn)) {
  if (!conn.dataControlManager() || !conn.seat() || conn.Broken()) return;
  static const zwlr_data_control_device_v1_listener kDeviceListener = {&Impl::OnDataOffer, &Impl::OnSelection,
                                                                       &Impl::OnFinished, &Impl::OnPrimarySelection};
  impl_->device = zwlr_data_control_manager_v1_get_data_device(conn.dataControlManager(), conn.seat());
  zwlr_data_control_device_v1_add_listener(impl_->device, &kDeviceListener, impl_.get());
  // The current selection.
  conn.Roundtrip();
}

WaylandClipboard::~WaylandClipboard() {
  for (auto& s : impl_->sources) zwlr_data_control_source_v1_destroy(s->source);
  for (auto& [offer, types] : impl_->offers) zwlr_data_control_offer_v1_destroy(offer);
  if (impl_->device) zwlr_data_control_device_v1_destroy(impl_->device);
  impl_->conn.Flush();
}

bool WaylandClipboard::GetText(std::string& cp932) {
  Impl& d = *impl_;
  if (!d.device) return false;
  // Selections set by others up to now.
  d.conn.Roundtrip();
  if (d.owned) {
    cp932 = text::ToCp932(d.sources.back()->utf8);
    return true;
  }
  if (!d.selection) return false;
  const auto it = d.offers.find(d.selection);
  if (it == d.offers.end()) return false;
  for (const char* mime : kTextTypes) {
    if (std::find(it->second.begin(), it->second.end(), mime) == it->second.end()) continue;
    std::string utf8;
    if (!d.Receive(d.selection, mime, utf8)) return false;
    cp932 = text::ToCp932(utf8);
    return true;
  }
  return false;
}

void WaylandClipboard::SetText(const std::string& cp932) {
  Impl& d = *impl_;
  if (!d.device) return;
  static const zwlr_data_control_source_v1_listener kSourceListener = {&Impl::OnSend, &Impl::OnCancelled};
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(d.conn.dataControlManager());
  for (const char* mime : kTextTypes) zwlr_data_control_source_v1_offer(source, mime);
  auto s = std::make_unique<Impl::Source>();
  s->source = source;
  s->utf8 = text::ToUtf8(cp932);
  s->owner = &d;
  zwlr_data_control_source_v1_add_listener(source, &kSourceListener, s.get());
  zwlr_data_control_device_v1_set_selection(d.device, source);
  // The compositor cancels the source before; requests already made of it
  // are still answered with its own text.
  d.sources.push_back(std::move(s));
  d.owned = true;
  // The selection is the new text for everyone once this returns.
  d.conn.Roundtrip();
}

}  // namespace kx::wayland
