#include "platform/sim/sim_screen.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "platform/picture_reader.h"
#include "platform/sim/sim_clock.h"

namespace kx::sim {

using platform::BgrImage;

bool ReadPicture(const std::filesystem::path& file, BgrImage& out) {
  cv::Mat m = platform::ReadPictureFile(file, cv::IMREAD_COLOR);
  if (m.empty() || m.type() != CV_8UC3) return false;
  out.Resize(m.cols, m.rows);
  for (int y = 0; y < m.rows; ++y) std::memcpy(out.Row(y), m.ptr(y), static_cast<size_t>(m.cols) * 3);
  return true;
}

namespace {

// Copies `src` into `dst` with its top-left corner at (x, y), clipped; the
// corner may lie anywhere in 64 bits (a rectangle at the ends of the int
// range).
void Blit(const BgrImage& src, BgrImage& dst, long long x, long long y) {
  const long long x0 = std::max(0LL, x), y0 = std::max(0LL, y);
  const long long x1 = std::min<long long>(dst.width, x + src.width);
  const long long y1 = std::min<long long>(dst.height, y + src.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (long long row = y0; row < y1; ++row)
    std::memcpy(dst.Row(static_cast<int>(row)) + static_cast<size_t>(x0) * 3,
                src.Row(static_cast<int>(row - y)) + static_cast<size_t>(x0 - x) * 3, static_cast<size_t>(x1 - x0) * 3);
}

}  // namespace

SimScreen::SimScreen(int width, int height, const std::filesystem::path& image, SimWindows* windows,
                     std::filesystem::path baseDir)
    : width_(width), height_(height), windows_(windows), baseDir_(std::move(baseDir)) {
  base_.Resize(width_, height_);
  if (!image.empty()) SetImageFile(image);
}

std::filesystem::path SimScreen::Resolve(const std::filesystem::path& p) const {
  return p.is_relative() && !baseDir_.empty() ? baseDir_ / p : p;
}

void SimScreen::SetImageFile(const std::filesystem::path& file) {
  BgrImage pic;
  if (!ReadPicture(Resolve(file), pic))
    throw std::runtime_error("cannot read the screen picture " + Resolve(file).string());
  SetImage(pic);
}

void SimScreen::SetImage(const BgrImage& picture) {
  base_.Resize(width_, height_);
  Blit(picture, base_, 0, 0);
  ++generation_;
}

void SimScreen::Schedule(const std::vector<SimEvent>& events, SimClock& clock) {
  for (const SimEvent& e : events) {
    if (e.kind != SimEvent::Screen) continue;
    auto pic = std::make_shared<BgrImage>();
    if (!ReadPicture(Resolve(e.path), *pic))
      throw std::runtime_error("cannot read the screen picture " + Resolve(e.path).string());
    clock.At(e.at, [this, pic] { SetImage(*pic); });
  }
}

const BgrImage* SimScreen::WindowPicture(const std::string& file) {
  auto it = windowPictures_.find(file);
  if (it == windowPictures_.end()) {
    BgrImage pic;
    if (!ReadPicture(Resolve(file), pic)) pic = BgrImage{};
    it = windowPictures_.emplace(file, std::move(pic)).first;
  }
  return it->second.Empty() ? nullptr : &it->second;
}

uint64_t SimScreen::ContentVersion() {
  // What the screen shows depends on the screen picture and on the shown
  // windows that have pictures; the version counts changes of these.
  std::vector<int64_t> sig{static_cast<int64_t>(generation_)};
  if (windows_) {
    for (platform::WindowHandle w : windows_->TopLevelWindows()) {
      if (windows_->ImageOf(w).empty() || !windows_->IsVisible(w) || windows_->IsMinimized(w)) continue;
      const platform::WindowRect r = windows_->Rect(w);
      sig.insert(sig.end(), {static_cast<int64_t>(w), r.left, r.top, r.width, r.height});
    }
  }
  if (sig != signature_) {
    signature_ = std::move(sig);
    ++version_;
  }
  return version_;
}

const BgrImage& SimScreen::Frame() {
  const uint64_t v = ContentVersion();
  if (v == frameVersion_ && !frame_.Empty()) return frame_;
  frame_ = base_;
  if (windows_) {
    std::vector<platform::WindowHandle> z = windows_->TopLevelWindows();
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
      const std::string file = windows_->ImageOf(*it);
      if (file.empty() || !windows_->IsVisible(*it) || windows_->IsMinimized(*it)) continue;
      if (const BgrImage* pic = WindowPicture(file)) {
        const platform::WindowRect r = windows_->Rect(*it);
        BgrImage sized;
        sized.Resize(r.width, r.height);
        Blit(*pic, sized, 0, 0);
        Blit(sized, frame_, r.left, r.top);
      }
    }
  }
  frameVersion_ = v;
  return frame_;
}

bool SimScreen::CaptureRect(int x, int y, int width, int height, BgrImage& out) {
  if (width <= 0 || height <= 0) {
    out = BgrImage{};
    return false;
  }
  out.Resize(width, height);
  Blit(Frame(), out, -static_cast<long long>(x), -static_cast<long long>(y));
  return true;
}

bool SimScreen::CaptureWindow(platform::WindowHandle w, BgrImage& out) {
  if (!windows_ || !windows_->Exists(w)) {
    out = BgrImage{};
    return false;
  }
  const platform::WindowRect r = windows_->Rect(w);
  const std::string file = windows_->ImageOf(w);
  if (const BgrImage* pic = file.empty() ? nullptr : WindowPicture(file)) {
    if (r.width <= 0 || r.height <= 0) {
      out = BgrImage{};
      return false;
    }
    out.Resize(r.width, r.height);
    Blit(*pic, out, 0, 0);
    return true;
  }
  return CaptureRect(r.left, r.top, r.width, r.height, out);
}

long SimScreen::Pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  const uint8_t* p = Frame().Row(y) + static_cast<size_t>(x) * 3;
  return static_cast<long>(p[0]) << 16 | static_cast<long>(p[1]) << 8 | p[2];
}

bool SimScreen::Cursor(platform::CursorImage& out) {
  // A black arrow with a white edge.
  out.width = out.height = 8;
  out.hotX = out.hotY = 0;
  out.bgra.assign(8 * 8 * 4, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x <= y; ++x) {
      uint8_t* p = &out.bgra[static_cast<size_t>(y * 8 + x) * 4];
      const uint8_t v = (x == 0 || x == y || y == 7) ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return true;
}

}  // namespace kx::sim
