#include "commands/data/workbook.h"

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "io/confine.h"
#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {
namespace fs = std::filesystem;

namespace {

// The sheet's limits: cells past them are not read.
constexpr long long kMaxRow = 1048576;
constexpr long long kMaxCol = 16384;
// The last serial a date can show: 9999/12/31.
constexpr double kLastSerialDay = 2958465;

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

bool ParseCellRef(const std::string& ref, int& row, int& col) {
  size_t i = 0;
  long long c = 0, r = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    c = c * 26 + (text::AsciiUpper(ref[i]) - 'A' + 1);
    if (c > kMaxCol) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(ref[i]))) return false;
    r = r * 10 + (ref[i] - '0');
    if (r > kMaxRow) return false;
  }
  if (r < 1) return false;
  row = static_cast<int>(r);
  col = static_cast<int>(c);
  return true;
}

std::string CellRef(int row, int col) {
  std::string letters;
  for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

std::string SerialDateText(double serial, bool date, bool time) {
  // No date shows a serial outside 0..9999/12/31: the number as it is.
  if (!(serial >= 0 && serial < kLastSerialDay + 1)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", serial);
    return buf;
  }
  // Day 0 is 1899-12-30 (the 1900 leap-year mistake folded in).
  const double days = std::floor(serial);
  long long secs = std::llround((serial - days) * 86400.0);
  long long day = static_cast<long long>(days);
  if (secs >= 86400) {
    secs -= 86400;
    ++day;
  }
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  long long z = day - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[64];
  std::string out;
  if (date) {
    std::snprintf(buf, sizeof buf, "%04lld/%02lld/%02lld", y, m, d);
    out = buf;
  }
  if (time) {
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

namespace {

// Sheet names are told apart regardless of the case of their letters, as
// spreadsheet programs do.
bool SameSheetName(const std::string& a, const std::string& b) {
  return text::SameTextAscii(a, b);
}

// A decimal number as a cell would store it.
bool IsDecimalNumber(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool exp = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, exp = true;
    if (!exp) return false;
  }
  return i == s.size() && s.size() <= 40;
}

std::string NumberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// A number format that shows a date or a time: (date, time).
std::pair<bool, bool> DateFormatKind(int numFmtId, const std::string& code) {
  if (numFmtId >= 14 && numFmtId <= 17) return {true, false};
  if (numFmtId == 22) return {true, true};
  if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 45 && numFmtId <= 47)) return {false, true};
  if (code.empty()) return {false, false};
  // Letters outside quotes and brackets decide.
  bool date = false, time = false, quoted = false, bracket = false;
  for (char ch : code) {
    if (ch == '"') quoted = !quoted;
    if (quoted) continue;
    if (ch == '[') bracket = true;
    if (ch == ']') bracket = false;
    if (bracket) continue;
    const char c = text::AsciiLower(ch);
    if (c == 'y' || c == 'd') date = true;
    if (c == 'h' || c == 's') time = true;
  }
  return {date, time};
}

// What a book may still read of its XML parts: inflated bytes and markup
// (see WorkbookLimits).
struct XmlBudget {
  size_t bytes, markup;
  explicit XmlBudget(const WorkbookLimits& l) : bytes(l.xmlBytes), markup(l.xmlMarkup) {}
};

enum class Entry { Read, Missing, Damaged, TooLarge };

class ZipArchive {
 public:
  ~ZipArchive() {
    if (z_) zip_discard(z_);
  }
  bool Open(const fs::path& file, int flags) {
    int err = 0;
    z_ = zip_open(file.c_str(), flags, &err);
    return z_ != nullptr;
  }
  // Opens an archive held by `src` (which it then owns).
  bool Open(zip_source_t* src) {
    zip_error_t err;
    zip_error_init(&err);
    z_ = zip_open_from_source(src, 0, &err);
    zip_error_fini(&err);
    return z_ != nullptr;
  }
  // A part's bytes, counted against `budget` as they inflate: the sizes
  // the archive declares are not trusted.
  Entry Read(const std::string& name, std::string& out, size_t& budget) const {
    zip_file_t* f = zip_fopen(z_, name.c_str(), 0);
    if (!f) return Has(name) ? Entry::Damaged : Entry::Missing;
    out.clear();
    Entry result = Entry::Read;
    char buf[1 << 16];
    for (;;) {
      const zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        result = Entry::Damaged;
        break;
      }
      if (static_cast<size_t>(n) > budget) {
        result = Entry::TooLarge;
        break;
      }
      budget -= static_cast<size_t>(n);
      out.append(buf, static_cast<size_t>(n));
    }
    zip_fclose(f);
    if (result != Entry::Read) out.clear();
    return result;
  }
  // A part parsed into `doc`, within the book's budget.
  Entry ReadXml(const std::string& name, pugi::xml_document& doc, unsigned options, XmlBudget& budget) const {
    std::string xml;
    const Entry r = Read(name, xml, budget.bytes);
    if (r != Entry::Read) return r;
    // Each element or attribute takes one '<' or '=' at least: bounds the
    // parsed tree before it is built.
    const size_t markup =
        static_cast<size_t>(std::count(xml.begin(), xml.end(), '<') + std::count(xml.begin(), xml.end(), '='));
    if (markup > budget.markup) return Entry::TooLarge;
    budget.markup -= markup;
    return doc.load_buffer(xml.data(), xml.size(), options) ? Entry::Read : Entry::Damaged;
  }
  bool Has(const std::string& name) const {
    zip_stat_t st;
    return zip_stat(z_, name.c_str(), 0, &st) == 0;
  }
  zip_t* Get() { return z_; }
  void Release() { z_ = nullptr; }

 private:
  zip_t* z_ = nullptr;
};

