// kestrix-sound.so: the one place that links GStreamer and PulseAudio.
// LinuxAudio loads it on first use (linux_audio.cpp).

#include "platform/linux/sound_plugin.h"

#include <gst/gst.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <type_traits>

namespace kx::platform::linux_os {
namespace {

// Both connecting and every waited operation share this one budget, counted from when the
// PulseCall is built, so several operations together still take at most about three seconds.
constexpr int kPulseTimeoutMs = 3000;

// One synchronous conversation with the PulseAudio server: a connection,
// operations waited for with a deadline, and the disconnection.
class PulseCall {
 public:
  // If pa_context_new fails, ctx_ stays null; Connect then fails at once and Why reports "out of
  // memory". The deadline starts here, so time spent before Connect counts against it.
  PulseCall() : loop_(pa_mainloop_new()) {
    ctx_ = pa_context_new(pa_mainloop_get_api(loop_), "Kestrix");
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPulseTimeoutMs);
  }
  ~PulseCall() {
    if (ctx_) {
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    pa_mainloop_free(loop_);
  }
  PulseCall(const PulseCall&) = delete;
  PulseCall& operator=(const PulseCall&) = delete;

  bool Connect(std::string& error) {
    // NOAUTOSPAWN means no server is started when none is running, so the call just fails.
    if (!ctx_ || pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error = "no PulseAudio server: " + Why();
      return false;
    }
    pa_context_state_t s = PA_CONTEXT_UNCONNECTED;
    // This settles when the context is ready or has reached a failed or terminated state. It stays
    // unsettled when the deadline passes or the main loop breaks.
    const bool settled = RunUntil([&] {
      s = pa_context_get_state(ctx_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (settled && s == PA_CONTEXT_READY) return true;
    error = "no PulseAudio server: " + (settled ? Why() : std::string("no answer in time"));
    return false;
  }
  // Waits for an operation (which it releases); false when it did not
  // finish in time.
  bool Wait(pa_operation* op, std::string& error, const char* what) {
    if (!op) {
      error = std::string(what) + ": " + Why();
      return false;
    }
    // An operation leaves RUNNING when it is done or cancelled. Either way the wait ends and the
    // caller's callback data has been filled or left at its defaults.
    const bool done = RunUntil([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    pa_operation_unref(op);
    if (!done) error = std::string(what) + ": no answer in time";
    return done;
  }
  pa_context* Context() { return ctx_; }
  std::string Why() const { return ctx_ ? pa_strerror(pa_context_errno(ctx_)) : "out of memory"; }

 private:
  // The predicate is checked before each round, so a condition that is already true costs no
  // polling. The time left bounds the poll, so a silent server cannot block past the deadline:
  // with 1200 µs left, prepare gets 1200 as its timeout. Any main-loop error returns false, just
  // like running out of time.
  bool RunUntil(const std::function<bool()>& done) {
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
          pa_mainloop_dispatch(loop_) < 0)
        return false;
    }
    return true;
  }
  pa_mainloop* loop_;
  pa_context* ctx_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
};

struct ServerFacts {
  std::string server, defaultSink;
};

struct SinkFacts {
  bool found = false;
  std::string name;
  uint8_t channels = 0;
};

bool InitGStreamer(std::string& error) {
  GError* e = nullptr;
  if (!gst_init_check(nullptr, nullptr, &e)) {
    error = std::string("GStreamer cannot start: ") + (e ? e->message : "unknown error");
    if (e) g_error_free(e);
    return false;
  }
  return true;
}

bool HasElement(const char* name) {
  GstElementFactory* f = gst_element_factory_find(name);
  if (!f) return false;
  gst_object_unref(f);
  return true;
}

}  // namespace

// This keeps the header's scale equal to the server's, so levels turned into volumes by
// PulseVolumeOfLevel mean the same to PulseAudio.
static_assert(kPulseVolumeNorm == PA_VOLUME_NORM);

class GstPulsePlayer : public SoundPlayer {
 public:
  GstPulsePlayer() = default;
  ~GstPulsePlayer() override {
    if (playbin_) {
      gst_element_set_state(playbin_, GST_STATE_NULL);
      gst_object_unref(playbin_);
    }
  }
  GstPulsePlayer(const GstPulsePlayer&) = delete;
  GstPulsePlayer& operator=(const GstPulsePlayer&) = delete;

  bool Probe(std::string& server, std::string& error) override;
  bool PlayFile(const std::string& utf8Path, std::string& error) override;
  bool SetMasterVolume(uint16_t level, std::string& error) override;
  LinuxAudio::Playback WaitForEnd(int timeoutMs, std::string& error) override;

 private:
  GstElement* playbin_ = nullptr;
};

// The checks run in order from cheapest to most telling: GStreamer starts, a playbin factory
// exists, the server answers, and the server has a default output. On success `server` reads like
// "name version, default output sinkname".
bool GstPulsePlayer::Probe(std::string& server, std::string& error) {
  if (!InitGStreamer(error)) return false;
  if (!HasElement("playbin")) {
    error = "GStreamer has no playbin (gstreamer1.0-plugins-base)";
    return false;
  }
  PulseCall pulse;
  if (!pulse.Connect(error)) return false;
  ServerFacts facts;
  pa_operation* op = pa_context_get_server_info(
      pulse.Context(),
      [](pa_context*, const pa_server_info* i, void* user) {
        auto* f = static_cast<ServerFacts*>(user);
        if (!i) return;
        f->server =
            std::string(i->server_name ? i->server_name : "?") + " " + (i->server_version ? i->server_version : "");
        f->defaultSink = i->default_sink_name ? i->default_sink_name : "";
      },
      &facts);
  if (!pulse.Wait(op, error, "PulseAudio server information")) return false;
  // A server that answers but names no default sink could play nothing, so this counts as a failed
  // probe.
  if (facts.defaultSink.empty()) {
    error = "the PulseAudio server (" + facts.server + ") has no output";
    return false;
  }
  server = facts.server + ", default output " + facts.defaultSink;
  return true;
}

bool GstPulsePlayer::PlayFile(const std::string& utf8Path, std::string& error) {
  const std::filesystem::path native = utf8Path;
  std::error_code ec;
  if (native.empty() || !std::filesystem::is_regular_file(native, ec)) {
    error = "no such file: " + native.string();
    return false;
  }
  // The playbin is built once and reused by later calls. The reference taken by ref_sink is the
  // one the destructor drops.
  if (!playbin_) {
    if (!InitGStreamer(error)) return false;
    playbin_ = gst_element_factory_make("playbin", "kestrix-sound");
    if (!playbin_) {
      error = "GStreamer has no playbin";
      return false;
    }
    gst_object_ref_sink(playbin_);
    // Sound only (GST_PLAY_FLAG_AUDIO), into the sound server the volume
    // belongs to.
    g_object_set(playbin_, "flags", 0x2, nullptr);
    // Without pulsesink, playbin keeps choosing its own audio output.
    if (GstElement* sink = gst_element_factory_make("pulsesink", nullptr))
      g_object_set(playbin_, "audio-sink", sink, nullptr);
  }
  // Going back to NULL stops any sound still playing and lets the new uri take effect.
  gst_element_set_state(playbin_, GST_STATE_NULL);
  GError* e = nullptr;
  // Relative paths are made absolute first, since a file URI needs a full path.
  gchar* uri = gst_filename_to_uri(std::filesystem::absolute(native, ec).c_str(), &e);
  if (!uri) {
    error = std::string("not a file name: ") + (e ? e->message : native.c_str());
    if (e) g_error_free(e);
    return false;
  }
  g_object_set(playbin_, "uri", uri, nullptr);
  g_free(uri);
  // WaitForEnd with a zero timeout only drains an error message already on the bus, so its text
  // can explain the failure. The generic message is used when there is none.
  if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    WaitForEnd(0, error);
    if (error.empty()) error = "GStreamer cannot play " + native.string();
    gst_element_set_state(playbin_, GST_STATE_NULL);
    return false;
  }
  return true;
}

// Only end-of-stream and error messages are taken. The first one decides the result, and that ends
// the loop. Playing comes back when nothing arrives before the deadline, and Idle when nothing was
// ever played. Example: with timeoutMs 500, the bus is waited on for up to 500 ms, and with 0 it
// is checked once without blocking.
LinuxAudio::Playback GstPulsePlayer::WaitForEnd(int timeoutMs, std::string& error) {
  if (!playbin_) return LinuxAudio::Playback::Idle;
  GstBus* bus = gst_element_get_bus(playbin_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  LinuxAudio::Playback result = LinuxAudio::Playback::Playing;
  while (result == LinuxAudio::Playback::Playing) {
    // The time left is in nanoseconds because GstClockTime counts nanoseconds.
    const auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now()).count();
    GstMessage* m = gst_bus_timed_pop_filtered(bus, left > 0 ? static_cast<GstClockTime>(left) : 0,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!m) break;
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
      result = LinuxAudio::Playback::Ended;
    } else {
      GError* e = nullptr;
      gst_message_parse_error(m, &e, nullptr);
      error = e ? e->message : "GStreamer error";
      if (e) g_error_free(e);
      result = LinuxAudio::Playback::Failed;
    }
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  return result;
}

// The volume is set in two steps. First "@DEFAULT_SINK@" is resolved to a concrete sink name and
// channel count. Then every channel of that sink gets the same volume.
bool GstPulsePlayer::SetMasterVolume(uint16_t level, std::string& error) {
  PulseCall pulse;
  if (!pulse.Connect(error)) return false;
  SinkFacts sink;
  pa_operation* op = pa_context_get_sink_info_by_name(
      pulse.Context(), "@DEFAULT_SINK@",
      [](pa_context*, const pa_sink_info* i, int eol, void* user) {
        auto* s = static_cast<SinkFacts*>(user);
        // The callback runs once for the sink and once more with eol set. Only the first call
        // carries data.
        if (eol || !i) return;
        s->found = true;
        s->name = i->name ? i->name : "";
        s->channels = i->channel_map.channels;
      },
      &sink);
  if (!pulse.Wait(op, error, "the default output")) return false;
  // A volume with zero channels could not be built for the sink, so that counts as having no
  // output.
  if (!sink.found || sink.channels == 0) {
    error = "PulseAudio has no default output";
    return false;
  }
  pa_cvolume volume;
  pa_cvolume_set(&volume, sink.channels, PulseVolumeOfLevel(level));
  struct Outcome {
    bool ok = false;
  } outcome;
  op = pa_context_set_sink_volume_by_name(
      pulse.Context(), sink.name.c_str(), &volume,
      [](pa_context*, int success, void* user) { static_cast<Outcome*>(user)->ok = success != 0; }, &outcome);
  if (!pulse.Wait(op, error, "setting the volume")) return false;
  // Why reads the context's last error, which the refused request set.
  if (!outcome.ok) error = "PulseAudio refused the volume of " + sink.name + ": " + pulse.Why();
  return outcome.ok;
}

}  // namespace kx::platform::linux_os

// This exported C entry point lets the loader find the factory by name. The caller owns the player
// it returns.
extern "C" __attribute__((visibility("default"))) kx::platform::linux_os::SoundPlayer* kx_new_sound_player() {
  return new kx::platform::linux_os::GstPulsePlayer();
}

// This keeps the entry point's signature identical to SoundPlayerEntry, the type the loader calls
// it through.
static_assert(std::is_same_v<decltype(&kx_new_sound_player), kx::platform::linux_os::SoundPlayerEntry>);
