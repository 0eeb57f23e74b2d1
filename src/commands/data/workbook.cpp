#include "commands/data/workbook.h"

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Shared pieces

bool ParseCellRef(const std::string& ref, int& row, int& col) {
  size_t i = 0;
  long long c = 0, r = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    c = c * 26 + (text::AsciiUpper(ref[i]) - 'A' + 1);
    if (c > 16384) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(ref[i]))) return false;
    r = r * 10 + (ref[i] - '0');
    if (r > 1048576) return false;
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
  bool Read(const std::string& name, std::string& out) const {
    zip_stat_t st;
    if (zip_stat(z_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    if (st.size > (512u << 20)) return false;  // not a part a workbook would hold
    zip_file_t* f = zip_fopen(z_, name.c_str(), 0);
    if (!f) return false;
    out.resize(static_cast<size_t>(st.size));
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    return n == static_cast<zip_int64_t>(st.size);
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
  return out;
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

class XlsxBook : public Workbook {
 public:
  bool Load(const fs::path& file, std::string& error) {
    file_ = file;
    ZipArchive z;
    if (!z.Open(file, ZIP_RDONLY)) {
      error = "not a zip archive";
      return false;
    }
    std::string workbookXml, relsXml;
    if (!z.Read("xl/workbook.xml", workbookXml) || !z.Read("xl/_rels/workbook.xml.rels", relsXml)) {
      error = "no workbook part";
      return false;
    }
    pugi::xml_document wb, rels;
    if (!wb.load_buffer(workbookXml.data(), workbookXml.size()) || !rels.load_buffer(relsXml.data(), relsXml.size())) {
      error = "damaged workbook part";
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
    std::string sst;
    if (z.Read("xl/sharedStrings.xml", sst)) {
      pugi::xml_document d;
      if (d.load_buffer(sst.data(), sst.size(), pugi::parse_default | pugi::parse_ws_pcdata))
        for (pugi::xml_node si : d.child("sst").children("si")) shared_.push_back(TextOf(si));
    }
    std::string styles;
    if (z.Read("xl/styles.xml", styles)) {
      pugi::xml_document d;
      if (d.load_buffer(styles.data(), styles.size())) {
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
      if (end && *end == '\0' && std::isfinite(d))
        return SerialDateText(d, styles_[style].first, styles_[style].second);
    }
    return v;
  }

  bool SetCell(int row, int col, const std::string& value) override {
    if (!current_) return false;
    Sheet& s = *current_;
    pugi::xml_node data = s.doc.child("worksheet").child("sheetData");
    if (!data) return false;
    const std::string ref = CellRef(row, col);
    // The cell a reader finds at (row, col), wherever the file keeps it (a
    // hand-made file may hold a cell under another row's element).
    pugi::xml_node c = FindCell(s, row, col);
    if (!c) c = NewCell(data, row, col, ref);
    if (c.child("f")) formulaCleared_.push_back({s.sheetId, ref});
    while (c.first_child()) c.remove_child(c.first_child());
    c.remove_attribute("t");
    if (IsDecimalNumber(value)) {
      c.append_child("v").text() = value.c_str();
    } else {
      c.append_attribute("t") = "inlineStr";
      pugi::xml_node t = c.append_child("is").append_child("t");
      t.append_attribute("xml:space") = "preserve";
      t.text() = value.c_str();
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
    // Replace the written parts in a copy, then put the copy in place.
    const fs::path tmp = file_.parent_path() / ("." + file_.filename().string() + ".kx-save");
    std::error_code ec;
    fs::copy_file(file_, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    ZipArchive z;
    if (!z.Open(tmp, 0)) {
      fs::remove(tmp, ec);
      return false;
    }
    std::vector<std::string> buffers;
    buffers.reserve(sheets_.size() + 1);
    auto replace = [&](const std::string& part, std::string bytes) {
      buffers.push_back(std::move(bytes));
      const std::string& b = buffers.back();
      zip_source_t* src = zip_source_buffer(z.Get(), b.data(), b.size(), 0);
      const zip_int64_t idx = zip_name_locate(z.Get(), part.c_str(), 0);
      if (!src || idx < 0 || zip_file_replace(z.Get(), static_cast<zip_uint64_t>(idx), src, 0) != 0) {
        if (src) zip_source_free(src);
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
    if (ok && !formulaCleared_.empty() && z.Has("xl/calcChain.xml")) {
      std::string chain;
      pugi::xml_document d;
      if (z.Read("xl/calcChain.xml", chain) && d.load_buffer(chain.data(), chain.size())) {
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
    if (!ok || zip_close(z.Get()) != 0) {
      fs::remove(tmp, ec);
      return false;
    }
    z.Release();
    // Keep the permissions of the file replaced.
    fs::permissions(tmp, fs::status(file_, ec).permissions(), ec);
    if (::rename(tmp.c_str(), file_.c_str()) != 0) {
      fs::remove(tmp, ec);
      return false;
    }
    io::SyncFolder(file_.parent_path());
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
    int lastRow = 0, lastCol = 0;
  };
  static uint64_t Key(int row, int col) { return (static_cast<uint64_t>(row) << 20) | static_cast<uint64_t>(col); }

  // A new cell (row, col) in its row's element, both in order (the row's
  // element made when missing).
  static pugi::xml_node NewCell(pugi::xml_node data, int row, int col, const std::string& ref) {
    pugi::xml_node r;
    for (pugi::xml_node x : data.children("row")) {
      const int n = x.attribute("r").as_int();
      if (n == row) {
        r = x;
        break;
      }
      if (n > row) {
        r = data.insert_child_before("row", x);
        r.append_attribute("r") = row;
        break;
      }
    }
    if (!r) {
      r = data.append_child("row");
      r.append_attribute("r") = row;
    }
    for (pugi::xml_node x : r.children("c")) {
      int cr = 0, cc = 0;
      if (!ParseCellRef(x.attribute("r").value(), cr, cc) || cr != row) continue;
      if (cc > col) {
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
    std::string xml;
    if (!z.Open(file_, ZIP_RDONLY) || !z.Read(s.part, xml)) return false;
    // Whitespace and the declaration are kept: the part is written back as
    // it was, but for the cells written.
    if (!s.doc.load_buffer(xml.data(), xml.size(),
                           pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata))
      return false;
    pugi::xml_node data = s.doc.child("worksheet").child("sheetData");
    if (!data) return false;
    int rowNo = 0;
    for (pugi::xml_node r : data.children("row")) {
      rowNo = r.attribute("r") ? r.attribute("r").as_int() : rowNo + 1;
      int colNo = 0;
      for (pugi::xml_node c : r.children("c")) {
        int cr = rowNo, cc = colNo + 1;
        if (c.attribute("r")) ParseCellRef(c.attribute("r").value(), cr, cc);
        colNo = cc;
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
  bool Load(const fs::path& file, std::string& error) {
    ZipArchive z;
    std::string xml;
    if (!z.Open(file, ZIP_RDONLY) || !z.Read("content.xml", xml) || !doc_.load_buffer(xml.data(), xml.size())) {
      error = "not an OpenDocument spreadsheet";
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
        Read(tables_[i]);
        return true;
      }
    }
    return false;
  }

 private:
  void Read(pugi::xml_node table) {
    Clear();
    long long row = 0;
    for (pugi::xml_node r : table.children()) {
      const std::string name = r.name();
      if (name != "table:table-row") continue;
      const long long rowRepeat = std::max(1LL, r.attribute("table:number-rows-repeated").as_llong(1));
      long long col = 0;
      for (pugi::xml_node c : r.children()) {
        const std::string cn = c.name();
        if (cn != "table:table-cell" && cn != "table:covered-table-cell") continue;
        const long long colRepeat = std::max(1LL, c.attribute("table:number-columns-repeated").as_llong(1));
        const std::string value = CellValue(c);
        if (!value.empty() && row + rowRepeat <= 1048576 && col + colRepeat <= 16384)
          for (long long rr = 0; rr < rowRepeat && rr < 1024; ++rr)
            for (long long cc = 0; cc < colRepeat && cc < 1024; ++cc)
              Put(static_cast<int>(row + rr + 1), static_cast<int>(col + cc + 1), value);
        col += colRepeat;
      }
      row += rowRepeat;
    }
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
      out += p.text().get();
      if (out.empty()) out += p.child_value();
    }
    return out;
  }
  pugi::xml_document doc_;
  std::vector<pugi::xml_node> tables_;
};

class XlsBook : public TableBook {
 public:
  ~XlsBook() override {
    if (handle_) freexl_close(handle_);
  }
  bool Load(const fs::path& file, std::string& error) {
    if (freexl_open(file.c_str(), &handle_) != FREEXL_OK) {
      handle_ = nullptr;
      error = "not a readable .xls workbook";
      return false;
    }
    unsigned count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
      error = "no sheets";
      return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      const char* name = nullptr;
      freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name);
      names_.push_back(name ? name : "");
    }
    return true;
  }
  bool SelectSheet(const std::string& name) override {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (name.empty() ? i == 0 : SameSheetName(names_[i], name)) {
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(i)) != FREEXL_OK) return false;
        Read();
        return true;
      }
    }
    return false;
  }

 private:
  void Read() {
    Clear();
    unsigned rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK) return;
    for (unsigned r = 0; r < rows && r < 65536; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) continue;
        std::string text;
        switch (v.type) {
          case FREEXL_CELL_INT:
            text = std::to_string(v.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            text = NumberText(v.value.double_value);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            text = v.value.text_value ? v.value.text_value : "";
            if (v.type != FREEXL_CELL_TEXT && v.type != FREEXL_CELL_SST_TEXT)
              std::replace(text.begin(), text.end(), '-', '/');
            break;
          default:
            break;
        }
        Put(static_cast<int>(r + 1), static_cast<int>(c + 1), text);
      }
  }
  const void* handle_ = nullptr;
  std::vector<std::string> names_;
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
        row.push_back(text::ToUtf8(field));
        field.clear();
      } else if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        row.push_back(text::ToUtf8(field));
        field.clear();
        rows_.push_back(std::move(row));
        row.clear();
        any = false;
      } else {
        field += c;
      }
    }
    if (any) {
      row.push_back(text::ToUtf8(field));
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
    return col >= 1 && col <= static_cast<int>(r.size()) ? r[static_cast<size_t>(col - 1)] : std::string();
  }
  bool SetCell(int row, int col, const std::string& value) override {
    if (rows_.size() < static_cast<size_t>(row)) rows_.resize(static_cast<size_t>(row));
    auto& r = rows_[static_cast<size_t>(row - 1)];
    if (r.size() < static_cast<size_t>(col)) r.resize(static_cast<size_t>(col));
    r[static_cast<size_t>(col - 1)] = value;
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
        const std::string f = text::ToCp932(r[j]);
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
  std::vector<std::vector<std::string>> rows_;
  bool dirty_ = false;
};

}  // namespace

std::unique_ptr<Workbook> Workbook::Open(const fs::path& file, std::string& error) {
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
    auto b = std::make_unique<OdsBook>();
    return b->Load(file, error) ? std::move(b) : nullptr;
  }
  if (ext == ".xls") {
    auto b = std::make_unique<XlsBook>();
    return b->Load(file, error) ? std::move(b) : nullptr;
  }
  auto b = std::make_unique<XlsxBook>();
  return b->Load(file, error) ? std::move(b) : nullptr;
}

}  // namespace kx::data
