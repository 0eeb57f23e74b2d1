#include "commands/data/file_commands.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "document/commands.h"
#include "io/file_match.h"
#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"
#include "text/lines.h"

namespace kx::data {
using io::FileExistsWild;
using io::FolderExists;
using io::HasWildcards;
using io::MatchingEntries;
using io::NativeStepPath;
using io::SortedEntryNames;
namespace fs = std::filesystem;

namespace {

// Lower-cases the single-byte letters A-Z; double-byte characters are copied
// whole.
// --- plain files ------------------------------------------------------------

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// --- copy, move and delete --------------------------------------------------

fs::file_status LinkStatus(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec);
}

bool IsRealDir(const fs::path& p) {
  return fs::is_directory(LinkStatus(p));
}

// True when `inner` is `outer` or lies inside it (after resolving both).
bool Within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec1, ec2;
  const fs::path a = fs::weakly_canonical(inner, ec1);
  const fs::path b = fs::weakly_canonical(outer, ec2);
  if (ec1 || ec2) return true;  // cannot tell: treat as unsafe
  std::vector<fs::path> ap(a.begin(), a.end()), bp(b.begin(), b.end());
  while (!bp.empty() && bp.back().empty()) bp.pop_back();  // a trailing "/"
  if (bp.size() > ap.size()) return false;
  return std::equal(bp.begin(), bp.end(), ap.begin());
}

bool SameEntry(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(LinkStatus(b)) && fs::equivalent(a, b, ec) && !ec;
}

// Copies the file `src` over the existing file `dst` (bytes and
// permissions); a failure leaves `dst` as it was, except for a `dst` that
// io::ReplaceFile writes in place (hard-linked, another user's, or in a
// folder we may not write), which keeps its identity and its other names.
bool CopyOntoFile(const fs::path& src, const fs::path& dst) {
  if (::access(dst.c_str(), W_OK) != 0) return false;  // a read-only target stays
  const int in = io::OpenToRead(src);
  if (in < 0) return false;
  struct stat from {};
  if (::fstat(in, &from) != 0) {
    ::close(in);
    return false;
  }
  const bool ok = io::ReplaceFileWith(dst, [in, &from](int out) {
    // A copy has its source's permissions, as a new copy would.
    if (::fchmod(out, from.st_mode & 07777) != 0 && errno != EPERM) return false;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!io::WriteAll(out, std::string_view(buf, static_cast<size_t>(n)))) return false;
    }
  });
  ::close(in);
  return ok;
}

// Copies one entry to exactly `dst`: files replace files, folders are merged
// recursively, links are copied as links (with `followLink` a link to a
// file is copied as the file). Answers false when something could not be
// copied.
bool CopyEntry(const fs::path& src, const fs::path& dst, bool followLink = false) {
  std::error_code ec;
  fs::file_status st = LinkStatus(src);
  if (followLink && fs::is_symlink(st) && fs::is_regular_file(fs::status(src, ec))) st = fs::status(src, ec);
  const fs::file_status dt = LinkStatus(dst);
  if (fs::is_directory(st)) {
    if (Within(dst, src)) return false;  // never into itself
    if (!fs::exists(dt)) {
      fs::create_directory(dst, ec);
      if (ec) return false;
    } else if (!fs::is_directory(dt)) {
      return false;
    }
    bool ok = true;
    for (const std::string& name : SortedEntryNames(src)) ok = CopyEntry(src / name, dst / name) && ok;
    return ok;
  }
  if (fs::is_directory(dt)) return false;  // a folder is not replaced by a file
  if (fs::is_symlink(st)) {
    const fs::path target = fs::read_symlink(src, ec);
    if (ec) return false;
    if (fs::exists(dt)) {
      if (SameEntry(src, dst)) return true;
      fs::remove(dst, ec);
    }
    fs::create_symlink(target, dst, ec);
    return !ec;
  }
  if (!fs::is_regular_file(st)) return false;  // devices, pipes, sockets
  if (SameEntry(src, dst)) return true;        // a file onto itself
  if (fs::is_symlink(dt)) {
    fs::remove(dst, ec);  // replace the link, not its target
    if (ec) return false;
  } else if (fs::exists(dt)) {
    return fs::is_regular_file(dt) && CopyOntoFile(src, dst);  // never onto a pipe or a device
  }
  fs::copy_file(src, dst, ec);
  return !ec;
}

bool RemoveEntry(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);  // does not follow links
  return !ec;
}