// Cell text keeps characters XML cannot carry as _xHHHH_ (controls but tab
// and line feed, a carriage return that would read back as a line feed,
// U+FFFE and U+FFFF); an underscore that would start such an escape is
// itself written _x005F_.
bool IsTextEscape(const std::string& s, size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  for (size_t k = i + 2; k < i + 6; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
  return true;
}

std::string EscapeCellText(const std::string& s) {
  std::string out;
  char buf[16];
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned code = 0x110000;  // none
    if ((c < 0x20 && c != '\t' && c != '\n') || IsTextEscape(s, i)) {
      code = c;
    } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
      code = 0xFFFE | (static_cast<unsigned char>(s[i + 2]) & 1u);
      i += 2;
    }
    if (code == 0x110000) {
      out += s[i];
      continue;
    }
    std::snprintf(buf, sizeof buf, "_x%04X_", code);
    out += buf;
  }
  return out;
}

std::string UnescapeCellText(const std::string& s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned v = IsTextEscape(s, i) ? static_cast<unsigned>(std::stoul(s.substr(i + 2, 4), nullptr, 16)) : 0;
    if (!IsTextEscape(s, i) || (v >= 0xD800 && v <= 0xDFFF)) {
      out += s[i];
      continue;
    }
    if (v < 0x80) {
      out += static_cast<char>(v);
    } else if (v < 0x800) {
      out += static_cast<char>(0xC0 | (v >> 6));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (v >> 12));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    }
    i += 6;
  }
  return out;
}

std::string TextOf(const pugi::xml_node& n) {
  // <t> directly, or the runs of rich text.
  std::string out;
  for (pugi::xml_node c : n.children()) {
    const std::string name = c.name();
    if (name == "t")
      out += c.text().get();
    else if (name == "r")
      out += c.child("t").text().get();
  }
  return UnescapeCellText(out);
}

std::string Resolve(const std::string& base, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string dir = base.substr(0, base.rfind('/') + 1);
  std::string t = target;
  while (t.rfind("../", 0) == 0) {
    t = t.substr(3);
    if (!dir.empty()) dir.pop_back();
    dir = dir.substr(0, dir.rfind('/') + 1);
  }
  return dir + t;
}

// ---------------------------------------------------------------------------
// Office Open XML

// A reference piece of a formula moved by (dr, dc): "B2", "$B2", "B$2" (a
// cell), "B" (a column) or "2" (a row), as `kind` says; "$" parts stay.
// Empty when it is not such a piece; "#REF!" when it moves off the sheet.
enum class RefKind { Cell, Column, Row };
std::string ShiftRefPiece(const std::string& t, RefKind kind, int dr, int dc) {
  size_t i = 0;
  std::string out;
  if (kind != RefKind::Row) {
    const bool abs = i < t.size() && t[i] == '$';
    if (abs) ++i;
    long long col = 0;
    const size_t start = i;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])) && i - start < 3)
      col = col * 26 + (text::AsciiUpper(t[i++]) - 'A' + 1);
    if (i == start || col > kMaxCol) return {};
    if (!abs) col += dc;
    if (col < 1 || col > kMaxCol) return "#REF!";
    out = (abs ? "$" : "") + CellRef(0, static_cast<int>(col));
    out.pop_back();  // the row CellRef gives
  }
  if (kind != RefKind::Column) {
    const bool abs = i < t.size() && t[i] == '$';
    if (abs) ++i;
    long long row = 0;
    const size_t start = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < 7)
      row = row * 10 + (t[i++] - '0');
    if (i == start || row < 1 || row > kMaxRow) return {};
    if (!abs) row += dr;
    if (row < 1 || row > kMaxRow) return "#REF!";
    out += (abs ? "$" : "") + std::to_string(row);
  }
  return i == t.size() ? out : std::string();
}

