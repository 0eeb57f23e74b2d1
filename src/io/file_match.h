// Paths written in steps and the file tests shared by the file steps and the
// file conditions. Paths are CP932 as written in steps; "\" is read as "/".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::io {

// The native (UTF-8) form of a step's path.
std::filesystem::path NativeStepPath(std::string_view cp932);
// The same path as CP932 text, "\" read as "/" (a second byte 0x5C of a
// double-byte character stays), for the platform calls that take CP932.
std::string StepPathText(std::string_view cp932);

// True when the last part of `native` holds the wildcards "*" or "?".
bool HasWildcards(const std::filesystem::path& native);

// The entries of a folder (names only, without "." and ".."), in name order
// ignoring the case of ASCII letters. Empty when the folder cannot be read.
std::vector<std::string> SortedEntryNames(const std::filesystem::path& folder);

// Every directory entry that `native` names: the path itself when it exists
// and its last part has no wildcards, else the entries of its folder whose
// names match the last part ("*" any run, "?" one character), in the order
// of SortedEntryNames.
std::vector<std::filesystem::path> MatchingEntries(const std::filesystem::path& native);

// A name may hold the wildcards "*" and "?" in its last part: the file
// exists when the first matching directory entry is not a folder.
bool FileExistsWild(const std::string& cp932Path);
// True when the path names an existing folder (no wildcards).
bool FolderExists(const std::string& cp932Path);
// Size of the first matching file; nullopt when there is none.
std::optional<uintmax_t> FileSizeWild(const std::string& cp932Path);
// Last-write time in local time packed as a DOS date and time (two-second
// resolution); -1 when the file does not exist.
int64_t FileStamp(const std::string& cp932Path);

}  // namespace kx::io
