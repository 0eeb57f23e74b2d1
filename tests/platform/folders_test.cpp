#include "platform/linux/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// The user's files of the program folder stay beside a program the user may
// write to, and move to the base folder for an installed one.
TEST(UserProgramFolderTest, InstalledProgramsKeepUserFilesInTheBaseFolder) {
  const fs::path dir = fs::temp_directory_path() / ("kx_folders_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "build");
  const fs::path base = dir / "base";

  EXPECT_EQ(UserProgramFolder(dir / "build", base), dir / "build");
  EXPECT_FALSE(fs::exists(base / "Program"));
  EXPECT_EQ(UserProgramFolder("/usr/lib/kestrix", base), base / "Program");
  EXPECT_TRUE(fs::is_directory(base / "Program"));
  EXPECT_EQ(UserProgramFolder("/usr/lib/../lib/kestrix", base), base / "Program");
  // A folder nobody may write to (no such folder).
  EXPECT_EQ(UserProgramFolder(dir / "gone", base), base / "Program");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx::platform::linux_os