// A formula's text as it reads in the cell (dr, dc) away: relative
// references move, texts, quoted sheet names, bracketed parts, sheet names
// and function names stay.
std::string ShiftFormula(const std::string& f, int dr, int dc) {
  auto word = [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '$' || ch == '_' || ch == '.' || ch == '\\' ||
           static_cast<unsigned char>(ch) >= 0x80;
  };
  std::vector<std::string> pieces;  // words, texts, bracketed parts and single other characters
  for (size_t i = 0; i < f.size();) {
    size_t j = i + 1;
    if (f[i] == '"' || f[i] == '\'') {
      // To the closing quote; a doubled quote is one inside.
      for (; j < f.size(); ++j) {
        if (f[j] != f[i]) continue;
        if (j + 1 < f.size() && f[j + 1] == f[i]) {
          ++j;
          continue;
        }
        break;
      }
      j = std::min(j + 1, f.size());
    } else if (f[i] == '[') {
      for (int depth = 1; j < f.size() && depth > 0; ++j) depth += f[j] == '[' ? 1 : f[j] == ']' ? -1 : 0;
    } else if (word(f[i])) {
      while (j < f.size() && word(f[j])) ++j;
    }
    pieces.push_back(f.substr(i, j - i));
    i = j;
  }
  std::string out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const std::string& p = pieces[k];
    const std::string next = k + 1 < pieces.size() ? pieces[k + 1] : std::string();
    // Sheet names (before "!"), function names and table names stay.
    if (!word(p[0]) || next == "!" || next == "(" || (!next.empty() && next[0] == '[')) {
      out += p;
      continue;
    }
    if (std::string moved = ShiftRefPiece(p, RefKind::Cell, dr, dc); !moved.empty()) {
      out += moved;
      continue;
    }
    // Whole columns (B:C) and rows (2:3) come in pairs.
    bool pair = false;
    if (next == ":" && k + 2 < pieces.size())
      for (RefKind kind : {RefKind::Column, RefKind::Row}) {
        const std::string from = ShiftRefPiece(p, kind, dr, dc), to = ShiftRefPiece(pieces[k + 2], kind, dr, dc);
        if (!from.empty() && !to.empty()) {
          out += from + ":" + to;
          k += 2;
          pair = true;
          break;
        }
      }
    if (!pair) out += p;
  }
  return out;
}

class XlsxBook : public Workbook {
 public:
  explicit XlsxBook(const WorkbookLimits& limits) : limits_(limits), budget_(limits) {}

  bool Load(const fs::path& file, std::string& error) {
    file_ = file;
    ZipArchive z;
    if (!z.Open(file, ZIP_RDONLY)) {
      error = "not a zip archive";
      return false;
    }
    pugi::xml_document wb, rels;
    const Entry w = z.ReadXml("xl/workbook.xml", wb, pugi::parse_default, budget_);
    const Entry read =
        w == Entry::Read ? z.ReadXml("xl/_rels/workbook.xml.rels", rels, pugi::parse_default, budget_) : w;
    if (read != Entry::Read) {
      error = read == Entry::Missing    ? "no workbook part"
              : read == Entry::TooLarge ? "too large a workbook"
                                        : "damaged workbook part";
      return false;
    }
    std::map<std::string, std::string> targets;
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
      targets[r.attribute("Id").value()] = Resolve("xl/workbook.xml", r.attribute("Target").value());
    for (pugi::xml_node s : wb.child("workbook").child("sheets").children("sheet")) {
      auto it = targets.find(s.attribute("r:id").value());
      if (it == targets.end()) continue;
      Sheet& sheet = sheets_.emplace_back();
      sheet.name = s.attribute("name").value();
      sheet.sheetId = s.attribute("sheetId").value();
      sheet.part = it->second;
    }
    if (sheets_.empty()) {
      error = "no sheets";
      return false;
    }
    // Damaged strings or styles leave their cells plain; too large ones
    // leave the book unread.
    pugi::xml_document sst;
    Entry part = z.ReadXml("xl/sharedStrings.xml", sst, pugi::parse_default | pugi::parse_ws_pcdata, budget_);
    if (part == Entry::Read)
      for (pugi::xml_node si : sst.child("sst").children("si")) shared_.push_back(TextOf(si));
    sst.reset();
    if (part != Entry::TooLarge) {
      pugi::xml_document d;
      part = z.ReadXml("xl/styles.xml", d, pugi::parse_default, budget_);
      if (part == Entry::Read) {
        std::map<int, std::string> codes;
        for (pugi::xml_node f : d.child("styleSheet").child("numFmts").children("numFmt"))
          codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
        for (pugi::xml_node xf : d.child("styleSheet").child("cellXfs").children("xf")) {
          const int id = xf.attribute("numFmtId").as_int();
          auto c = codes.find(id);
          styles_.push_back(DateFormatKind(id, c == codes.end() ? std::string() : c->second));
        }
      }
    }
    if (part == Entry::TooLarge) {
      error = "too large a workbook";
      return false;
    }
    return true;
  }

  bool SelectSheet(const std::string& name) override {
    for (size_t i = 0; i < sheets_.size(); ++i) {
      if (name.empty() ? i == 0 : SameSheetName(sheets_[i].name, name)) {
        if (!Parse(sheets_[i])) return false;
        current_ = &sheets_[i];
        return true;
      }
    }
    return false;
  }

  std::string CellText(int row, int col) override {
    if (!current_) return {};
    pugi::xml_node c = FindCell(*current_, row, col);
    if (!c) return {};
    const std::string t = c.attribute("t").value();
    const std::string v = c.child("v").text().get();
    if (t == "s") {
      const size_t i = static_cast<size_t>(c.child("v").text().as_ullong(~0ull));
      return i < shared_.size() ? shared_[i] : std::string();
    }
    if (t == "inlineStr") return TextOf(c.child("is"));
    if (t == "b") return v == "1" ? "TRUE" : v.empty() ? "" : "FALSE";
    if (t == "str" || t == "e") return v;
    if (v.empty()) return {};
    const unsigned style = c.attribute("s").as_uint();
    if (style < styles_.size() && (styles_[style].first || styles_[style].second)) {
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      if (end && *end == '\0' && d >= 0 && d < kLastSerialDay + 1)
        return SerialDateText(d, styles_[style].first, styles_[style].second);
    }
    return v;
  }