// Moves one entry to exactly `dst`: renamed where possible, otherwise
// copied and then removed; folders are merged into existing folders.
bool MoveEntry(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  const fs::file_status st = LinkStatus(src);
  const fs::file_status dt = LinkStatus(dst);
  if (fs::is_directory(st) && Within(dst, src)) return false;
  if (fs::exists(dt) && SameEntry(src, dst)) return false;
  if (fs::is_directory(st) && fs::is_directory(dt)) {
    bool ok = true;
    for (const std::string& name : SortedEntryNames(src)) ok = MoveEntry(src / name, dst / name) && ok;
    if (ok) fs::remove(src, ec);
    return ok && !ec;
  }
  if (fs::exists(dt) && (fs::is_directory(st) || fs::is_directory(dt))) return false;
  if (::rename(src.c_str(), dst.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: copy, then remove the source once all of it arrived.
  if (!CopyEntry(src, dst)) return false;
  return RemoveEntry(src);
}

// Creates the target folder of a folder operation.
bool EnsureFolder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directories(dir, ec);
  return !ec;
}

// The entries of `folder` an operation on folder + "*" works on.
std::vector<fs::path> FolderEntries(const fs::path& folder, bool filesOnly) {
  std::vector<fs::path> out;
  for (const std::string& name : SortedEntryNames(folder)) {
    fs::path p = folder / name;
    std::error_code ec;
    if (filesOnly && fs::is_directory(p, ec)) continue;
    out.push_back(std::move(p));
  }
  return out;
}

// Copies (or moves) the source of a plain-mode step: a file, or every entry
// matching a pattern into the target folder.
void TransferPlain(const fs::path& src, const fs::path& dst, bool move) {
  // A named file (or a file a pattern names) is copied with its contents
  // even when it is a link.
  auto one = [move](const fs::path& s, const fs::path& d) { return move ? MoveEntry(s, d) : CopyEntry(s, d, true); };
  if (HasWildcards(src)) {
    const std::vector<fs::path> matches = MatchingEntries(src);
    if (matches.empty() || !EnsureFolder(dst)) return;
    for (const fs::path& m : matches) one(m, dst / m.filename());
    return;
  }
  std::error_code ec;
  // An existing folder, or a name ending in "/", receives the file.
  if (fs::is_directory(dst, ec) || (dst.filename().empty() && EnsureFolder(dst))) {
    one(src, dst / src.filename());
    return;
  }
  if (dst.has_parent_path()) fs::create_directories(dst.parent_path(), ec);
  one(src, dst);
}

// True for the root folder, whose contents a step must never remove.
bool IsFileSystemRoot(const fs::path& p) {
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(p, ec);
  return ec || c == c.root_path();
}

// Renames without replacing an existing target.
bool RenameNoReplace(const fs::path& src, const fs::path& dst) {
  if (fs::exists(LinkStatus(dst))) return false;
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) {
    if (!CopyEntry(src, dst)) return false;
    return RemoveEntry(src);
  }
  if (errno == EINVAL || errno == ENOSYS) {  // file systems without the flag
    if (fs::exists(LinkStatus(dst))) return false;
    return ::rename(src.c_str(), dst.c_str()) == 0;
  }
  return false;
}

struct Bracket {
  const std::function<void(bool)>& fn;
  explicit Bracket(const std::function<void(bool)>& f) : fn(f) {
    if (fn) fn(true);
  }
  ~Bracket() {
    if (fn) fn(false);
  }
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;
};

void AppendFiles(const std::string& prefix, const fs::path& dir, bool recursive, std::vector<std::string>& out) {
  for (const std::string& name : SortedEntryNames(dir)) {
    const fs::path p = dir / name;
    std::error_code ec;
    if (IsRealDir(p)) {
      if (recursive) AppendFiles(prefix + text::ToCp932(name) + "/", p, true, out);
      continue;
    }
    if (fs::is_directory(p, ec)) continue;  // a link to a folder
    out.push_back(prefix + text::ToCp932(name));
  }
}

}  // namespace

std::vector<std::string> ListFolderFiles(const std::string& folder, bool recursive) {
  std::vector<std::string> out;
  if (!FolderExists(folder)) return out;
  std::string prefix = folder;
  const bool endsWithSep =
      !prefix.empty() && (prefix.back() == '/' || text::FindLastChar(prefix, '\\') == prefix.size() - 1);
  if (!endsWithSep) prefix += "/";
  AppendFiles(prefix, NativeStepPath(folder), recursive, out);
  return out;
}

FileCommands::FileCommands(player::Variables& vars, platform::Clipboard* clipboard)
    : vars_(vars), clipboard_(clipboard) {}

void FileCommands::Attach(player::Player& player) {
  shellBracket = [&player](bool begin) {
    if (begin) {
      player.PauseToggle();
      player.HostRef().SetStartStopHotkeyEnabled(false);
    } else {
      player.HostRef().SetStartStopHotkeyEnabled(true);
      player.PauseToggle();
    }
  };
  using document::CommandId;
  for (CommandId id :
       {CommandId::FileNew, CommandId::FileWrite, CommandId::FileRead, CommandId::FileLines, CommandId::FileCopy,
        CommandId::FileMove, CommandId::FileRename, CommandId::FileDelete, CommandId::FolderNew}) {
    player.Bind(id, [this, id](player::StepContext& c) { RunFileStep(id, c.step.param); });
  }
  failed = [&player](CommandId id, const std::string& reason) {
    player.WriteLog(KS("機能'") + document::Tag(id) + KS("'は実行できませんでした(") + reason + ")");
  };
  player.Bind(CommandId::FileCount, [this](player::StepContext& c) { RunFilesCountStep(c.step.param); });
  player.Bind(CommandId::FileList, [this](player::StepContext& c) { RunFileListStep(c.step.param); });
}

