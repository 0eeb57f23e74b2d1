// The option dialogs of the launch, open and uninstall steps: what they read
// back from a parameter, what they compose, and the run-as group.
#include "shell/dialogs/launch_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>

#include "player/sim_rig.h"
#include "qt_app.h"
#include "text/cp932.h"
#include "windows/string_cipher.h"

namespace kx::shell {
namespace {

std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

TEST(LaunchDialogs, LaunchReadsAndComposes) {
  test::App();
  struct Case {
    std::string param;  // as read
    std::string composed;
  } cases[] = {
      {"", ",r,"},  // the path box is empty: 設定 is disabled (below)
      {"/usr/bin/prog -a", "/usr/bin/prog -a,r,"},
      {"/opt/p!COMMA!q/prog,x,/work", "/opt/p!COMMA!q/prog,x,/work"},
      {"prog,n,", "prog,n,"},
      {"prog,X,", "prog,r,"},  // only "n" and "x" name a size
      {"prog,x,/w,alice," + windows::StringCipher::Encrypt("pa55"),
       "prog,x,/w,alice," + windows::StringCipher::Encrypt("pa55")},
      {"prog,x,/w,alice," + windows::StringCipher::Encrypt("pa55") + ",CORP",
       "prog,x,/w,alice," + windows::StringCipher::Encrypt("pa55") + ",CORP"},
      {"prog,x,/w,alice,abc", "prog,x,/w"},  // undecryptable: empty password, no run-as fields
  };
  for (const Case& c : cases) {
    LaunchDialog d(c.param, false);
    if (d.PathBox()->text().isEmpty()) {
      EXPECT_FALSE(d.SetButton()->isEnabled());
      continue;
    }
    EXPECT_TRUE(d.SetButton()->isEnabled()) << c.param;
    d.Confirm();
    EXPECT_EQ(d.Result(), c.composed) << c.param;
  }
}

TEST(LaunchDialogs, LaunchRunAsGroup) {
  test::App();
  LaunchDialog d("", false);
  EXPECT_FALSE(d.UserBox()->isEnabled());
  d.PathBox()->setText(U("/opt/a,b/prog"));
  d.SizeBox()->setCurrentIndex(1);
  d.FolderBox()->setText(U("/w,1"));
  d.RunAsBox()->setChecked(true);
  EXPECT_TRUE(d.UserBox()->isEnabled());
  EXPECT_EQ(d.PasswordBox()->echoMode(), QLineEdit::Password);
  d.UserBox()->setText(U("al,ice"));
  d.PasswordBox()->setText(U("日本,pw"));
  d.DomainBox()->setText(U("CO,RP"));
  d.Confirm();
  const std::vector<std::string> f = text::Split(d.Result(), ',');
  ASSERT_EQ(f.size(), 6u) << d.Result();
  EXPECT_EQ(f[0], "/opt/a!COMMA!b/prog");
  EXPECT_EQ(f[1], "n");
  EXPECT_EQ(f[2], "/w!COMMA!1");
  EXPECT_EQ(f[3], "al!COMMA!ice");
  EXPECT_EQ(windows::StringCipher::Decrypt(f[4]), C("日本,pw"));
  EXPECT_EQ(f[5], "CO!COMMA!RP");

  // An empty password writes no account, however the box is ticked.
  d.PasswordBox()->clear();
  d.Confirm();
  EXPECT_EQ(d.Result(), "/opt/a!COMMA!b/prog,n,/w!COMMA!1");

  LaunchDialog hidden("", true);
  EXPECT_TRUE(hidden.RunAsGroup()->isHidden());
}

TEST(LaunchDialogs, OpenReadsAndComposes) {
  test::App();
  struct Case {
    std::string param, composed;
  } cases[] = {
      {"/tmp/a.txt", "/tmp/a.txt,,r"},
      {"/tmp/a.txt,-x,x", "/tmp/a.txt,-x,x"},
      {"/tmp/a.txt,-x,N", "/tmp/a.txt,-x,r"},
      {"/tmp/a!COMMA!b,p!COMMA!q,n", "/tmp/a!COMMA!b,p!COMMA!q,n"},
  };
  for (const Case& c : cases) {
    OpenDialog d(c.param);
    d.Confirm();
    EXPECT_EQ(d.Result(), c.composed) << c.param;
  }
  OpenDialog d("");
  EXPECT_FALSE(d.SetButton()->isEnabled());
  d.PathBox()->setText(U("/tmp/a,b"));
  d.ParametersBox()->setText(U("1,2"));
  EXPECT_TRUE(d.SetButton()->isEnabled());
  d.Confirm();
  EXPECT_EQ(d.Result(), "/tmp/a!COMMA!b,1!COMMA!2,r");
}

TEST(LaunchDialogs, UninstallButtonsFollowTheEntryKind) {
  test::App();
  auto entry = [](const char* name, const char* un, const char* mod, bool noModify, bool noRemove) {
    system::UninstallEntry e;
    e.name = C(name);
    e.uninstall = un;
    e.modify = mod;
    e.noModify = noModify;
    e.noRemove = noRemove;
    return e;
  };
  UninstallDialog d(
      {entry("A,1", "u", "m", true, false), entry("B", "u", "m", false, true), entry("C", "u", "m", false, false),
       entry("D", "u", "", false, false), entry("E", "u", "m", true, true)},
      false);
  struct Case {
    int row;
    const char* kind;
    bool modify, remove, both;
  } cases[] = {{0, "[削除]", false, true, false},
               {1, "[変更]", true, false, false},
               {2, "[変更][削除]", true, true, false},
               {3, "[変更と削除]", false, false, true},
               {4, "[変更][削除]", true, true, false}};
  for (const Case& c : cases) {
    d.List()->setCurrentItem(d.List()->topLevelItem(c.row));
    EXPECT_EQ(d.List()->topLevelItem(c.row)->text(1), U(c.kind)) << c.row;
    EXPECT_EQ(!d.ModifyButton()->isHidden(), c.modify) << c.row;
    EXPECT_EQ(!d.RemoveButton()->isHidden(), c.remove) << c.row;
    EXPECT_EQ(!d.BothButton()->isHidden(), c.both) << c.row;
  }
  d.List()->setCurrentItem(d.List()->topLevelItem(0));
  d.Choose(C("削除"));
  EXPECT_EQ(d.Result(), C("A!COMMA!1,削除"));
  d.RunAsBox()->setChecked(true);
  d.UserBox()->setText(U("bob"));
  d.PasswordBox()->setText(U("pw"));
  d.Choose(C("削除"));
  const std::vector<std::string> f = text::Split(d.Result(), ',');
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[2], "bob");
  EXPECT_EQ(windows::StringCipher::Decrypt(f[3]), "pw");
}

TEST(LaunchDialogs, InterfaceIniHidesRunAs) {
  kx::testing::TempDir dir;
  const auto ini = dir.path / "Interface.ini";
  EXPECT_FALSE(HidesChangeUser(ini, C("ｱﾌﾟﾘｹｰｼｮﾝの起動")));  // no file
  std::ofstream(ini) << C("[Hide_ChangeUser]\r\nItem=ﾌﾟﾛｸﾞﾗﾑの追加と削除,ｱﾌﾟﾘｹｰｼｮﾝの起動\r\n");
  EXPECT_TRUE(HidesChangeUser(ini, C("ｱﾌﾟﾘｹｰｼｮﾝの起動")));
  EXPECT_TRUE(HidesChangeUser(ini, C("ﾌﾟﾛｸﾞﾗﾑの追加と削除")));
  EXPECT_FALSE(HidesChangeUser(ini, C("ｱﾌﾟﾘｹｰｼｮﾝ")));  // whole names only
}

}  // namespace
}  // namespace kx::shell
