#include "platform/linux/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "io/files.h"
#include "platform/linux/folders.h"
#include "text/cp932.h"
#include "text/lines.h"

namespace kx::platform::linux_os {
namespace fs = std::filesystem;
using Key = RegistryFile::Key;
using Value = RegistryFile::Value;

namespace {

const char kHeader5[] = "Windows Registry Editor Version 5.00";
const char kHeader4[] = "REGEDIT4";

// --- UTF-8 and UTF-16LE -------------------------------------------------------

void PutUtf16(std::string& out, char32_t c) {
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  if (c >= 0x10000) {
    c -= 0x10000;
    unit(0xD800 + (c >> 10));
    unit(0xDC00 + (c & 0x3FF));
  } else {
    unit(c);
  }
}

// UTF-8 -> UTF-16LE; malformed sequences become U+FFFD.
std::string Utf8To16(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (ok && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      PutUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    PutUtf16(out, cp);
    i += n;
  }
  return out;
}

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16LE units -> UTF-8 (a last odd byte is dropped; lone surrogates
// become U+FFFD).
std::string Utf16To8(std::string_view s) {
  std::string out;
  const size_t units = s.size() / 2;
  auto at = [&s](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[2 * k])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[2 * k + 1])) << 8);
  };
  for (size_t k = 0; k < units; ++k) {
    uint32_t u = at(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
      PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (at(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      PutUtf8(out, 0xFFFD);
    } else {
      PutUtf8(out, u);
    }
  }
  return out;
}

// The UTF-16LE strings of a raw value, split at NUL units.
std::vector<std::string> Utf16Strings(std::string_view raw) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t k = 0; k + 1 < raw.size(); k += 2) {
    if (raw[k] == 0 && raw[k + 1] == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.append(raw.substr(k, 2));
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

const std::string kNul16(2, '\0');

// --- names ----------------------------------------------------------------

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool NameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
  });
}

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A key path (UTF-8, "\" between names) as its non-empty names.
std::vector<std::string> KeyNames(std::string_view utf8) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t end = utf8.find('\\', start);
    if (end == std::string_view::npos) end = utf8.size();
    if (end > start) out.emplace_back(utf8.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// How deep a key may be and how long its path ("HKEY_...\\a\\b", UTF-8
// bytes) may get. A deeper key is refused when made and skipped when read:
// it would make every rewrite of the file and the nesting of the tree grow
// without bound.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyPath = 32 * 1024;

// Whether a key `names` levels under the root named `root` fits the limits.
bool KeyFits(std::string_view root, const std::vector<std::string>& names, size_t first) {
  if (names.size() - first > kMaxKeyDepth) return false;
  size_t length = root.size();
  for (size_t i = first; i < names.size(); ++i) length += 1 + names[i].size();
  return length <= kMaxKeyPath;
}

Key* Child(Key& k, std::string_view name) {
  for (Key& c : k.children)
    if (SameName(c.name, name)) return &c;
  return nullptr;
}

Key* AddChild(Key& k, const std::string& name) {
  if (Key* c = Child(k, name)) return c;
  auto pos = std::find_if(k.children.begin(), k.children.end(), [&](const Key& c) { return NameLess(name, c.name); });
  return &*k.children.insert(pos, Key{name, {}, {}});
}

Value* FindValue(Key& k, std::string_view name) {
  for (Value& v : k.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

void SetValue(Key& k, Value v) {
  if (Value* old = FindValue(k, v.name)) {
    old->type = v.type;
    old->raw = std::move(v.raw);
  } else {
    k.values.push_back(std::move(v));
  }
}

void RemoveValue(Key& k, std::string_view name) {
  k.values.erase(
      std::remove_if(k.values.begin(), k.values.end(), [&](const Value& v) { return SameName(v.name, name); }),
      k.values.end());
}

std::optional<size_t> RootIndexOf(std::string_view name) {
  static const char* const kShort[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC"};
  for (size_t i = 0; i < 5; ++i)
    if (SameName(name, RegRootName(kRegRoots[i])) || SameName(name, kShort[i])) return i;
  return std::nullopt;
}

// --- conversions between the engine's view and the kept form ---------------

std::string RawOf(const RegValue& v) {
  if (v.type == kRegSz || v.type == kRegExpandSz) return Utf8To16(text::ToUtf8(v.data)) + kNul16;
  if (v.type == kRegMultiSz) {
    std::string raw;
    for (const std::string& s : text::Split(v.data, '\0'))
      if (!s.empty()) raw += Utf8To16(text::ToUtf8(s)) + kNul16;
    return raw + kNul16;
  }
  return v.data;
}

RegValue ViewOf(const Value& v) {
  RegValue out;
  out.type = v.type;
  if (v.type == kRegSz || v.type == kRegExpandSz) {
    std::vector<std::string> parts = Utf16Strings(v.raw);
    out.data = parts.empty() ? std::string() : text::ToCp932(Utf16To8(parts.front()));
  } else if (v.type == kRegMultiSz) {
    for (const std::string& s : Utf16Strings(v.raw)) {
      if (s.empty()) break;
      out.data += text::ToCp932(Utf16To8(s));
      out.data.push_back('\0');
    }
  } else {
    out.data = v.raw;
  }
  return out;
}

// --- reading the file -----------------------------------------------------

std::string DecodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return Utf16To8(std::string_view(bytes).substr(2));
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  return bytes;
}

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// A quoted string at `i` (at the opening quote); `i` ends after the closing
// quote. "\\" and "\"" are the escapes; any other "\" stands for itself.
bool ParseQuoted(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  out.clear();
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out.push_back(s[++i]);
    } else if (s[i] == '"') {
      ++i;
      return true;
    } else {
      out.push_back(s[i]);
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHexNumber(std::string_view s, uint32_t& out, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return false;
  out = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

// "01,ab, ff" -> bytes; an empty list is allowed.
bool ParseHexBytes(std::string_view s, std::string& out) {
  out.clear();
  const std::string t = TrimBlanks(s);
  if (t.empty()) return true;
  size_t start = 0;
  while (start <= t.size()) {
    size_t end = t.find(',', start);
    if (end == std::string::npos) end = t.size();
    const std::string item = TrimBlanks(std::string_view(t).substr(start, end - start));
    uint32_t b = 0;
    if (item.empty() && end == t.size() && end > 0) break;  // a trailing ","
    if (!ParseHexNumber(item, b, 2)) return false;
    out.push_back(static_cast<char>(b));
    start = end + 1;
  }
  return true;
}

struct ParseResult {
  std::array<Key, 5> roots;
  int skipped = 0;
};

// A key while the file is read: children and values are found through
// their names folded as SameName folds them, so a file with many keys or
// values under one key reads in linear time. The children are put in name
// order once, when the tree is handed over.
struct ParseKey {
  std::string name;
  std::vector<Value> values;
  std::vector<bool> removed;  // per value, deleted by a later "name"=- line
  std::unordered_map<std::string, size_t> valueAt;
  std::unordered_map<std::string, std::unique_ptr<ParseKey>> children;
};

std::string Folded(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

ParseKey* ParseChild(ParseKey& k, const std::string& name) {
  auto it = k.children.find(Folded(name));
  return it == k.children.end() ? nullptr : it->second.get();
}

ParseKey* ParseAddChild(ParseKey& k, const std::string& name) {
  std::unique_ptr<ParseKey>& c = k.children[Folded(name)];
  if (!c) {
    c = std::make_unique<ParseKey>();
    c->name = name;
  }
  return c.get();
}

void ParseSetValue(ParseKey& k, Value v) {
  auto [it, added] = k.valueAt.try_emplace(Folded(v.name), k.values.size());
  if (added) {
    k.values.push_back(std::move(v));
    k.removed.push_back(false);
  } else {
    Value& old = k.values[it->second];
    old.type = v.type;
    old.raw = std::move(v.raw);
  }
}

void ParseRemoveValue(ParseKey& k, const std::string& name) {
  auto it = k.valueAt.find(Folded(name));
  if (it == k.valueAt.end()) return;
  k.removed[it->second] = true;
  k.valueAt.erase(it);
}

// The tree as kept. The depth of the recursion is bounded by kMaxKeyDepth.
void ToKey(ParseKey& from, Key& to) {
  to.name = std::move(from.name);
  for (size_t i = 0; i < from.values.size(); ++i)
    if (!from.removed[i]) to.values.push_back(std::move(from.values[i]));
  to.children.reserve(from.children.size());
  for (auto& [folded, child] : from.children) {
    to.children.emplace_back();
    ToKey(*child, to.children.back());
    child.reset();
  }
  std::sort(to.children.begin(), to.children.end(),
            [](const Key& a, const Key& b) { return NameLess(a.name, b.name); });
}

// Parses the data after "=" into `v`; false when it cannot be understood.
// `remove` is set for "-".
bool ParseData(const std::string& data, bool regedit4, Value& v, bool& remove) {
  remove = false;
  if (data == "-") {
    remove = true;
    return true;
  }
  if (!data.empty() && data[0] == '"') {
    size_t i = 0;
    std::string s;
    if (!ParseQuoted(data, i, s) || !TrimBlanks(std::string_view(data).substr(i)).empty()) return false;
    v.type = kRegSz;
    v.raw = Utf8To16(s) + kNul16;
    return true;
  }
  const std::string lower = [&] {
    std::string l = data;
    std::transform(l.begin(), l.end(), l.begin(), Lower);
    return l;
  }();
  if (lower.rfind("dword:", 0) == 0) {
    uint32_t n = 0;
    if (!ParseHexNumber(TrimBlanks(std::string_view(data).substr(6)), n, 8)) return false;
    v.type = kRegDword;
    v.raw = RegValue::Dword(n).data;
    return true;
  }
  if (lower.rfind("hex", 0) != 0) return false;
  size_t colon = data.find(':');
  if (colon == std::string::npos) return false;
  uint32_t type = kRegBinary;
  if (colon != 3) {
    if (data[3] != '(' || data[colon - 1] != ')') return false;
    if (!ParseHexNumber(std::string_view(data).substr(4, colon - 5), type, 8)) return false;
  }
  std::string bytes;
  if (!ParseHexBytes(std::string_view(data).substr(colon + 1), bytes)) return false;
  if (regedit4 && (type == kRegSz || type == kRegExpandSz || type == kRegMultiSz)) {
    // Single-byte strings of the old format (CP932 here).
    std::string raw;
    for (const std::string& s : text::Split(bytes, '\0')) raw += Utf8To16(text::ToUtf8(s)) + kNul16;
    bytes = raw.size() >= 2 ? raw.substr(0, raw.size() - 2) : raw;
  }
  v.type = type;
  v.raw = std::move(bytes);
  return true;
}

ParseResult Parse(const std::string& fileBytes) {
  ParseResult r;
  const std::string decoded = DecodeFile(fileBytes);
  const std::vector<std::string_view> lines = text::SplitLines(decoded);
  std::array<ParseKey, 5> roots;
  ParseKey* current = nullptr;
  bool seenHeader = false;
  bool regedit4 = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = TrimBlanks(lines[n]);
    if (line.empty() || line[0] == ';') continue;
    if (!seenHeader) {
      seenHeader = true;
      if (line == kHeader5) continue;
      if (line == kHeader4) {
        regedit4 = true;
        continue;
      }
    }
    if (line[0] == '[') {
      current = nullptr;
      if (line.back() != ']') {
        ++r.skipped;
        continue;
      }
      std::string path = line.substr(1, line.size() - 2);
      const bool remove = !path.empty() && path[0] == '-';
      if (remove) path.erase(0, 1);
      std::vector<std::string> names = KeyNames(path);
      std::optional<size_t> root = names.empty() ? std::nullopt : RootIndexOf(names[0]);
      if (!root) {
        ++r.skipped;
        continue;
      }
      ParseKey* k = &roots[*root];
      if (!remove && !KeyFits(RegRootName(kRegRoots[*root]), names, 1)) {
        ++r.skipped;
        continue;
      }
      if (remove) {
        for (size_t i = 1; k && i + 1 < names.size(); ++i) k = ParseChild(*k, names[i]);
        if (k && names.size() > 1) k->children.erase(Folded(names.back()));
        continue;  // values that follow a deletion belong to no key
      }
      for (size_t i = 1; i < names.size(); ++i) k = ParseAddChild(*k, names[i]);
      current = k;
      continue;
    }
    // A value line: "name"=data or @=data.
    Value v;
    size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else if (!ParseQuoted(line, i, v.name)) {
      ++r.skipped;
      continue;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') {
      ++r.skipped;
      continue;
    }
    std::string data = TrimBlanks(std::string_view(line).substr(i + 1));
    // Hex data may go on over lines ending in "\" (the next line starting
    // with a hexadecimal digit; a key or value line is never taken in).
    while (!data.empty() && data.back() == '\\' && Lower(data[0]) == 'h') {
      data.pop_back();
      if (n + 1 >= lines.size()) break;
      const std::string next = TrimBlanks(lines[n + 1]);
      if (next.empty() || HexDigit(next[0]) < 0) break;
      data += next;
      ++n;
    }
    bool remove = false;
    if (!current || !ParseData(data, regedit4, v, remove)) {
      ++r.skipped;
      continue;
    }
    if (remove)
      ParseRemoveValue(*current, v.name);
    else
      ParseSetValue(*current, std::move(v));
  }
  for (size_t i = 0; i < 5; ++i) ToKey(roots[i], r.roots[i]);
  return r;
}

// --- writing the file -----------------------------------------------------

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void AppendHex(std::string& line, std::string& out, std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    line.push_back(kDigits[b >> 4]);
    line.push_back(kDigits[b & 0xF]);
    if (i + 1 < bytes.size()) {
      line.push_back(',');
      if (line.size() > 76) {
        out += line + "\\\n";
        line = "  ";
      }
    }
  }
  out += line + "\n";
}

// The data part of a value line: quoted text where the value allows it.
void AppendValue(std::string& out, const Value& v) {
  std::string line = v.name.empty() ? "@=" : Quote(v.name) + "=";
  if (v.type == kRegSz && v.raw.size() % 2 == 0 && v.raw.size() >= 2 &&
      v.raw.compare(v.raw.size() - 2, 2, kNul16) == 0) {
    const std::string_view body = std::string_view(v.raw).substr(0, v.raw.size() - 2);
    const std::string utf8 = Utf16To8(body);
    if (!HasControl(utf8) && Utf8To16(utf8) == body) {
      out += line + Quote(utf8) + "\n";
      return;
    }
  }
  if (v.type == kRegDword && v.raw.size() == 4) {
    char buf[16];
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.raw[static_cast<size_t>(i)]);
    std::snprintf(buf, sizeof buf, "%08x", n);
    out += line + "dword:" + buf + "\n";
    return;
  }
  if (v.type == kRegBinary) {
    line += "hex:";
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    line += buf;
  }
  AppendHex(line, out, v.raw);
}

// `path` is the key's path; it grows by each child's name and is cut back
// after it. The depth of the recursion is bounded by kMaxKeyDepth.
void AppendKey(std::string& out, const Key& k, std::string& path, bool isRoot) {
  if (!isRoot || !k.values.empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const Value& v : k.values) AppendValue(out, v);
  }
  const size_t length = path.size();
  for (const Key& c : k.children) {
    path += '\\';
    path += c.name;
    AppendKey(out, c, path, false);
    path.resize(length);
  }
}

std::string Format(const std::array<Key, 5>& roots) {
  std::string out = std::string(kHeader5) + "\n";
  for (size_t i = 0; i < 5; ++i) {
    std::string path = RegRootName(kRegRoots[i]);
    AppendKey(out, roots[i], path, true);
  }
  return out;
}

bool ReadFileBytes(const fs::path& file, std::string& out, bool& exists) {
  const io::ReadResult r = io::ReadAll(file, out);
  exists = r != io::ReadResult::Missing;
  return r != io::ReadResult::Failed;
}

// The store is private to its user.
bool WriteAtomically(const fs::path& file, const std::string& bytes) {
  io::ReplaceOptions options;
  options.newFileMode = 0600;
  options.createFolders = true;
  return io::ReplaceFile(file, bytes, options);
}

}  // namespace

fs::path DefaultRegistryFile() {
  const fs::path base = XdgFolder("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base / "kestrix" / "registry.reg";
}

RegistryFile::RegistryFile(fs::path file) : file_(std::move(file)) {
  for (size_t i = 0; i < 5; ++i) roots_[i].name = RegRootName(kRegRoots[i]);
}

std::unique_ptr<RegistryFile> RegistryFile::InMemory(const std::string& regText) {
  auto r = std::unique_ptr<RegistryFile>(new RegistryFile(fs::path()));
  r->inMemory_ = true;
  ParseResult parsed = Parse(regText);
  r->roots_ = std::move(parsed.roots);
  for (size_t i = 0; i < 5; ++i) r->roots_[i].name = RegRootName(kRegRoots[i]);
  r->skipped_ = parsed.skipped;
  return r;
}

RegistryFile::~RegistryFile() {
  if (pending_) Save();
}

bool RegistryFile::EndUpdate() {
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ > 0 || !pending_) return true;
  pending_ = false;
  return Save();
}

bool RegistryFile::Commit() {
  if (updateDepth_ > 0) {
    pending_ = true;
    return true;
  }
  return Save();
}

void RegistryFile::Refresh() {
  if (pending_ || inMemory_) return;  // an update holds changes not yet written
  // No home folder (DefaultRegistryFile is empty): nothing is read and every
  // write fails.
  if (file_.empty()) {
    readFailed_ = true;
    return;
  }
  struct stat st {};
  Stamp now;
  now.valid = true;
  if (::stat(file_.c_str(), &st) == 0) {
    now.exists = true;
    now.dev = st.st_dev;
    now.ino = st.st_ino;
    now.size = st.st_size;
    now.mtime = st.st_mtim;
  }
  if (stamp_.valid && stamp_.exists == now.exists && stamp_.dev == now.dev && stamp_.ino == now.ino &&
      stamp_.size == now.size && stamp_.mtime.tv_sec == now.mtime.tv_sec && stamp_.mtime.tv_nsec == now.mtime.tv_nsec)
    return;
  stamp_ = now;
  std::string bytes;
  bool exists = false;
  readFailed_ = !ReadFileBytes(file_, bytes, exists);
  ParseResult r = Parse(readFailed_ ? std::string() : bytes);
  roots_ = std::move(r.roots);
  for (size_t i = 0; i < 5; ++i) roots_[i].name = RegRootName(kRegRoots[i]);
  skipped_ = r.skipped;
  original_ = exists && !readFailed_ ? bytes : std::string();
  // Whether the writer would reproduce this text is found out at the first
  // rewrite: reading never formats the store.
  keepOriginal_ = exists && !readFailed_;
  originalChecked_ = !keepOriginal_;
}

bool RegistryFile::Save() {
  if (inMemory_) return true;
  if (readFailed_) return false;
  fs::path target = file_;
  std::error_code ec;
  if (fs::is_symlink(file_, ec)) {
    fs::path real = fs::canonical(file_, ec);
    if (!ec) target = real;
  }
  if (!originalChecked_) {
    keepOriginal_ = Format(Parse(original_).roots) != original_;
    originalChecked_ = true;
  }
  if (keepOriginal_) {
    fs::path backup = target;
    backup += ".bak";
    if (!WriteAtomically(backup, original_)) {
      stamp_.valid = false;
      return false;
    }
    keepOriginal_ = false;
  }
  const std::string text = Format(roots_);
  if (!WriteAtomically(target, text)) {
    stamp_.valid = false;  // forget the change: read the file again
    return false;
  }
  stamp_.valid = false;
  Refresh();  // takes the new stamp
  // The text read back is what was written: nothing to keep.
  if (original_ == text) {
    keepOriginal_ = false;
    originalChecked_ = true;
  }
  return true;
}

int RegistryFile::SkippedLines() {
  Refresh();
  return skipped_;
}

Key* RegistryFile::Find(RegRoot root, const std::string& key) {
  Key* k = &roots_[static_cast<size_t>(root)];
  for (const std::string& name : KeyNames(text::ToUtf8(key))) {
    k = Child(*k, name);
    if (!k) return nullptr;
  }
  return k;
}

Key* RegistryFile::Make(RegRoot root, const std::string& key) {
  const std::vector<std::string> names = KeyNames(text::ToUtf8(key));
  // Checked before anything is added: a refused key leaves the tree as it was.
  if (!KeyFits(RegRootName(root), names, 0)) return nullptr;
  if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return HasControl(n); })) return nullptr;
  Key* k = &roots_[static_cast<size_t>(root)];
  for (const std::string& name : names) k = AddChild(*k, name);
  return k;
}