void FileCommands::Deliver(const std::string& destination, const std::string& value) {
  if (destination == "!CLIP!") {
    if (clipboard_) clipboard_->SetText(value);
    return;
  }
  vars_.SetVariable(destination, value);
}

void FileCommands::RunFileStep(document::CommandId tag, const std::string& param) {
  using document::CommandId;
  if (param.empty()) return;
  const bool hasDestination = tag == CommandId::FileRead || tag == CommandId::FileLines;
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', hasDestination ? 1 : -1);
  const std::string& path = f[0];
  const std::string second = f.size() >= 2 ? f[1] : std::string();
  const std::string mode = f.size() >= 3 ? text::LowerCaseAscii(f[2]) : text::LowerCaseAscii(second);
  const fs::path native = NativeStepPath(path);
  if (native.empty()) return;

  if (tag == CommandId::FolderNew) {
    if (!FolderExists(path)) ::mkdir(native.c_str(), 0777);  // one level; failures are ignored
    return;
  }
  if (tag == CommandId::FileNew) {
    if (FileExistsWild(path) || HasWildcards(native)) return;
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
    return;
  }
  if (tag == CommandId::FileWrite) {
    if (!FileExistsWild(path)) return;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return;
    bool ok = false;
    errno = 0;
    if (mode == "add") {
      const int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ok = fd >= 0 && io::WriteAll(fd, second);
      if (fd >= 0) ok = ::close(fd) == 0 && ok;
    } else {
      // The new text replaces the file whole: a failure leaves the old one.
      // A hard-linked file, another user's file or one in a folder we may
      // not write is truncated and written in place (io::ReplaceFile).
      ok = io::ReplaceFile(native, second);
    }
    if (!ok && failed) failed(tag, path + ": " + (errno ? std::strerror(errno) : "cannot be written"));
    return;
  }
  if (hasDestination) {
    if (!FileExistsWild(path) || !IsRegularFile(native)) return;
    std::string bytes;
    if (io::ReadAll(native, bytes) != io::ReadResult::Read) return;
    // A line ends at CR LF, CR or LF; a line end at the end starts no other line.
    const std::vector<std::string_view> lines = text::SplitLines(bytes);
    if (tag == CommandId::FileLines) {
      Deliver(second, std::to_string(lines.size()));
      return;
    }
    std::string out;
    for (std::string_view l : lines) {
      out += l;
      out += "\r\n";
    }
    if (mode == KS("改行除去"))
      while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
    Deliver(second, out);
    return;
  }

  const bool copy = tag == CommandId::FileCopy;
  const bool move = tag == CommandId::FileMove;
  const bool del = tag == CommandId::FileDelete;
  const bool rename = tag == CommandId::FileRename;
  if (!copy && !move && !del && !rename) return;

  // The source must exist: a folder for the folder modes, else a file.
  const bool folderMode = mode == "d" || mode == "f" || mode == "a";
  if (folderMode ? !FolderExists(path) : !FileExistsWild(path)) return;

  Bracket bracket(shellBracket);
  if (rename) {
    if (!second.empty()) RenameNoReplace(native, NativeStepPath(second));
    return;
  }
  if (del) {
    if (second == "a" || second == "d" || second == "f") {
      if (IsFileSystemRoot(native)) return;
      for (const fs::path& e : FolderEntries(native, second == "f")) RemoveEntry(e);
      if (second == "a") ::rmdir(native.c_str());
    } else {
      for (const fs::path& e : MatchingEntries(native)) {
        if (IsFileSystemRoot(e)) continue;
        RemoveEntry(e);
      }
    }
    return;
  }

  if (second.empty()) return;
  const fs::path target = NativeStepPath(second);
  if (mode == "d" || mode == "f") {
    if (mode == "d") {
      // A target that names the source (or lies in it) would copy the
      // folder into itself.
      if (copy && text::Find(second, path) != std::string::npos) return;
      if (move && second == path) return;
    }
    if (!EnsureFolder(target)) return;
    for (const fs::path& e : FolderEntries(native, mode == "f")) {
      const fs::path to = target / e.filename();
      if (copy)
        CopyEntry(e, to);
      else
        MoveEntry(e, to);
    }
    return;
  }
  TransferPlain(native, target, move);
}

void FileCommands::RunFilesCountStep(const std::string& param) {
  if (param.empty()) return;
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', 2);
  if (f.size() < 3 || !FolderExists(f[0])) return;
  const std::string& dest = f[2];
  if (dest != "!CLIP!" && (dest.empty() || dest.front() != '$' || dest.back() != '$')) return;
  Deliver(dest, std::to_string(ListFolderFiles(f[0], text::LowerCaseAscii(f[1]) == "true").size()));
}

void FileCommands::RunFileListStep(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', 2);
  if (f.size() < 3) return;
  std::string out;
  for (const std::string& name : ListFolderFiles(f[0], text::LowerCaseAscii(f[1]) == "true")) out += name + "\r\n";
  Deliver(f[2], out);
}

}  // namespace kx::data
