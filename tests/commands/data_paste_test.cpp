// "読込み", "CSV   " and "Column" played on the simulated desktop.
#include "commands/data/data_paste.h"

#include <gtest/gtest.h>

#include <fstream>

#include "input/input_commands.h"
#include "player/player_kit.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

using document::ListKind;
namespace fs = std::filesystem;

struct PasteRig {
  SimRig rig;
  std::unique_ptr<PlayerKit> kit;
  std::unique_ptr<input::InputCommands> input;
  std::unique_ptr<data::DataPaste> data;

  PasteRig() {
    kit = std::make_unique<PlayerKit>(rig.doc, rig.clock, rig.desktop, &rig.desktop, nullptr, rig.host, rig.logger);
    input = std::make_unique<input::InputCommands>(kit->Player(), rig.desktop, rig.desktop, rig.clock, nullptr);
    input->Attach(kit->Player());
    data = std::make_unique<data::DataPaste>(kit->Player(), kit->Variables(), input->Keys(), &rig.desktop);
    data->Attach(kit->Player());
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const auto p = rig.dir.path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return text::ToCp932(p.string());
  }
  void Play(std::vector<std::string> begin, std::vector<std::string> repeat, std::vector<std::string> end, int count) {
    rig.List(ListKind::Begin) = std::move(begin);
    rig.List(ListKind::Repeat) = std::move(repeat);
    rig.List(ListKind::End) = std::move(end);
    rig.doc.content.countText = std::to_string(count);
    kit->Player().Start();
    rig.Run();
  }
  // The texts put on the clipboard, in order (UTF-8).
  std::vector<std::string> Clips() const {
    std::vector<std::string> out;
    for (const auto& l : rig.Ops("clipboard"))
      if (l.contains("text")) out.push_back(l["text"]);
    return out;
  }
  // Paste keystrokes (Ctrl+V presses).
  int Pastes() const {
    int n = 0;
    for (const auto& l : rig.Ops("key"))
      if (l["vk"] == 'V' && !l["up"].get<bool>()) ++n;
    return n;
  }
  std::vector<std::string> Vars() const {
    std::vector<std::string> out;
    for (const auto& v : kit->Variables().List()) out.push_back(text::ToUtf8(v.name) + "=" + text::ToUtf8(v.value));
    return out;
  }
};

std::string R(const std::string& tag, const std::string& param) {
  return Step(0, 0, 0, tag, param, ListKind::Repeat);
}
std::string B(const std::string& tag, const std::string& param) {
  return Step(0, 0, 0, tag, param);
}

TEST(ReadData, LineChoiceByRepetitionAndRunningOut) {
  struct Case {
    const char* option;  // "" none
    int count;
    std::vector<std::string> clips;
    bool endPlayed;
  } cases[] = {
      {",3", 3, {"c", "", "e"}, true},          // start line 3: lines 3, 4, 5 (line 4 is empty)
      {"", 5, {"a", "b", "c", "", "e"}, true},  // five lines, count 5
      {"", 7, {"a", "b", "c", "", "e"}, true},  // the sixth repetition runs out: the End list plays
      {",x", 2, {"a", "b"}, true},              // a start that is no integer counts as 1
  };
  for (const Case& c : cases) {
    PasteRig r;
    const std::string file = r.File("names.txt", "a\r\nb\nc\r\n\r\ne\r\n");
    r.Play({}, {R("読込み", file + c.option)}, {B("ｷｰOnly", "x")}, c.count);
    EXPECT_EQ(r.Clips(), c.clips) << c.option << " " << c.count;
    EXPECT_EQ(r.Pastes(), static_cast<int>(c.clips.size()));
  }
  // "S": the clipboard only, nothing pasted.
  PasteRig r;
  const std::string file = r.File("t.txt", "one\ntwo");  // a last line without a break is a line
  r.Play({}, {R("読込み", file + ",S")}, {}, 2);
  EXPECT_EQ(r.Clips(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r.Pastes(), 0);
}

TEST(ReadData, WholeFileOutsideTheRepeatListAndMissingFiles) {
  PasteRig r;
  const std::string file = r.File("ab.txt", "a\nb");
  r.Play({B("読込み", file)}, {}, {}, 1);
  EXPECT_EQ(r.Clips(), std::vector<std::string>{"a\r\nb\r\n"});
  EXPECT_EQ(r.Pastes(), 1);
  // A missing file, or a folder in its place, stops playback: the End list
  // does not play.
  for (const char* name : {"none.txt", ""}) {
    PasteRig m;
    m.Play({}, {R("読込み", text::ToCp932((m.rig.dir.path / name).string()))}, {B("ｷｰOnly", "x")}, 3);
    EXPECT_TRUE(m.Clips().empty()) << name;
    for (const auto& k : m.rig.Ops("key")) EXPECT_TRUE(k["up"].get<bool>()) << name;  // only the releases of Stop
    EXPECT_FALSE(m.kit->Player().Playing());
  }
}

// The whole file read at once splits into the same lines as the lines looked
// up one by one.
TEST(ReadData, WholeFileAndSingleLinesSplitAlike) {
  const struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", "a\nb\n\nc\n", {"a", "b", "", "c"}},        {"CR LF", "a\r\nb\r\n\r\nc\r\n", {"a", "b", "", "c"}},
      {"CR", "a\rb\r\rc\r", {"a", "b", "", "c"}},        {"no final break", "a\r\nb\nc", {"a", "b", "c"}},
      {"mixed", "\r\n\n\r\r\nx", {"", "", "", "", "x"}}, {"empty", "", {}},
  };
  PasteRig r;
  data::LineIndex index;
  for (const Case& c : cases) {
    const fs::path file = r.rig.dir.path / c.name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    std::vector<std::string> lines;
    ASSERT_EQ(index.AllLines(file, lines), data::LineIndex::Result::Line) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    std::string text, joined;
    ASSERT_EQ(index.AllText(file, text), data::LineIndex::Result::Line) << c.name;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      std::string line;
      ASSERT_EQ(index.LineAt(file, i, line), data::LineIndex::Result::Line) << c.name << " " << i;
      EXPECT_EQ(line, c.lines[i]) << c.name << " " << i;
      joined += line + "\r\n";
    }
    EXPECT_EQ(text, joined) << c.name;
    std::string past;
    EXPECT_EQ(index.LineAt(file, c.lines.size(), past), data::LineIndex::Result::RunOut) << c.name;
  }
  // Only the files used last keep their index.
  for (int i = 0; i < 20; ++i) {
    const fs::path file = r.rig.dir.path / ("n" + std::to_string(i));
    std::ofstream(file) << i << "\n";
    std::string line;
    ASSERT_EQ(index.LineAt(file, 0, line), data::LineIndex::Result::Line);
    EXPECT_EQ(line, std::to_string(i));
  }
  EXPECT_EQ(index.IndexedFiles(), data::LineIndex::kMaxFiles);
}