  bool SetCell(int row, int col, const std::string& value) override {
    if (!current_ || row < 1 || row > kMaxRow || col < 1 || col > kMaxCol) return false;
    Sheet& s = *current_;
    pugi::xml_node data = s.doc.child("worksheet").child("sheetData");
    if (!data) return false;
    const std::string ref = CellRef(row, col);
    // The cell a reader finds at (row, col), wherever the file keeps it (a
    // hand-made file may hold a cell under another row's element).
    pugi::xml_node c = FindCell(s, row, col);
    if (!c) c = NewCell(s, data, row, col, ref);
    if (pugi::xml_node f = c.child("f")) {
      formulaCleared_.push_back({s.sheetId, ref});
      // The cell holding a shared formula's text: the others of its group
      // get the formula written out.
      if (std::string(f.attribute("t").value()) == "shared" && *f.text().get())
        UnshareFormula(s, c, f.attribute("si").value(), f.text().get(), row, col);
    }
    while (c.first_child()) c.remove_child(c.first_child());
    c.remove_attribute("t");
    if (IsDecimalNumber(value)) {
      c.append_child("v").text() = value.c_str();
    } else {
      c.append_attribute("t") = "inlineStr";
      pugi::xml_node t = c.append_child("is").append_child("t");
      t.append_attribute("xml:space") = "preserve";
      t.text() = EscapeCellText(value).c_str();
    }
    s.index[Key(row, col)] = c;
    s.dirty = true;
    s.lastRow = std::max(s.lastRow, row);
    s.lastCol = std::max(s.lastCol, col);
    if (pugi::xml_node dim = s.doc.child("worksheet").child("dimension"))
      dim.attribute("ref") = ("A1:" + CellRef(std::max(1, s.lastRow), std::max(1, s.lastCol))).c_str();
    return true;
  }

  std::pair<int, int> LastCell() override {
    if (!current_) return {0, 0};
    return {current_->lastRow, current_->lastCol};
  }

  bool Save() override {
    bool any = false;
    for (const Sheet& s : sheets_) any = any || s.dirty;
    if (!any) return true;
    // The new archive is made in memory from the file's bytes, the written
    // parts replaced, and then replaces the file.
    std::string current;
    if (io::ReadAll(file_, current) != io::ReadResult::Read) return false;
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(current.data(), current.size(), 0, &zerr);
    zip_error_fini(&zerr);
    if (!src) return false;
    ZipArchive z;
    if (!z.Open(src)) {
      zip_source_free(src);
      return false;
    }
    // Kept past the archive's close: it then holds the new archive.
    zip_source_keep(src);
    struct SourceRef {
      zip_source_t* s;
      ~SourceRef() { zip_source_free(s); }
    } srcRef{src};
    std::vector<std::string> buffers;
    buffers.reserve(sheets_.size() + 1);
    auto replace = [&](const std::string& part, std::string bytes) {
      buffers.push_back(std::move(bytes));
      const std::string& b = buffers.back();
      zip_source_t* part_src = zip_source_buffer(z.Get(), b.data(), b.size(), 0);
      const zip_int64_t idx = zip_name_locate(z.Get(), part.c_str(), 0);
      if (!part_src || idx < 0 || zip_file_replace(z.Get(), static_cast<zip_uint64_t>(idx), part_src, 0) != 0) {
        if (part_src) zip_source_free(part_src);
        return false;
      }
      return true;
    };
    bool ok = true;
    for (const Sheet& s : sheets_) {
      if (!s.dirty) continue;
      std::ostringstream out;
      s.doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
      ok = ok && replace(s.part, out.str());
    }
    // A formula overwritten by a value leaves the calculation chain.
    if (ok && !formulaCleared_.empty()) {
      pugi::xml_document d;
      XmlBudget budget(limits_);
      if (z.ReadXml("xl/calcChain.xml", d, pugi::parse_default, budget) == Entry::Read) {
        pugi::xml_node root = d.child("calcChain");
        std::string sheetOfLast;
        for (pugi::xml_node c = root.first_child(); c;) {
          pugi::xml_node next = c.next_sibling();
          if (c.attribute("i")) sheetOfLast = c.attribute("i").value();
          for (const auto& [sheetId, ref] : formulaCleared_)
            if (sheetId == sheetOfLast && ref == c.attribute("r").value()) {
              root.remove_child(c);
              break;
            }
          c = next;
        }
        std::ostringstream out;
        d.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        ok = replace("xl/calcChain.xml", out.str());
      }
    }
    if (!ok || zip_close(z.Get()) != 0) return false;
    z.Release();
    if (zip_source_open(src) != 0) return false;
    const bool written = io::ReplaceFileWith(file_, [&](int fd) {
      char buf[1 << 16];
      for (;;) {
        const zip_int64_t n = zip_source_read(src, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!io::WriteAll(fd, std::string_view(buf, static_cast<size_t>(n)))) return false;
      }
    });
    zip_source_close(src);
    if (!written) return false;
    for (Sheet& s : sheets_) s.dirty = false;
    formulaCleared_.clear();
    return true;
  }

 private:
  struct Sheet {
    std::string name, sheetId, part;
    pugi::xml_document doc;
    bool parsed = false;
    bool dirty = false;
    std::unordered_map<uint64_t, pugi::xml_node> index;
    std::map<int, pugi::xml_node> rows;  // the first element of each row number
    int lastRow = 0, lastCol = 0;
  };
  static uint64_t Key(int row, int col) { return (static_cast<uint64_t>(row) << 20) | static_cast<uint64_t>(col); }

