/*
 * Writes freedesktop desktop-entry launchers that run a macro with a program, into the program
 * menu, the desktop, the applications folder or autostart. ComposeDesktopEntry builds the text,
 * escaping values with EscapeValue and Exec arguments with QuoteExecArgument; EntryFileName
 * derives the file name and EntryFolder the folder from XDG settings and the home folder.
 * WriteMacroEntry ties these together. For the program menu it first writes a directory entry and
 * a merged menu file, and it marks desktop launchers executable. Each failure comes back as a
 * message naming the file.
 */
#include "platform/linux/desktop_entry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "io/files.h"
#include "platform/linux/folders.h"
#include "platform/linux/system_linux.h"

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// Any of these characters forces an Exec argument into double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kSuffix = ".desktop";
// The ".desktop" suffix counts toward this limit, so EntryFileName keeps the name part to 247
// bytes.
constexpr size_t kNameMax = 255;  // bytes of one file name

fs::path DataHome() {
  return XdgFolder("XDG_DATA_HOME", ".local/share");
}
fs::path ConfigHome() {
  return XdgFolder("XDG_CONFIG_HOME", ".config");
}

// Well-formed UTF-8 without control characters other than tab, LF and CR.
bool Writable(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
      ++i;
      continue;
    }
    size_t n = 0;
    char32_t cp = 0;
    // Lead bytes 0xC0 and 0xC1 can only start overlong forms, and lead bytes past 0xF4 can only
    // give values above U+10FFFF, so these ranges reject both.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Rejects a sequence whose continuation bytes would run past the end of the string.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += n + 1;
  }
  return true;
}

// Only the program menu and applications entries get a Categories line. kMenuCategory is also the
// category that ComposeMenuFile's Include matches, which is how entries land in the submenu.
std::string Categories(EntryPlace place) {
  switch (place) {
    case EntryPlace::ProgramMenu:
      return std::string(kMenuCategory) + ";";
    case EntryPlace::Applications:
      return "Utility;";
    case EntryPlace::Desktop:
    case EntryPlace::Autostart:
      break;
  }
  return {};
}

std::string Failure(const fs::path& file, const std::string& reason) {
  return file.string() + ": " + reason;
}

bool MakeFolder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (fs::is_directory(folder)) return true;
  // Success is judged by is_directory afterwards, so a folder that already exists counts as made.
  // A file of that name with no error code gives "not a folder".
  error = Failure(folder, ec ? ec.message() : std::string("not a folder"));
  return false;
}

bool Replace(const fs::path& file, const std::string& text, std::string& error) {
  if (!MakeFolder(file.parent_path(), error)) return false;
  // Cleared so that a failed write which sets no errno reports "cannot be written" rather than a
  // stale error.
  errno = 0;
  if (io::ReplaceFile(file, text, {.newFileMode = 0644})) return true;
  const int err = errno;
  error = Failure(file, err ? std::strerror(err) : "cannot be written");
  return false;
}

}  // namespace

// In a quoted argument, '"', '`', '$' and '\' get a backslash, and '%' is doubled everywhere
// because it starts Exec field codes. For example, "my 50%" becomes "\"my 50%%\"".
std::string QuoteExecArgument(std::string_view arg) {
  std::string out;
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string EscapeValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      // For example, " a b " becomes "\sa b\s".
      case ' ':
        // Readers strip spaces around the "="; one at either end is kept
        // only when escaped.
        out += i == 0 || i + 1 == value.size() ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Exec quoting is applied first and value escaping second, the reverse of how readers decode. For
// example, an argument a\b is quoted to "a\\b" and then escaped to "a\\\\b" in the file.
std::string ComposeExec(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(a);
  }
  return EscapeValue(line);
}

std::string ComposeDesktopEntry(const MacroEntry& entry, EntryPlace place) {
  const std::string program = entry.program.string();
  const std::string macro = entry.macro.string();
  const std::string folder = entry.macro.parent_path().string();
  // An empty result is what WriteMacroEntry reports as an unwritable name or path.
  if (entry.name.empty() || program.empty() || macro.empty()) return {};
  for (std::string_view s :
       {std::string_view(entry.name), std::string_view(program), std::string_view(macro), std::string_view(entry.icon)})
    if (!Writable(s)) return {};
  std::string t = "[Desktop Entry]\nVersion=1.0\nType=Application\n";
  t += "Name=" + EscapeValue(entry.name) + "\n";
  // The macro's file stem becomes the comment, as "report" for macros/report.kx.
  if (std::string stem = entry.macro.stem().string(); !stem.empty()) t += "Comment=" + EscapeValue(stem) + "\n";
  t += "Exec=" + ComposeExec({program, macro}) + "\n";
  // The launcher runs in the macro's own folder; the line is omitted when the macro path has no
  // parent.
  if (!folder.empty()) t += "Path=" + EscapeValue(folder) + "\n";
  if (!entry.icon.empty()) t += "Icon=" + EscapeValue(entry.icon) + "\n";
  t += "Terminal=false\n";
  if (std::string c = Categories(place); !c.empty()) t += "Categories=" + c + "\n";
  return t;
}

