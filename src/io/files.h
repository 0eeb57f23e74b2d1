// Whole-file reading and writing. A file is replaced atomically: the new
// bytes go to a temporary file in the same folder, are flushed to the disk
// and renamed over the old file, so a crash or a full disk leaves the old
// file or the new one, never a mix. Where a new file in its place would
// change what the user set up, the existing file is written in place
// instead (see ReplaceFile).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kx::io {

enum class ReadResult { Missing, Read, Failed };

// The file's bytes. A file that exists but cannot be read whole (a folder,
// no permission, an input/output error) is Failed; a missing file (or a
// missing folder on its path) is Missing.
ReadResult ReadAll(const std::filesystem::path& file, std::string& out);

// Opens a regular file to read (a descriptor, or -1 with errno set). Never
// waits: a named pipe, a device or a folder (EISDIR) is refused instead of
// opened.
int OpenToRead(const std::filesystem::path& file);

// Writes all of `data` to `fd`, retrying after interruptions.
bool WriteAll(int fd, std::string_view data);

// Writes `data` over the file `path` names, in place, or creates it with
// `mode` (the umask applies). A symbolic link at `path` is refused, not
// followed, so a name in a shared folder cannot lead the write elsewhere;
// so is anything but a regular file. Not atomic: for files that are written
// again and again and may be left half written (a picture of the screen
// kept for looking at). False on any failure.
bool OverwriteFile(const std::filesystem::path& path, std::string_view data, mode_t mode = 0666);

enum class NewFileResult { Written, Exists, Failed };
// Creates `path` with `mode` (the umask applies) and writes `data` into it;
// Exists when anything has that name already (a dangling symbolic link
// too). A write that fails removes the part written.
NewFileResult WriteNewFile(const std::filesystem::path& path, std::string_view data, mode_t mode = 0666);

struct ReplaceOptions {
  // Permissions of a new file (the umask applies); an existing file keeps
  // its permissions and, where allowed, its owner.
  mode_t newFileMode = 0666;
  // Creates missing folders of the target.
  bool createFolders = false;
  // Called once the new bytes are safely on the disk, just before the
  // rename (the macro file makes its backup here); for a file written in
  // place, once it is open and before it is truncated.
  std::function<void()> beforeReplace;
  // Called when the new file could not be put in place by a rename after
  // `beforeReplace` ran.
  std::function<void()> replaceFailed;
};

// The file a write to `path` changes: `path` itself, or for a symbolic link
// the file at the end of its chain of links (which need not exist yet).
// Empty for a loop of links or a link that cannot be read.
std::filesystem::path WriteTarget(const std::filesystem::path& path);

// Replaces `target` with `data` atomically; for a symbolic link the file it
// leads to (WriteTarget) is replaced and the link stays. False on any
// failure; the target is then unchanged and no temporary file is left
// behind.
//
// An existing regular file that has more than one hard link, belongs to
// another user, or lies in a folder we may not write (no write or search
// permission) keeps its identity instead: it is opened (never through a
// symbolic link, never created), `beforeReplace` runs, and the file is
// truncated, written and flushed in place, so every link sees the new
// bytes, the owner stays and no temporary file is needed. That write is
// not atomic: a failure after the truncation (reported as false) leaves
// the file short. A `beforeReplace` that gives the file another name (a
// backup made as a hard link, or by renaming the file away) would have its
// backup overwritten; then the new bytes are written to a new file and
// renamed into place as above.
bool ReplaceFile(const std::filesystem::path& target, std::string_view data, const ReplaceOptions& options = {});
// The same, with the new content written by `write` into the temporary
// file's descriptor (false from it fails the replacement): for content
// that is written in pieces instead of being gathered first.
bool ReplaceFileWith(const std::filesystem::path& target, const std::function<bool(int fd)>& write,
                     const ReplaceOptions& options = {});

// Flushes a folder's entries (after a rename or a link) to the disk.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace kx::io