  // The cells whose formula is shared group `si` (but `from`, at (row,
  // col), which holds its text) get the formula as it reads in each.
  static void UnshareFormula(Sheet& s, pugi::xml_node from, const std::string& si, const std::string& text, int row,
                             int col) {
    for (const auto& [key, c] : s.index) {
      pugi::xml_node f = c.child("f");
      if (c == from || !f || std::string(f.attribute("t").value()) != "shared" || si != f.attribute("si").value())
        continue;
      const int r = static_cast<int>(key >> 20), cc = static_cast<int>(key & 0xFFFFF);
      f.remove_attribute("t");
      f.remove_attribute("ref");
      f.remove_attribute("si");
      f.text() = ShiftFormula(text, r - row, cc - col).c_str();
    }
  }

  // Sets a row's or cell's r attribute.
  static void SetRef(pugi::xml_node n, const char* ref) {
    pugi::xml_attribute a = n.attribute("r");
    if (!a) a = n.prepend_attribute("r");
    a.set_value(ref);
  }

  // A new cell (row, col) in its row's element, both in order (the row's
  // element made when missing). Rows and cells lacking r are numbered as
  // Parse numbers them; the one the new element goes before is given its
  // number, as it would otherwise count on from the new one.
  static pugi::xml_node NewCell(Sheet& s, pugi::xml_node data, int row, int col, const std::string& ref) {
    pugi::xml_node r;
    auto next = s.rows.lower_bound(row);
    if (next != s.rows.end() && next->first == row) {
      r = next->second;
    } else {
      if (next != s.rows.end()) {
        SetRef(next->second, std::to_string(next->first).c_str());
        r = data.insert_child_before("row", next->second);
      } else {
        r = data.append_child("row");
      }
      r.append_attribute("r") = row;
      s.rows.emplace(row, r);
    }
    int colNo = 0;
    for (pugi::xml_node x : r.children("c")) {
      int cr = row, cc = colNo + 1;
      const bool numbered = x.attribute("r") && ParseCellRef(x.attribute("r").value(), cr, cc);
      colNo = cc;
      if (cr == row && cc > col && cc <= kMaxCol) {
        if (!numbered) SetRef(x, CellRef(row, cc).c_str());
        pugi::xml_node c = r.insert_child_before("c", x);
        c.append_attribute("r") = ref.c_str();
        return c;
      }
    }
    pugi::xml_node c = r.append_child("c");
    c.append_attribute("r") = ref.c_str();
    return c;
  }

  bool Parse(Sheet& s) {
    if (s.parsed) return true;
    ZipArchive z;
    // Whitespace and the declaration are kept: the part is written back as
    // it was, but for the cells written.
    if (!z.Open(file_, ZIP_RDONLY) ||
        z.ReadXml(s.part, s.doc, pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata, budget_) !=
            Entry::Read) {
      s.doc.reset();
      return false;
    }
    pugi::xml_node data = s.doc.child("worksheet").child("sheetData");
    if (!data) return false;
    long long rowNo = 0;
    for (pugi::xml_node r : data.children("row")) {
      // A row lacking r follows the one before; numbers outside the sheet
      // stay just outside it, and their cells are left out.
      rowNo = std::clamp(r.attribute("r") ? r.attribute("r").as_llong() : rowNo + 1, 0LL, kMaxRow + 1);
      if (rowNo >= 1 && rowNo <= kMaxRow) s.rows.emplace(static_cast<int>(rowNo), r);
      int colNo = 0;
      for (pugi::xml_node c : r.children("c")) {
        int cr = static_cast<int>(rowNo), cc = colNo + 1;
        if (c.attribute("r")) ParseCellRef(c.attribute("r").value(), cr, cc);
        colNo = cc;
        if (cr < 1 || cr > kMaxRow || cc > kMaxCol) continue;
        s.index[Key(cr, cc)] = c;
        if (c.child("v") || c.child("is")) {
          s.lastRow = std::max(s.lastRow, cr);
          s.lastCol = std::max(s.lastCol, cc);
        }
      }
    }
    s.parsed = true;
    return true;
  }

  pugi::xml_node FindCell(Sheet& s, int row, int col) {
    auto it = s.index.find(Key(row, col));
    return it == s.index.end() ? pugi::xml_node() : it->second;
  }

  fs::path file_;
  WorkbookLimits limits_;
  XmlBudget budget_;          // what the book may still read
  std::deque<Sheet> sheets_;  // stays in place: current_ points into it
  Sheet* current_ = nullptr;
  std::vector<std::string> shared_;
  std::vector<std::pair<bool, bool>> styles_;
  std::vector<std::pair<std::string, std::string>> formulaCleared_;  // (sheetId, cell)
};

// ---------------------------------------------------------------------------
// Read-only books: every cell of the chosen sheet in memory

class TableBook : public Workbook {
 public:
  bool SetCell(int, int, const std::string&) override { return false; }
  bool Save() override { return true; }
  std::string CellText(int row, int col) override {
    auto it = cells_.find({row, col});
    return it == cells_.end() ? std::string() : it->second;
  }
  std::pair<int, int> LastCell() override { return {lastRow_, lastCol_}; }