std::string ComposeMenuFile() {
  return "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
         "<Menu>\n"
         "  <Name>Applications</Name>\n"
         "  <Menu>\n"
         "    <Name>Kestrix</Name>\n"
         "    <Directory>kestrix.directory</Directory>\n"
         "    <Include>\n"
         "      <Category>" +
         std::string(kMenuCategory) +
         "</Category>\n"
         "    </Include>\n"
         "  </Menu>\n"
         "</Menu>\n";
}

std::string ComposeDirectoryEntry() {
  return "[Desktop Entry]\nVersion=1.0\nType=Directory\nName=Kestrix\nIcon=kestrix\n";
}

std::string EntryFileName(std::string_view name) {
  std::string file;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // '/', control bytes and DEL become '_', so "a/b" gives "a_b.desktop".
    file += c == '/' || u < 0x20 || u == 0x7F ? '_' : c;
  }
  if (file.empty()) file = "_";
  // A leading dot would make the file hidden.
  if (file.front() == '.') file.front() = '_';
  if (file.size() > kNameMax - kSuffix.size()) {
    size_t cut = kNameMax - kSuffix.size();
    // Step back over continuation bytes to the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(file[cut]) & 0xC0) == 0x80) --cut;
    file.resize(cut);
  }
  return file + std::string(kSuffix);
}

fs::path EntryFolder(EntryPlace place) {
  switch (place) {
    case EntryPlace::ProgramMenu:
      return ProgramMenuFolder();
    case EntryPlace::Desktop: {
      const fs::path home = HomeFolder();
      const fs::path config = ConfigHome();
      if (!config.empty())
        if (auto dir = ReadUserDir(config / "user-dirs.dirs", "XDG_DESKTOP_DIR", home)) return *dir;
      return home.empty() ? fs::path() : home / "Desktop";
    }
    case EntryPlace::Applications: {
      const fs::path data = DataHome();
      return data.empty() ? data : data / "applications";
    }
    case EntryPlace::Autostart: {
      const fs::path config = ConfigHome();
      return config.empty() ? config : config / "autostart";
    }
  }
  return {};
}

fs::path ProgramMenuFolder() {
  const fs::path data = DataHome();
  return data.empty() ? data : data / "applications" / "kestrix";
}

EntryWriteResult WriteMacroEntry(const MacroEntry& entry, EntryPlace place) {
  EntryWriteResult r;
  const fs::path folder = EntryFolder(place);
  // The program menu also needs the config folder, where the merged menu file goes.
  if (folder.empty() || (place == EntryPlace::ProgramMenu && ConfigHome().empty())) {
    r.error = "no home folder ($HOME is not set)";
    return r;
  }
  r.file = folder / EntryFileName(entry.name);
  const std::string text = ComposeDesktopEntry(entry, place);
  if (text.empty()) {
    r.error = Failure(r.file, "the name or a path cannot be written in a desktop entry");
    return r;
  }
  if (place == EntryPlace::ProgramMenu) {
    // The submenu first, so that its entries never show up without it.
    if (!Replace(DataHome() / "desktop-directories" / "kestrix.directory", ComposeDirectoryEntry(), r.error) ||
        !Replace(ConfigHome() / "menus" / "applications-merged" / "kestrix.menu", ComposeMenuFile(), r.error))
      return r;
  }
  if (!Replace(r.file, text, r.error)) return r;
  if (place == EntryPlace::Desktop) {
    // As "chmod +x": execute where reading is allowed.
    struct stat st {};
    if (::stat(r.file.c_str(), &st) != 0 ||
        ::chmod(r.file.c_str(), (st.st_mode | ((st.st_mode & 0444) >> 2)) & 07777) != 0) {
      r.error = Failure(r.file, std::strerror(errno));
      return r;
    }
  }
  // ok is set only after every file write, and for the desktop the chmod, has succeeded.
  r.ok = true;
  return r;
}

}  // namespace kx::platform::linux_os