TEST(Csv, RowsAndColumns) {
  PasteRig r;
  const std::string file = r.File("d.csv", "a,b,c\nx,\"1,5\",y\n\n");
  r.Play({},
         {R("CSV   ", file), R("Column", "0"), R("Column", "2"), R("Column", "4"), R("Column", "1,!CLIP!"),
          R("Column", "3,$third$")},
         {}, 3);
  // Row 2 splits at the comma inside the quotes: four fields, quotes kept.
  EXPECT_EQ(r.Clips(), (std::vector<std::string>{"a,b,c", "b", "a", "x,\"1,5\",y", "\"1", "y", "x", "", ""}));
  EXPECT_EQ(r.data->CsvFields(), std::vector<std::string>{""});  // an empty line is one empty field
  // Row 3 has one field: column 3 leaves the variable as row 2 set it.
  EXPECT_EQ(r.Vars(), std::vector<std::string>{"$third$=5\""});
}

TEST(Csv, ColumnBeforeAnyRowAndOutside) {
  PasteRig r;
  r.Play({}, {R("Column", "0"), R("Column", "1"), R("Column", "-1"), R("Column", "0,")}, {}, 1);
  // 0 pastes an empty text; 1 and -1 do nothing; an empty destination is a
  // variable without a name: nothing is set and nothing pasted.
  EXPECT_EQ(r.Clips(), std::vector<std::string>{""});
  EXPECT_EQ(r.Pastes(), 1);
}

TEST(DataPaste, HostileFilesEndTheStepWithoutHarm) {
  // A binary file read as lines: bytes pass through, NULs included, and playback goes on.
  PasteRig b;
  const std::string bin = b.File("a.bin", std::string("\x00\xff\x81\n\x89PNG\x00\x1a", 10));
  b.Play({}, {R("読込み", bin + ",S"), R("ｷｰOnly", "x")}, {}, 2);
  EXPECT_EQ(b.rig.Ops("clipboard").size(), 2u);
  int xs = 0;
  for (const auto& k : b.rig.Ops("key")) xs += k["vk"] == 'X' && !k["up"].get<bool>();
  EXPECT_EQ(xs, 2);
  // A 1 MB line of 100,000 fields: the last field is reachable and one past it does nothing.
  PasteRig c;
  std::string line;
  for (int i = 1; i <= 100000; ++i) line += (i > 1 ? "," : "") + std::to_string(i) + std::string(4, 'z');
  line += std::string(size_t{1} << 20, 'q');  // the last field alone is over 1 MB
  const std::string csv = c.File("wide.csv", line + "\r\n");
  c.Play({}, {R("CSV   ", csv), R("Column", "99999,$a$"), R("Column", "100001,$b$")}, {}, 1);
  EXPECT_EQ(c.data->CsvFields().size(), 100000u);
  EXPECT_EQ(c.Vars(), std::vector<std::string>{"$a$=99999zzzz"});
}

}  // namespace
}  // namespace kx::testing