 protected:
  void Put(int row, int col, std::string value) {
    if (value.empty()) return;
    lastRow_ = std::max(lastRow_, row);
    lastCol_ = std::max(lastCol_, col);
    cells_[{row, col}] = std::move(value);
  }
  void Clear() {
    cells_.clear();
    lastRow_ = lastCol_ = 0;
  }
  std::map<std::pair<int, int>, std::string> cells_;
  int lastRow_ = 0, lastCol_ = 0;
};

class OdsBook : public TableBook {
 public:
  explicit OdsBook(const WorkbookLimits& limits) : limits_(limits) {}

  bool Load(const fs::path& file, std::string& error) {
    ZipArchive z;
    XmlBudget budget(limits_);
    const Entry r =
        z.Open(file, ZIP_RDONLY) ? z.ReadXml("content.xml", doc_, pugi::parse_default, budget) : Entry::Missing;
    if (r != Entry::Read) {
      error = r == Entry::TooLarge ? "too large a workbook" : "not an OpenDocument spreadsheet";
      return false;
    }
    for (pugi::xml_node t : doc_.child("office:document-content").child("office:body").child("office:spreadsheet"))
      if (std::string(t.name()) == "table:table") tables_.push_back(t);
    if (tables_.empty()) {
      error = "no sheets";
      return false;
    }
    return true;
  }
  bool SelectSheet(const std::string& name) override {
    for (size_t i = 0; i < tables_.size(); ++i) {
      if (name.empty() ? i == 0 : SameSheetName(tables_[i].attribute("table:name").value(), name)) {
        Clear();
        long long row = 0;
        size_t budget = limits_.cellBytes;
        if (ReadRows(tables_[i], row, budget, 0)) return true;
        Clear();
        return false;
      }
    }
    return false;
  }

 private:
  // The rows of a table, or of a group of rows in it (header rows, row
  // groups), from `row` on. Repeats place their cells up to the sheet's
  // limits; false when the cells would be past the book's budget.
  bool ReadRows(pugi::xml_node parent, long long& row, size_t& budget, int depth) {
    for (pugi::xml_node r : parent.children()) {
      if (row >= kMaxRow) break;
      const std::string name = r.name();
      if (name == "table:table-header-rows" || name == "table:table-row-group" || name == "table:table-rows") {
        if (depth < 16 && !ReadRows(r, row, budget, depth + 1)) return false;
        continue;
      }
      if (name != "table:table-row") continue;
      const long long rowRepeat = std::clamp(r.attribute("table:number-rows-repeated").as_llong(1), 1LL, kMaxRow - row);
      long long col = 0;
      for (pugi::xml_node c : r.children()) {
        if (col >= kMaxCol) break;
        const std::string cn = c.name();
        if (cn != "table:table-cell" && cn != "table:covered-table-cell") continue;
        const long long colRepeat =
            std::clamp(c.attribute("table:number-columns-repeated").as_llong(1), 1LL, kMaxCol - col);
        const std::string value = CellValue(c);
        if (!value.empty()) {
          const size_t cells = static_cast<size_t>(rowRepeat * colRepeat), cost = 64 + value.size();
          if (cells > budget / cost) return false;
          budget -= cells * cost;
          for (long long rr = 0; rr < rowRepeat; ++rr)
            for (long long cc = 0; cc < colRepeat; ++cc)
              Put(static_cast<int>(row + rr + 1), static_cast<int>(col + cc + 1), value);
        }
        col += colRepeat;
      }
      row += rowRepeat;
    }
    return true;
  }
  static std::string CellValue(pugi::xml_node c) {
    const std::string type = c.attribute("office:value-type").value();
    if (type == "float" || type == "percentage" || type == "currency") return c.attribute("office:value").value();
    if (type == "boolean") return std::string(c.attribute("office:boolean-value").value()) == "true" ? "TRUE" : "FALSE";
    if (type == "date") {
      std::string d = c.attribute("office:date-value").value();
      std::replace(d.begin(), d.end(), '-', '/');
      std::replace(d.begin(), d.end(), 'T', ' ');
      return d;
    }
    std::string out;
    for (pugi::xml_node p : c.children("text:p")) {
      if (!out.empty()) out += '\n';
      ParagraphText(p, out, 0);
    }
    return out;
  }
  // A paragraph's text: its pieces and those of spans and links within,
  // runs of spaces (<text:s text:c="n"/>), tabs and line breaks. A cell's
  // text stops at 64 KiB.
  static void ParagraphText(pugi::xml_node p, std::string& out, int depth) {
    constexpr size_t kMaxText = 64 << 10;
    for (pugi::xml_node n : p.children()) {
      if (out.size() >= kMaxText) return;
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        out += n.value();
        continue;
      }
      const std::string name = n.name();
      if (name == "text:s") {
        const long long count = std::clamp(n.attribute("text:c").as_llong(1), 1LL, static_cast<long long>(kMaxText));
        out.append(static_cast<size_t>(count), ' ');
      } else if (name == "text:tab") {
        out += '\t';
      } else if (name == "text:line-break") {
        out += '\n';
      } else if (name != "office:annotation" && name != "text:note" && depth < 16) {
        ParagraphText(n, out, depth + 1);
      }
    }
    if (out.size() > kMaxText) out.resize(kMaxText);
  }
  WorkbookLimits limits_;
  pugi::xml_document doc_;
  std::vector<pugi::xml_node> tables_;
};

