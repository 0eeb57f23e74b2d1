// Starting other programs: a command line run directly, a file or folder
// handed to the program the desktop associates with it, a program run under
// another user account; and the process tree, to find a started program's
// windows.
//
// Texts cross this interface as CP932 bytes, like all engine text; an
// implementation converts them to the native encoding. None of these calls
// waits for the started program, and none throws. A show command (Win32
// numbers, platform/windows.h) says how the caller wants the program's
// first window; the caller applies it when the window appears.
#pragma once

#include <string>
#include <string_view>

#include "platform/secret.h"
#include "platform/windows.h"

namespace kx::platform {

struct Started {
  bool ok = false;
  // The started process; 0 when it is not known (a program the desktop
  // started on our behalf, or a call that failed).
  int pid = 0;
};

struct RunAsRequest {
  std::string user;
  // The account's domain; empty, or the current account's own domain, names
  // an account of this machine.
  std::string domain;
  SecretText password;
  std::string commandLine;
  std::string folder;  // the program's current folder; "" keeps ours
  int show = kSwShowNormal;
};

// "scheme://..." with a scheme of two or more letters, digits, "+", "-" or
// "." (a drive letter is not taken for one): a URL, opened like a file.
inline bool IsUrl(std::string_view s) {
  const size_t at = s.find("://");
  if (at == std::string_view::npos || at < 2) return false;
  for (size_t i = 0; i < at; ++i) {
    const char c = s[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

class Process {
 public:
  virtual ~Process() = default;

  // The plain call: `commandLine` is split into the program and its
  // arguments with the usual quoting rules (blanks separate, quotes group,
  // a backslash takes the next character) and the program is started
  // directly, without a shell, in this program's current folder. A program
  // named without a folder is looked up on the search path.
  virtual Started StartCommandLine(const std::string& commandLine, int show) = 0;

  // The shell call: `file` is one path (relative ones are taken from
  // `folder` when it is given). A program is started in `folder` (our
  // current folder when empty); anything else (a document, a folder, a URL)
  // is opened with the application the desktop associates with it. When no
  // such path exists, `file` is read as a command line and its program is
  // started with its arguments in `folder`.
  virtual Started ShellStart(const std::string& file, const std::string& folder, int show) = 0;

  // Opens an existing file or folder, or a URL: a program is started with
  // `parameters` (split like a command line), anything else is opened with
  // its associated application.
  virtual Started Open(const std::string& path, const std::string& parameters, int show) = 0;

  // Authenticates the account and starts `commandLine` (split like a plain
  // call) under it, in `folder`. False when the account, the password or
  // the program was refused.
  virtual Started RunAs(const RunAsRequest& request) = 0;

  // True when process `pid` is `root` or was started by it, directly or
  // through other processes.
  virtual bool InTree(int pid, int root) = 0;
};

}  // namespace kx::platform
