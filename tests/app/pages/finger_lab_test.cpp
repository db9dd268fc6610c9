// The Finger page on the real sockets layer, against servers in the lab's
// destination namespace: the Debian finger server under inetd, as Debian
// installs it, and scripted servers that misbehave on purpose.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <string>

#include "app/pages/finger_page.h"
#include "net/error_texts.h"
#include "net/runs/finger_run.h"
#include "tests/app/pages/hex.h"
#include "tests/netlab/lab.h"
#include "tests/support/window_fixture.h"

namespace {

// Only spaces are cut, so line ends stay: "  a\r\n " gives "a\r\n". A string of nothing but spaces
// returns empty early, because the arithmetic below needs a real first position.
std::string trimBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A finger query by hand: the whole answer, read until the server closes
// (at most 10 s). An address with a colon is an IPv6 one.
std::string fingerByHand(const std::string& ip, const std::string& query) {
  // Zeroed storage large enough for either family. The branch taken writes the family through its
  // cast pointer, and socket() below reads it back as a.ss_family.
  sockaddr_storage a{};
  socklen_t length = 0;
  if (ip.find(':') != std::string::npos) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(79);
    ::inet_pton(AF_INET6, ip.c_str(), &a6->sin6_addr);
    length = sizeof *a6;
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
    a4->sin_family = AF_INET;
    a4->sin_port = htons(79);
    ::inet_pton(AF_INET, ip.c_str(), &a4->sin_addr);
    length = sizeof *a4;
  }
  const int fd = ::socket(a.ss_family, SOCK_STREAM, 0);
  std::string answer;
  // A failed connect or a short send leaves the answer empty, which the callers catch by checking
  // what they got. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
  // SIGPIPE that would end the test program.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), length) == 0 &&
      ::send(fd, query.data(), query.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(query.size())) {
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    // The 10 s limit applies to each wait for more data, not to the whole answer. The round limit
    // stops a server that never closes after at most 1000 reads of 4096 bytes.
    for (int rounds = 0; rounds < 1000 && ::poll(&p, 1, 10000) > 0; ++rounds) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      // Zero is the server's close and a negative value a failed read; either way the bytes
      // gathered so far are the result.
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

// Each test starts at most one server at a time on port 79, drives the page's own widgets through
// finger(), and compares the whole answer box with contacted() or sent() plus the expected tail.
// SetUp reads the destination's address, name and namespace before it opens the window, and the
// helpers build on those three strings.
class FingerLab : public ::testing::Test, public support::WindowFixture {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    destIp = netlab::env("NETLAB_DEST_IP");
    destName = netlab::env("NETLAB_DEST_NAME");
    destNs = netlab::env("NETLAB_NS_DEST");
    openOnLinux();
  }

  // Starts argv in the destination namespace and waits until port 79 listens.
  void startServer(const std::vector<std::string>& argv) {
    // The wait matters because a query sent before the server listens would be refused. With -H,
    // ss prints no heading, so grep finds a line only when a listener exists.
    server = netlab::startIn(destNs, argv);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(netlab::waitUntil(destNs, "ss -Hltn 'sport = :79' | grep -q ."))
        << "nothing listens on port 79";
  }
  void startScripted(const std::string& mode) {
    startServer({FINGER_SCRIPTED_SERVER, mode, "--address", destIp, "--lifetime", "90"});
  }
  void startFingerd() {
    // As Debian installs it: no forwarding.
    server = netlab::startFingerd("");
    ASSERT_TRUE(server.started());
  }
  // Runs after tests that never started a server and after ScriptedAnswers, which has already
  // stopped its own, so stop() has to accept both states.
  void TearDown() override { server.stop(); }

  // The box is read as soon as click() returns, so this relies on the page finishing the whole
  // run, waits included, inside the click.
  QString finger(const std::string& command, bool verbose = false) {
    window->findChild<QLineEdit*>("FingerCmd")->setText(QString::fromStdString(command));
    window->findChild<QRadioButton*>(verbose ? "verbose" : "OpProto(2)")->setChecked(true);
    window->findChild<QPushButton*>("GoFinger")->click();
    return window->findChild<OutputBox*>("FingerText")->text();
  }
  // Has no line end of its own, so a failure can follow as "\r\n" plus the error text, and sent()
  // can add its line the same way.
  QString contacted() const {
    return QString::fromStdString("Contacting host: " + destIp + "\r\nHost Name: " + destName);
  }
  QString sent() const { return contacted() + "\r\nFinger Command sent. Waiting for reply...\r\n"; }

  std::string destIp, destName, destNs;
  netlab::Process server;
};

TEST_F(FingerLab, TheDebianFingerServerAnswersAsItDoesByHand) {
  startFingerd();
  // The page reads until the server closes, so it shows what a query by
  // hand gets, however the server writes it.
  struct Case {
    std::string command;
    bool verbose;
    std::string query;
  };
  // The query column is what goes over the wire: a space before a plain query, "/W " before a
  // verbose one. In the last case only the final "@" splits off the host, so the server is sent "
  // root@<name>" and its reply to a forwarding request is compared too.
  const Case cases[] = {
      {"root@" + destName, false, " root\r\n"},
      {"@" + destName, false, " \r\n"},
      {destName, false, " \r\n"},
      {"root@" + destName, true, "/W root\r\n"},
      {"root@" + destName + "@" + destName, false, " root@" + destName + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + (c.verbose ? " (verbose)" : ""));
    const std::string shown = finger(c.command, c.verbose).toStdString();
    const std::string byHand = trimBlanks(fingerByHand(destIp, c.query));
    // Without this, a manual query that failed would match a page that showed no answer.
    ASSERT_FALSE(byHand.empty());
    EXPECT_EQ(shown, (sent() + "\r\n").toStdString() + byHand);
  }
}

TEST_F(FingerLab, RootAtTheServerIsAnsweredAboutRoot) {
  startFingerd();
  const QString shown = finger("root@" + destName);
  std::printf("shown:\n%s\n", shown.toStdString().c_str());
  EXPECT_TRUE(shown.startsWith(sent() + "\r\nLogin: root")) << shown.toStdString();
  // Had the host stayed in the query, the server would have seen a request to forward, so its
  // reply must not mention forwarding.
  EXPECT_EQ(shown.indexOf("forwarding"), -1) << shown.toStdString();
}

TEST_F(FingerLab, TheQueryIsWhatComesBeforeTheLastAt) {
  startScripted("echo");
  struct Case {
    std::string command;
    bool verbose;
    std::string query;
  };
  // The echo server reports the bytes it received in hex, so the leading space and the closing CR
  // LF are checked as well. Blanks around the command are dropped: "  @name  " sends just " \r\n".
  const Case cases[] = {
      {"root@" + destName, false, " root\r\n"},
      {"  @" + destName + "  ", false, " \r\n"},
      {destName, false, " \r\n"},
      {"root@" + destName, true, "/W root\r\n"},
      {"user@a.test@" + destName, false, " user@a.test\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(finger(c.command, c.verbose).toStdString(),
              (sent() + "\r\n").toStdString() + "query=" + hex(c.query) + "\r\n");
  }
}

TEST_F(FingerLab, ScriptedAnswers) {
  struct Case {
    const char* mode;
    QString tail;
  };
  // Rebuilds the text expected from the scripted server, cut to exactly size bytes, so it may end
  // in the middle of a line. A change to the long answer has to be made on both sides.
  const auto lines = [](size_t size) {
    std::string s;
    for (int i = 1; s.size() < size; ++i)
      s += "line " + std::to_string(i) + " of the long answer\r\n";
    return s.substr(0, size);
  };
  // "close" expects nothing after the blank line, and "huge" expects the first 65536 bytes
  // followed by a note that the answer was cut. In "binary" the control bytes 0x00 and 0x01 appear
  // as the visible symbols U+2400 and U+2401.
  const Case cases[] = {
      {"close", QString()},
      {"big", QString::fromStdString(trimBlanks(lines(3000)))},
      {"huge",
       QString::fromStdString(trimBlanks(lines(65536)) + "\r\n(answer cut at 65536 bytes)")},
      {"binary", QString::fromUtf16(u"bin\u2400\u00e9\u00e9\u2401\u007f\u00fe\u00ffend")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    startScripted(c.mode);
    EXPECT_EQ(finger(destName).toStdString(), (sent() + "\r\n" + c.tail).toStdString());
    server.stop();
    // The next mode needs the same port. If the old listener were still there, the wait in
    // startServer() could be satisfied by it.
    ASSERT_TRUE(netlab::waitUntil(destNs, "! ss -Hltn 'sport = :79' | grep -q ."));
  }
}

TEST_F(FingerLab, AnAnswerInTwoPartsIsShownWhole) {
  startScripted("twoparts");
  QElapsedTimer clock;
  clock.start();
  const QString shown = finger(destName);
  std::printf("shown:\n%s\n", shown.toStdString().c_str());
  EXPECT_EQ(shown, sent() + "\r\nfirst part\r\nsecond part\r\n");
  // The elapsed time shows that the run kept waiting between the two parts instead of finishing
  // with the first.
  EXPECT_GE(clock.elapsed(), 1400);
}

// The run over IPv6 on the real layer, from the state the resolution leaves
// for the destination's IPv6 address.
TEST_F(FingerLab, TheRunReachesTheServerOverIpv6) {
  startFingerd();
  const std::string destIp6 = netlab::env("NETLAB_DEST_IP6");
  // Stands in for the answer box: append adds and setText replaces, so text ends up as the box
  // would.
  struct Recorded : net::RunOutput {
    std::string text;
    void append(const std::string& more) override { text += more; }
    void setText(const std::string& all) override { text = all; }
    void showProgress() override {}
  } out;
  MainState& s = window->state();
  s.PeerIP = destIp6;
  // Cleared first so that nothing of an earlier address remains. No port is set here; the run has
  // to supply it.
  s.PeerSockAddr = {};
  s.PeerSockAddr.Ipv6.sin6_family = static_cast<int16_t>(platform::AF_INET6_);
  ASSERT_EQ(
      platform::inet_pton(platform::AF_INET6_, destIp6.c_str(), s.PeerSockAddr.Ipv6.sin6_addr), 1);
  net::RunFinger(s, layer().sockets, out, " root\r\n");
  const std::string byHand = trimBlanks(fingerByHand(destIp6, " root\r\n"));
  // Proves the manual query got a real answer, so the comparison below cannot succeed on two
  // failures.
  ASSERT_NE(byHand.find("Login: root"), std::string::npos);
  EXPECT_EQ(out.text, "\r\nFinger Command sent. Waiting for reply...\r\n\r\n" + byHand);
  std::printf("shown:\n%s\n", out.text.c_str());
  EXPECT_EQ(s.ReadSet.count, 0);
}

TEST_F(FingerLab, NobodyListeningRefusesTheConnection) {
  // No server is started here. The error follows the contact lines directly, without the "Command
  // sent" line, because the connection never came about.
  EXPECT_EQ(finger("root@" + destName).toStdString(),
            contacted().toStdString() + "\r\n" + std::string(net::errorText(10061)));
  EXPECT_EQ(window->state().LastError, 10061);
  EXPECT_EQ(window->state().ReadSet.count, 0);
}

TEST_F(FingerLab, ASilentServerTimesOutAfterThirtyFiveSeconds) {
  startScripted("silent");
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(finger("root@" + destName), sent() + "\r\nTime Out");
  const qint64 ms = clock.elapsed();
  // The lower bound leaves a second of slack under the 35 s wait; the upper one allows for the
  // lookup and connection, which the clock also covers.
  EXPECT_GE(ms, 34000);
  EXPECT_LE(ms, 60000);
  EXPECT_EQ(window->state().ReadSet.count, 0);
}

}  // namespace