// The .xls reader (FreeXL) decodes the whole book when it opens it: it
// allocates every sheet's declared cell grid up front, and turns each date
// serial into a date one day at a time. A small crafted file can so take
// gigabytes, or hours, inside the library, where nothing can stop it; and
// crafted books make it read and free memory that is not its own. The book
// is therefore read in a child process with a memory and time bound, which
// can do nothing but read files and answer (io::ConfineToReading);
// it hands back the sheets' names and cells, and a child that fails, runs
// out of memory or time, or says too much leaves the book unread.
namespace xls {

// What the child writes: per sheet 'S' <name>, then 'C' <row> <col> <text>
// per cell, or 'U' when the sheet cannot be read; 'E' at the end. Numbers are 32-bit little-endian, a text its
// length and bytes.
void PutNumber(std::string& out, uint32_t n) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
}
void PutText(std::string& out, const std::string& s) {
  PutNumber(out, static_cast<uint32_t>(s.size()));
  out += s;
}

std::string CellValueText(const FreeXL_CellValue& v) {
  switch (v.type) {
    case FREEXL_CELL_INT:
      return std::to_string(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return NumberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      return v.value.text_value ? v.value.text_value : "";
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
      std::string text = v.value.text_value ? v.value.text_value : "";
      std::replace(text.begin(), text.end(), '-', '/');
      return text;
    }
    default:
      return "";
  }
}

// The child's work: the whole book, encoded. Empty when it cannot be read.
std::string ReadBook(const fs::path& file) {
  const void* handle = nullptr;
  std::string out;
  unsigned count = 0;
  if (freexl_open(file.c_str(), &handle) == FREEXL_OK &&
      freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK && count > 0) {
    for (unsigned i = 0; i < count && i < 65536; ++i) {
      const char* name = nullptr;
      freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
      out += 'S';
      PutText(out, name ? name : "");
      unsigned rows = 0;
      unsigned short cols = 0;
      if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) != FREEXL_OK ||
          freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) {
        out += 'U';
        continue;
      }
      for (unsigned r = 0; r < rows && r < 65536; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
          FreeXL_CellValue v;
          if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
          const std::string text = CellValueText(v);
          if (text.empty()) continue;
          out += 'C';
          PutNumber(out, r + 1);
          PutNumber(out, c + 1u);
          PutText(out, text);
        }
    }
    out += 'E';
  }
  if (handle) freexl_close(handle);
  return out;
}

// The memory the process's data takes now (VmData), in bytes.
size_t DataSize() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) return static_cast<size_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) << 10;
  return 0;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

enum class Outcome { Read, Unreadable, TooLarge };

// Runs ReadBook in a child process within `limits`; its output in `out`.
Outcome ReadIsolated(const fs::path& file, const WorkbookLimits& limits, std::string& out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Outcome::Unreadable;
  const size_t dataNow = DataSize();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return Outcome::Unreadable;
  }
  if (pid == 0) {
    close(fds[0]);
    rlimit mem{};
    if (getrlimit(RLIMIT_DATA, &mem) == 0) {
      mem.rlim_cur = std::min<rlim_t>(mem.rlim_max, dataNow + limits.xlsMemory);
      setrlimit(RLIMIT_DATA, &mem);
    }
    // The reader has faults a crafted book can reach (it reads and frees
    // memory that is not its own): whatever it is made to do, it can only
    // read files and answer through the pipe, now descriptor 3.
    if (!io::ConfineToReading(fds[1])) _exit(1);
    WriteAll(3, ReadBook(file));
    _exit(0);
  }
  close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + limits.xlsTime;
  Outcome outcome = Outcome::Unreadable;
  char buf[1 << 16];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome = Outcome::TooLarge;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The child's output is whole only with its end mark.
      if (n == 0 && !out.empty() && out.back() == 'E') outcome = Outcome::Read;
      break;
    }
    if (out.size() + static_cast<size_t>(n) > limits.cellBytes) {
      outcome = Outcome::TooLarge;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

}  // namespace xls

class XlsBook : public TableBook {
 public:
  explicit XlsBook(const WorkbookLimits& limits) : limits_(limits) {}

  bool Load(const fs::path& file, std::string& error) {
    std::string bytes;
    const xls::Outcome outcome = xls::ReadIsolated(file, limits_, bytes);
    if (outcome == xls::Outcome::TooLarge) {
      error = "too large a workbook";
      return false;
    }
    if (outcome != xls::Outcome::Read || !Decode(bytes) || sheets_.empty()) {
      error = "not a readable .xls workbook";
      return false;
    }
    return true;
  }
  bool SelectSheet(const std::string& name) override {
    for (const Sheet& s : sheets_) {
      if (name.empty() ? &s == &sheets_.front() : SameSheetName(s.name, name)) {
        if (!s.readable) return false;
        Clear();
        for (const auto& [rc, text] : s.cells) Put(rc.first, rc.second, text);
        return true;
      }
    }
    return false;
  }

 private:
  struct Sheet {
    std::string name;
    bool readable = true;
    std::vector<std::pair<std::pair<int, int>, std::string>> cells;
  };

