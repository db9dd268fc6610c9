// netsonde --report in the lab's line of three routers, as a script runs
// it: its own process, with no display at all.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstdio>

#include "tests/netlab/lab.h"

namespace {

using netlab::env;

// The status stays -1 when the process yields no exit code, so neither an expected 0 nor an
// expected 1 can match it by accident.
struct Ran {
  int status = -1;
  QString out, err;
};

Ran report(const QStringList& words) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  // The child inherits the rest of the caller's environment. Without these removals a run from a
  // desktop session could find a display there, and the test would no longer show that none is
  // needed.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(name);
  p.setProcessEnvironment(e);
  p.start(NETSONDE_PROGRAM, QStringList{"--report"} + words);
  Ran r;
  // This is also false when the program could not be started. The result then keeps status -1 and
  // empty texts. After a kill, the second wait lets the process end before its QProcess is
  // destroyed.
  if (!p.waitForFinished(30'000)) {
    p.kill();
    p.waitForFinished(5'000);
    return r;
  }
  // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

TEST(ReportLab, TheDestinationAnswersInEachFormat) {
  NETLAB_REQUIRE_LAB();
  const QString dest = QString::fromStdString(env("NETLAB_DEST_IP"));
  const Ran text = report({dest, "--count", "5", "--interval", "0.5"});
  std::printf("%s", text.out.toUtf8().constData());
  ASSERT_EQ(text.status, 0) << text.err.toStdString();
  EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();
  EXPECT_TRUE(text.out.contains("Rounds:   5\n"));
  // Three routers, then the destination, every probe answered.
  const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 4);
  EXPECT_TRUE(lines.last().startsWith("  4  ")) << lines.last().toStdString();
  EXPECT_TRUE(lines.last().contains("(" + dest + ")")) << lines.last().toStdString();
  EXPECT_TRUE(lines.last().contains(" 0.0%      5 ")) << lines.last().toStdString();

  const Ran csv = report({dest, "--count", "2", "--interval", "0.2", "--format", "csv", "--proto",
                          "tcp", "--port", "80"});
  ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
  // One header line and four hops make five line ends.
  EXPECT_EQ(csv.out.count('\n'), 5) << csv.out.toStdString();
  const Ran json =
      report({dest, "--count", "2", "--interval", "0.2", "--format", "json", "--proto", "udp"});
  ASSERT_EQ(json.status, 0) << json.err.toStdString();
  EXPECT_TRUE(json.out.contains("\"protocol\": \"udp\""));
  // Four hops times two rounds gives eight, which holds only if every probe was answered.
  EXPECT_EQ(json.out.count("\"rtt_ms\""), 4 * 2) << json.out.toStdString();
}

TEST(ReportLab, AnAddressThatNeverAnswersIsStatusOne) {
  NETLAB_REQUIRE_LAB();
  // Beside the destination, on its link: no one is there.
  QString nobody = QString::fromStdString(env("NETLAB_DEST_IP"));
  nobody = nobody.left(nobody.lastIndexOf('.')) + ".99";
  const Ran r = report({nobody, "--count", "2", "--interval", "0.5", "--proto", "udp"});
  std::printf("%s", r.out.toUtf8().constData());
  EXPECT_EQ(r.status, 1) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("  1  ")) << r.out.toStdString();
}

}  // namespace