bool RegistryFile::KeyExists(RegRoot root, const std::string& key) {
  Refresh();
  return Find(root, key) != nullptr;
}

std::optional<RegValue> RegistryFile::ReadValue(RegRoot root, const std::string& key, const std::string& name) {
  Refresh();
  Key* k = Find(root, key);
  if (!k) return std::nullopt;
  Value* v = FindValue(*k, text::ToUtf8(name));
  if (!v) return std::nullopt;
  return ViewOf(*v);
}

std::vector<std::string> RegistryFile::SubKeys(RegRoot root, const std::string& key) {
  Refresh();
  std::vector<std::string> out;
  if (Key* k = Find(root, key))
    for (const Key& c : k->children) out.push_back(text::ToCp932(c.name));
  return out;
}

std::vector<std::string> RegistryFile::ValueNames(RegRoot root, const std::string& key) {
  Refresh();
  std::vector<std::string> out;
  if (Key* k = Find(root, key))
    for (const Value& v : k->values) out.push_back(text::ToCp932(v.name));
  return out;
}

bool RegistryFile::CreateKey(RegRoot root, const std::string& key) {
  Refresh();
  if (readFailed_) return false;
  if (Find(root, key)) return true;
  if (!Make(root, key)) return false;
  return Commit();
}

bool RegistryFile::WriteValue(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) {
  Refresh();
  if (readFailed_) return false;
  const std::string utf8Name = text::ToUtf8(name);
  if (HasControl(utf8Name)) return false;
  Key* k = Make(root, key);
  if (!k) return false;
  SetValue(*k, Value{utf8Name, value.type, RawOf(value)});
  return Commit();
}

bool RegistryFile::DeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  Refresh();
  if (readFailed_) return false;
  Key* k = Find(root, key);
  const std::string utf8Name = text::ToUtf8(name);
  if (!k || !FindValue(*k, utf8Name)) return false;
  RemoveValue(*k, utf8Name);
  return Commit();
}

bool RegistryFile::DeleteKey(RegRoot root, const std::string& key) {
  Refresh();
  if (readFailed_) return false;
  std::vector<std::string> names = KeyNames(text::ToUtf8(key));
  if (names.empty()) return false;
  Key* parent = &roots_[static_cast<size_t>(root)];
  for (size_t i = 0; parent && i + 1 < names.size(); ++i) parent = Child(*parent, names[i]);
  if (!parent || !Child(*parent, names.back())) return false;
  const std::string last = names.back();
  parent->children.erase(std::remove_if(parent->children.begin(), parent->children.end(),
                                        [&](const Key& c) { return SameName(c.name, last); }),
                         parent->children.end());
  return Commit();
}

}  // namespace kx::platform::linux_os
