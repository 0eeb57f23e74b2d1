#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <filesystem>

#include "platform/linux/registry_file.h"
#include "qt_app.h"

namespace kx::shell {
namespace {
namespace fs = std::filesystem;

template <typename Pred>
bool PumpUntil(Pred done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(SingleInstance, ALaterCopyFailsAndActivatesTheFirst) {
  test::App();
  const QString name = QString("KxTestMutex%1").arg(::getpid());
  const QString folder = QString::fromStdString(fs::temp_directory_path().string());
  int activated = 0;
  {
    SingleInstance first(name, folder);
    ASSERT_TRUE(first.Claim());
    QObject::connect(&first, &SingleInstance::activateRequested, [&] { ++activated; });
    SingleInstance second(name, folder);
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(PumpUntil([&] { return activated == 1; }, 3000));
    // Without a folder of its own there is no rule.
    EXPECT_TRUE(SingleInstance(name, QString()).Claim());
  }
  // Released with the first copy: the next one is first again.
  SingleInstance again(name, folder);
  EXPECT_TRUE(again.Claim());
}

// Two copies of the program with "Single" on, then off.
TEST(SingleInstance, SecondCopyOfTheProgramExitsOnlyWhenSingleIsOn) {
  test::App();
  fs::path dir = fs::temp_directory_path() / ("kx_single_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* d : {"config/kestrix", "home", "tmp", "base"}) fs::create_directories(dir / d);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
  env.insert("HOME", QString::fromStdString((dir / "home").string()));
  env.insert("TMPDIR", QString::fromStdString((dir / "tmp").string()));
  env.remove("XDG_RUNTIME_DIR");  // the lock goes to a private folder in TMPDIR
  env.insert("KESTRIX_HOME", QString::fromStdString((dir / "base").string()));

  for (bool single : {true, false}) {
    SCOPED_TRACE(single ? "Single on" : "Single off");
    {
      platform::linux_os::RegistryFile reg(dir / "config" / "kestrix" / "registry.reg");
      reg.WriteValue(platform::RegRoot::CurrentUser, "Software\\Kestrix\\Form", "Single",
                     platform::RegValue::Dword(single ? 1 : 0));
    }
    QProcess first, second;
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    first.start(KX_KESTRIX_BIN, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    fs::path lock = dir / "tmp" / ("kestrix-" + std::to_string(::geteuid())) /
                    ("KestrixMutex-" + std::to_string(::getuid()) + ".lock");
    if (single) {
      ASSERT_TRUE(PumpUntil([&] { return fs::exists(lock); }, 5000));
    } else {
      PumpUntil([] { return false; }, 500);
    }
    second.start(KX_KESTRIX_BIN, {});
    ASSERT_TRUE(second.waitForStarted(5000));
    bool secondEnded = second.waitForFinished(single ? 5000 : 1000);
    EXPECT_EQ(secondEnded, single);
    if (secondEnded) {
      EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    for (QProcess* p : {&first, &second}) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx::shell
