// Playing a macro makes its folder the current one, and tests remove their
// folders: every test of this program starts in the folder the program
// started in.
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class KeepFolder : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ec;
    std::filesystem::current_path(start_, ec);
  }
  std::filesystem::path start_ = std::filesystem::current_path();
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new KeepFolder);
  return true;
}();

}  // namespace
