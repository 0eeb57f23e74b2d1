// A simulated screen, windows and player with the picture and colour steps
// on them, and helpers to make test pictures.
#pragma once

#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "platform/sim/sim_screen.h"
#include "platform/sim/sim_windows.h"
#include "player/flow.h"
#include "player/sim_rig.h"
#include "player/variables.h"
#include "vision/vision_commands.h"

namespace kx::testing {

// Noise that no small area repeats.
inline cv::Mat Noise(int w, int h, uint64_t seed) {
  cv::Mat m(h, w, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

inline platform::BgrImage ToBgr(const cv::Mat& m) {
  platform::BgrImage b;
  b.Resize(m.cols, m.rows);
  for (int y = 0; y < m.rows; ++y) std::memcpy(b.Row(y), m.ptr(y), static_cast<size_t>(m.cols) * 3);
  return b;
}

inline cv::Mat ToMat(const platform::BgrImage& b) {
  return cv::Mat(b.height, b.width, CV_8UC3, const_cast<uint8_t*>(b.bgr.data())).clone();
}

// Records mouse actions instead of making them.
struct MouseRecorder : player::InputActions {
  struct Action {
    std::string tag;
    int x, y;
  };
  std::vector<Action> actions;
  void TypeKeyString(const std::string&, int) override {}
  void SendEnterMessage() override {}
  void PerformMouseAction(const std::string& tag, int& x, int& y) override { actions.push_back({tag, x, y}); }
};

// Records jumps instead of making them.
struct JumpRecorder : player::Flow {
  using player::Flow::Flow;
  std::vector<std::string> jumps;
  void Jump(const std::string& param) override { jumps.push_back(param); }
};

struct VisionRig : SimRig {
  sim::SimWindows windows;
  sim::SimScreen screen;
  player::Variables vars;
  JumpRecorder flow;
  MouseRecorder mouse;
  std::unique_ptr<vision::VisionCommands> vision;

  explicit VisionRig(const std::vector<sim::SimWindowSpec>& wins = {}, int w = 400, int h = 300)
      : windows(wins, trace), screen(w, h, {}, &windows, dir.path), vars(&desktop), flow(*player, nullptr) {
    vision = std::make_unique<vision::VisionCommands>(*player, vars, &flow, &mouse,
                                                      vision::VisionPlatform{&screen, &windows, &desktop, &desktop});
    vision->SetCaptureFile(dir.path / "zq_ss_all.bmp");
  }
  // Writes a picture into the rig's folder; returns its path (CP932 text).
  std::string Save(const std::string& name, const cv::Mat& m) {
    const auto p = dir.path / name;
    cv::imwrite(p.string(), m);
    return text::ToCp932(p.string());
  }
};

}  // namespace kx::testing