  // Takes the child's output apart; false when it is malformed.
  bool Decode(const std::string& bytes) {
    size_t at = 0;
    auto number = [&](uint32_t& n) {
      if (bytes.size() - at < 4) return false;
      n = 0;
      for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
      at += 4;
      return true;
    };
    auto text = [&](std::string& s) {
      uint32_t n = 0;
      if (!number(n) || bytes.size() - at < n) return false;
      s.assign(bytes, at, n);
      at += n;
      return true;
    };
    while (at < bytes.size()) {
      const char tag = bytes[at++];
      if (tag == 'E') return at == bytes.size();
      if (tag == 'S') {
        sheets_.emplace_back();
        if (!text(sheets_.back().name)) return false;
      } else if (tag == 'U' && !sheets_.empty()) {
        sheets_.back().readable = false;
      } else if (tag == 'C' && !sheets_.empty()) {
        uint32_t row = 0, col = 0;
        std::string value;
        if (!number(row) || !number(col) || !text(value) || row < 1 || row > 65536 || col < 1 || col > 65536)
          return false;
        sheets_.back().cells.push_back({{static_cast<int>(row), static_cast<int>(col)}, std::move(value)});
      } else {
        return false;
      }
    }
    return false;
  }

  WorkbookLimits limits_;
  std::vector<Sheet> sheets_;
};

// ---------------------------------------------------------------------------
// Comma-separated text

class CsvBook : public Workbook {
 public:
  bool Load(const fs::path& file, std::string& error) {
    file_ = file;
    std::string bytes;
    if (io::ReadAll(file, bytes) != io::ReadResult::Read) {
      error = "cannot read the file";
      return false;
    }
    // Fields may be quoted: "" is a quote, commas and line breaks inside
    // quotes belong to the field.
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      any = true;
      if (quoted) {
        if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c == '"' && field.empty()) {
        quoted = true;
      } else if (c == ',') {
        row.push_back(field);
        field.clear();
      } else if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        row.push_back(field);
        field.clear();
        rows_.push_back(std::move(row));
        row.clear();
        any = false;
      } else {
        field += c;
      }
    }
    if (any) {
      row.push_back(field);
      rows_.push_back(std::move(row));
    }
    return true;
  }
  bool SelectSheet(const std::string& name) override {
    // The one sheet is named after the file.
    return name.empty() || SameSheetName(file_.stem().string(), name);
  }
  std::string CellText(int row, int col) override {
    if (row < 1 || row > static_cast<int>(rows_.size())) return {};
    const auto& r = rows_[static_cast<size_t>(row - 1)];
    return col >= 1 && col <= static_cast<int>(r.size()) ? text::ToUtf8(r[static_cast<size_t>(col - 1)])
                                                         : std::string();
  }
  bool SetCell(int row, int col, const std::string& value) override {
    if (row < 1 || row > kMaxRow || col < 1 || col > kMaxCol) return false;
    if (rows_.size() < static_cast<size_t>(row)) rows_.resize(static_cast<size_t>(row));
    auto& r = rows_[static_cast<size_t>(row - 1)];
    if (r.size() < static_cast<size_t>(col)) r.resize(static_cast<size_t>(col));
    r[static_cast<size_t>(col - 1)] = text::ToCp932(value);
    dirty_ = true;
    return true;
  }
  std::pair<int, int> LastCell() override {
    int lastRow = 0, lastCol = 0;
    for (size_t i = 0; i < rows_.size(); ++i)
      for (size_t j = 0; j < rows_[i].size(); ++j)
        if (!rows_[i][j].empty()) {
          lastRow = static_cast<int>(i + 1);
          lastCol = std::max(lastCol, static_cast<int>(j + 1));
        }
    return {lastRow, lastCol};
  }
  bool Save() override {
    if (!dirty_) return true;
    std::string out;
    for (const auto& r : rows_) {
      for (size_t j = 0; j < r.size(); ++j) {
        if (j) out += ',';
        const std::string& f = r[j];
        if (f.find_first_of(",\"\r\n") != std::string::npos) {
          out += '"';
          for (char c : f) out += c == '"' ? std::string("\"\"") : std::string(1, c);
          out += '"';
        } else {
          out += f;
        }
      }
      out += "\r\n";
    }
    if (!io::ReplaceFile(file_, out)) return false;
    dirty_ = false;
    return true;
  }

 private:
  fs::path file_;
  // Each field's bytes as the file has them (unquoted): a save writes the
  // fields no step wrote exactly as they were read, whatever their coding.
  std::vector<std::vector<std::string>> rows_;
  bool dirty_ = false;
};

}  // namespace

std::unique_ptr<Workbook> Workbook::Open(const fs::path& file, std::string& error, const WorkbookLimits& limits) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    error = "no such file";
    return nullptr;
  }
  const std::string ext = text::LowerCaseAscii(file.extension().string());
  if (ext == ".csv") {
    auto b = std::make_unique<CsvBook>();
    return b->Load(file, error) ? std::move(b) : nullptr;
  }
  if (ext == ".ods") {
    auto b = std::make_unique<OdsBook>(limits);
    return b->Load(file, error) ? std::move(b) : nullptr;
  }
  if (ext == ".xls") {
    auto b = std::make_unique<XlsBook>(limits);
    return b->Load(file, error) ? std::move(b) : nullptr;
  }
  auto b = std::make_unique<XlsxBook>(limits);
  return b->Load(file, error) ? std::move(b) : nullptr;
}

}  // namespace kx::data
