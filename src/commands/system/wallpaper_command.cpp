/*
 * Sets or removes the desktop wallpaper from a step's path and placement fields. A path that is
 * empty or names no regular file clears the wallpaper with an empty path and Centre, returning
 * before the registry is touched. Otherwise the placement text chooses the platform placement and
 * two registry strings. Those strings are written in one update when a registry is present, and
 * the picture is set afterwards.
 */
#include "commands/system/wallpaper_command.h"

#include <exception>
#include <filesystem>

#include "document/commands.h"
#include "io/file_match.h"
#include "text/cp932.h"

namespace kx::system {

void WallpaperCommand::Attach(player::Player& player) {
  player.Bind(document::CommandId::Wallpaper, [this](player::StepContext& c) { RunWallpaperStep(c.step.param); });
}

void WallpaperCommand::RunWallpaperStep(const std::string& param) {
  if (!wallpaper_) return;
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  const std::string path = f.empty() ? std::string() : io::StepPathText(f[0]);
  std::error_code ec;
  std::string error;
  // The error_code overload keeps a failing check from throwing; any failure counts as no file.
  if (path.empty() || !std::filesystem::is_regular_file(text::ToUtf8(path), ec)) {
    if (!wallpaper_->Set("", platform::WallpaperPlacement::Centre, error))
      player_.WriteLog(KS("機能'") + document::Tag(document::CommandId::Wallpaper) + KS("'は実行できませんでした(") +
                       text::ToCp932(error) + ")");
    return;
  }
  const std::string placement = f.size() > 1 ? f[1] : std::string();
  platform::WallpaperPlacement where = platform::WallpaperPlacement::Centre;
  // Centre leaves both strings "0", tiling sets TileWallpaper to "1", and stretching sets
  // WallpaperStyle to "2" with TileWallpaper still "0".
  const char* tile = "0";
  const char* style = "0";
  if (placement == KS("並べて表示")) {
    where = platform::WallpaperPlacement::Tile;
    tile = "1";
  } else if (placement == KS("拡大して表示")) {
    where = platform::WallpaperPlacement::Stretch;
    style = "2";
  }
  if (registry_) {
    // Both values at once; a store that cannot be written leaves the
    // wallpaper to change all the same.
    try {
      registry_->BeginUpdate();
      registry_->CreateKey(platform::RegRoot::CurrentUser, kDesktopKey);
      registry_->WriteValue(platform::RegRoot::CurrentUser, kDesktopKey, "TileWallpaper",
                            platform::RegValue::String(tile));
      registry_->WriteValue(platform::RegRoot::CurrentUser, kDesktopKey, "WallpaperStyle",
                            platform::RegValue::String(style));
      registry_->EndUpdate();
    } catch (const std::exception&) {
    }
  }
  // Runs whether or not the registry writes succeeded, and logs failure like the clearing branch.
  if (!wallpaper_->Set(path, where, error))
    player_.WriteLog(KS("機能'") + document::Tag(document::CommandId::Wallpaper) + KS("'は実行できませんでした(") +
                     text::ToCp932(error) + ")");
}

}  // namespace kx::system
