// The simulated screen: the picture of the scenario's "screen", with the
// pictures of shown windows drawn over it bottom to top.
//
// Scenario keys (all optional; pictures are PNG or any format OpenCV reads,
// relative paths taken from the scenario file's folder):
//   "screen": {"width": 1920, "height": 1080, "image": "screen.png"}
//       the picture is placed at (0, 0); the rest of the screen is black.
//   "windows": [ {..., "image": "window.png"} ]
//       the window's own picture, drawn at its rectangle while it is shown
//       and not minimised, and what a window capture returns.
//   "events": [ {"at": ms, "screen": "other.png"} ]
//       replaces the screen picture at virtual time `at`.
// A window without a picture shows nothing of its own: a capture of it is
// the part of the screen its rectangle covers.
//
// The pointer is a fixed 8 x 8 arrow with its hot spot at the top-left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/sim/sim_windows.h"

namespace kx::sim {

class SimClock;

class SimScreen : public platform::Screen {
 public:
  // `windows` may be null (no window pictures). Throws std::runtime_error
  // when `image` is given and cannot be read.
  SimScreen(int width, int height, const std::filesystem::path& image, SimWindows* windows,
            std::filesystem::path baseDir = {});

  int Width() override { return width_; }
  int Height() override { return height_; }
  bool CaptureRect(int x, int y, int width, int height, platform::BgrImage& out) override;
  bool CaptureWindow(platform::WindowHandle w, platform::BgrImage& out) override;
  long Pixel(int x, int y) override;
  bool Cursor(platform::CursorImage& out) override;
  uint64_t ContentVersion() override;

  // Replaces the screen picture (placed at 0, 0). Throws std::runtime_error
  // when the file cannot be read.
  void SetImageFile(const std::filesystem::path& file);
  void SetImage(const platform::BgrImage& picture);
  // Schedules the scenario's "screen" events. Their pictures are read now,
  // so a missing file is reported before playback (std::runtime_error).
  void Schedule(const std::vector<SimEvent>& events, SimClock& clock);

 private:
  std::filesystem::path Resolve(const std::filesystem::path& p) const;
  const platform::BgrImage* WindowPicture(const std::string& file);
  // The screen as shown now.
  const platform::BgrImage& Frame();

  int width_, height_;
  SimWindows* windows_;
  std::filesystem::path baseDir_;
  platform::BgrImage base_;  // the screen picture, screen-sized
  uint64_t generation_ = 1;
  platform::BgrImage frame_;
  uint64_t frameVersion_ = 0;
  std::vector<int64_t> signature_;
  uint64_t version_ = 0;
  std::map<std::string, platform::BgrImage> windowPictures_;  // "" entries: unreadable
};

// Reads a picture file as BGR; false when it cannot be read.
bool ReadPicture(const std::filesystem::path& file, platform::BgrImage& out);

}  // namespace kx::sim
