#include "io/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace kx::io {
namespace fs = std::filesystem;

namespace {

// Creates a new, empty temporary file beside the target. Its name does not
// grow with the target's: a long name plus a suffix would pass the limit of
// 255 bytes a name may have.
int OpenTemp(const fs::path& folder, mode_t mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = (folder / (".kx-save." + std::to_string(::getpid()) + "." + std::to_string(++counter))).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

int OpenToRead(const fs::path& file) {
  // Not blocking: opening a named pipe would wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = why;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

ReadResult ReadAll(const fs::path& file, std::string& out) {
  out.clear();
  const int fd = OpenToRead(file);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ReadResult::Failed;
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      out.clear();
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Read;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OverwriteFile(const fs::path& path, std::string_view data, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0 && WriteAll(fd, data);
  return ::close(fd) == 0 && ok;
}

NewFileResult WriteNewFile(const fs::path& path, std::string_view data, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  const bool ok = WriteAll(fd, data);
  if (::close(fd) == 0 && ok) return NewFileResult::Written;
  ::unlink(path.c_str());
  return NewFileResult::Failed;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

fs::path WriteTarget(const fs::path& path) {
  fs::path p = path;
  // As many links as the system itself follows in a path.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec || next.empty()) return {};
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return {};
}

bool ReplaceFile(const fs::path& target, std::string_view data, const ReplaceOptions& options) {
  return ReplaceFileWith(
      target, [data](int fd) { return WriteAll(fd, data); }, options);
}

namespace {

// True when renaming a new file over `old` would change what the user set
// up: the other names of a hard-linked file keep the old bytes, another
// user's file becomes ours, and a folder we cannot write refuses the
// temporary file although the file itself is writable.
//
// Only a file we may write is written in place: one we may not (another
// user's file left in our folder) is still replaced by a new file where the
// folder allows it, as before.
bool MustWriteInPlace(const struct stat& old, const fs::path& target, const fs::path& folder) {
  return S_ISREG(old.st_mode) && ::access(target.c_str(), W_OK) == 0 &&
         (old.st_nlink > 1 || old.st_uid != ::geteuid() || ::access(folder.c_str(), W_OK | X_OK) != 0);
}

enum class InPlace { Written, Failed, BackupTookFile };

// Writes the existing file `target` (described by `old`) in place.
InPlace WriteInPlace(const fs::path& target, const struct stat& old, const std::function<bool(int fd)>& write,
                     const ReplaceOptions& options) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return InPlace::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != old.st_dev || st.st_ino != old.st_ino) {
    ::close(fd);
    return InPlace::Failed;
  }
  if (options.beforeReplace) {
    options.beforeReplace();
    // A backup that took this very file (a hard link to it, or the file
    // renamed away) would get the new bytes too.
    struct stat now {};
    struct stat after {};
    if (::stat(target.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
        ::fstat(fd, &after) != 0 || after.st_nlink != st.st_nlink) {
      ::close(fd);
      return InPlace::BackupTookFile;
    }
  }
  bool ok = ::ftruncate(fd, 0) == 0 && write(fd) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok ? InPlace::Written : InPlace::Failed;
}

}  // namespace

bool ReplaceFileWith(const fs::path& path, const std::function<bool(int fd)>& write, const ReplaceOptions& options) {
  const fs::path target = WriteTarget(path);
  if (target.filename().empty()) return false;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (options.createFolders) {
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return false;
  bool backedUp = false;
  if (existed && MustWriteInPlace(old, target, folder)) {
    const InPlace r = WriteInPlace(target, old, write, options);
    if (r != InPlace::BackupTookFile) return r == InPlace::Written;
    // The backup holds the old bytes under another name: the new ones go to
    // a new file after all.
    backedUp = true;
  }
  std::string tmp;
  // The temporary file is private until it has the old file's permissions.
  const int fd = OpenTemp(folder, existed ? 0600 : options.newFileMode, tmp);
  if (fd < 0) {
    if (backedUp && options.replaceFailed) options.replaceFailed();
    return false;
  }
  bool ok = true;
  if (existed) {
    // Another user's file keeps being ours to write but not theirs to own;
    // that is allowed to fail.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0 || errno == EPERM;
  }
  ok = ok && write(fd) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    if (backedUp && options.replaceFailed) options.replaceFailed();
    return false;
  }
  if (options.beforeReplace && !backedUp) options.beforeReplace();
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    if (options.beforeReplace && options.replaceFailed) options.replaceFailed();
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace kx::io
