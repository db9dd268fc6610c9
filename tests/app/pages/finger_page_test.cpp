// The Finger page on the fake layer: its checks, the query it sends, the
// answer read up to the close, and the clean-up on every way out.
#include "app/pages/finger_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "net/error_texts.h"
#include "tests/support/window_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string errorLine(int32_t code) { return std::string(net::errorText(code)); }

// The host name shown is the one the lookup returned, "server.lab", not the "server" that was
// typed. There is no line end here, so failure texts are joined with "\r\n"; kSent does end with
// one.
const std::string kContact = "Contacting host: 10.0.0.2\r\nHost Name: server.lab";
const std::string kSent = kContact + "\r\nFinger Command sent. Waiting for reply...\r\n";

// A window on a fake layer that knows the local host and "server".
struct FingerRig : support::WindowFixture {
  // "fakehost" is the local machine's name, whose address the run binds to, and "server" is the
  // destination. The connect and bind handlers succeed and keep a copy of the address, which tests
  // read after the run.
  FingerRig() {
    fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{10, 0, 0, 1}});
    fp.hostsByName["server"] = fake::host("server.lab", {}, {{10, 0, 0, 2}});
    fp.onConnect = [this](platform::SOCKET, const platform::SockAddrIn* a) {
      connectedTo = *a;
      return 0;
    };
    fp.onBind = [this](platform::SOCKET, const platform::SockAddrIn* a) {
      boundTo = *a;
      return 0;
    };
  }

  // Types the command, clicks Go and returns the answer box's text.
  std::string finger(const std::string& command, bool verbose = false) {
    // The window opens at the first query, so a test can change the fake hosts or handlers
    // beforehand. A test that needs the window's state earlier calls open() itself.
    if (!window) open();
    window->findChild<QLineEdit*>("FingerCmd")->setText(QString::fromStdString(command));
    // The options form one exclusive group: only another option clears verbose.
    window->findChild<QRadioButton*>(verbose ? "verbose" : "OpProto(2)")->setChecked(true);
    window->findChild<QPushButton*>("GoFinger")->click();
    return answer();
  }
  std::string answer() { return window->findChild<OutputBox*>("FingerText")->text().toStdString(); }
  // The answer arrives, and the server closes: the wait sees a readable
  // socket, recv hands out the answer and then the end of the stream.
  void serverAnswers(const std::string& text) {
    // This result holds for each later wait too, so the empty chunk pushed last is what ends the
    // run. An empty text queues only that chunk, which means the server closed without answering.
    fp.selectResult = 1;
    if (!text.empty()) fp.recvQueue.push_back(bytesOf(text));
    fp.recvQueue.push_back({});
  }
  Bytes sentBytes() {
    // Takes the latest send, or no bytes at all if nothing was sent, so a missing send fails a
    // comparison instead of crashing.
    const auto sent = fp.callsNamed("sendto");
    return sent.empty() ? Bytes{} : sent.back().data;
  }

  platform::SockAddrIn connectedTo{};
  platform::SockAddrIn boundTo{};
};

class FingerPageTest : public ::testing::Test, public FingerRig {};

TEST_F(FingerPageTest, SocketFailures) {
  struct Case {
    const char* label;
    std::function<void(FingerPageTest&)> script;
    int32_t error;
    // Says whether a socket was open when the step failed, and so whether exactly one close is
    // expected or none.
    bool gotSocket;
  };
  const Case cases[] = {
      {"socket refused",
       [](FingerPageTest& t) {
         // The handler stores the error code before it returns the failure, since the page looks
         // the code up after the call has failed.
         t.fp.onSocket = [&t](int32_t, int32_t, int32_t) {
           t.fp.lastError = 10024;
           return platform::INVALID_SOCKET;
         };
       },
       10024, false},
      {"connection refused",
       [](FingerPageTest& t) {
         t.fp.onConnect = [&t](platform::SOCKET, const platform::SockAddrIn*) {
           t.fp.lastError = 10061;
           return -1;
         };
       },
       10061, true},
      {"connection timed out",
       [](FingerPageTest& t) {
         t.fp.onConnect = [&t](platform::SOCKET, const platform::SockAddrIn*) {
           t.fp.lastError = 10060;
           return -1;
         };
       },
       10060, true},
      {"send fails",
       [](FingerPageTest& t) {
         t.fp.onSend = [&t](platform::SOCKET, const void*, int32_t) {
           t.fp.lastError = 10054;
           return -1;
         };
       },
       10054, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Handlers from the previous case must go: a socket() that still refused would hide the
    // connect and send failures that follow. Clearing the calls makes the counts below cover one
    // run.
    fp.onSocket = nullptr;
    fp.onConnect = nullptr;
    fp.onSend = nullptr;
    fp.calls.clear();
    c.script(*this);
    // Even a failed send shows only the contact lines and the error; the "Command sent" line
    // appears only once the send has succeeded.
    EXPECT_EQ(finger("root@server"), kContact + "\r\n" + errorLine(c.error));
    EXPECT_EQ(window->state().LastError, c.error);
    EXPECT_EQ(fp.count("closesocket"), c.gotSocket ? 1 : 0);
    EXPECT_TRUE(fp.openSockets.empty());
    EXPECT_EQ(window->state().ReadSet.count, 0);
    EXPECT_EQ(fp.count("select"), 0);
  }
  // Fixes the actual wording, leading space included, because the loop only compares the page with
  // the same table it reads from.
  EXPECT_EQ(errorLine(10061), " Connection Refused");
}

TEST_F(FingerPageTest, NoAnswerOrAFailedWaitIsTimeOut) {
  // Zero means the wait ran out and -1 that it failed. Both give the same text, and neither may
  // lead to a read.
  for (int32_t result : {0, -1}) {
    SCOPED_TRACE(result);
    fp.selectResult = result;
    EXPECT_EQ(finger("root@server"), kSent + "\r\nTime Out");
    EXPECT_EQ(fp.count("recv"), 0);
    EXPECT_TRUE(fp.openSockets.empty());
    EXPECT_EQ(window->state().ReadSet.count, 0);
  }
}

TEST_F(FingerPageTest, OneWaitOfThirtyFiveSecondsOnTheRunsSocketAlone) {
  platform::SocketSet seen{};
  fp.onSelect = [&](platform::SocketSet* r, platform::SocketSet* w, platform::SocketSet* e,
                    const platform::TimeVal* t) {
    // The set is copied during the wait because the run empties the shared one before it ends.
    // Returning 0 makes the run time out, which is why exactly one select is expected.
    seen = *r;
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(e->count, 0);
    EXPECT_EQ(t->tv_sec, 35);
    EXPECT_EQ(t->tv_usec, 0);
    return 0;
  };
  // Another page left a handle behind in the shared set.
  open();
  // If the run only added its socket to the shared set, select would see two handles, 55 among
  // them. It has to empty the set first.
  window->state().ReadSet.count = 1;
  window->state().ReadSet.handles[0] = 55;
  finger("root@server");
  ASSERT_EQ(fp.count("select"), 1);
  ASSERT_EQ(seen.count, 1);
  EXPECT_EQ(seen.handles[0], fp.callsNamed("socket").back().socket);
}

TEST_F(FingerPageTest, AfterAFailedSendTheNextRunWaitsOnItsOwnSocket) {
  // Here the leftover would come from the page's own earlier run, which ended between opening its
  // socket and waiting on it.
  fp.onSend = [this](platform::SOCKET, const void*, int32_t) {
    fp.lastError = 10054;
    return -1;
  };
  finger("root@server");
  fp.onSend = nullptr;
  std::vector<platform::SOCKET> waitedOn;
  fp.onSelect = [&](platform::SocketSet* r, platform::SocketSet*, platform::SocketSet*,
                    const platform::TimeVal*) {
    // Copies as many handles as the set holds, so a stale one beside the right one fails the
    // comparison too.
    waitedOn.assign(r->handles, r->handles + r->count);
    return 0;
  };
  finger("root@server");
  EXPECT_EQ(waitedOn, std::vector<platform::SOCKET>{fp.callsNamed("socket").back().socket});
}

// The server is named after the last "@"; what comes before it is the query.
TEST_F(FingerPageTest, QueryBytesAndTheHostTheyGoTo) {
  struct Case {
    const char* command;
    bool verbose;
    const char* host;
    const char* query;
  };
  // With "a@b@server" the split at the last "@" gives host "server" and query " a@b\r\n". Blanks
  // are dropped around the command and also after the "@". A verbose query starts with "/W " in
  // place of the single space, even when no user is named.
  const Case cases[] = {
      {"root@server", false, "server", " root\r\n"},
      {"@server", false, "server", " \r\n"},
      {"server", false, "server", " \r\n"},
      {"  root@server  ", false, "server", " root\r\n"},
      {"root@server", true, "server", "/W root\r\n"},
      {"server", true, "server", "/W \r\n"},
      {"a@b@server", false, "server", " a@b\r\n"},
      {"user@a.test@server", true, "server", "/W user@a.test\r\n"},
      {"root@  server", false, "server", " root\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    fp.calls.clear();
    // Reset so that a run that never connected or bound cannot pass with the previous case's
    // addresses.
    connectedTo = boundTo = {};
    const std::string shown = finger(c.command, c.verbose);
    EXPECT_EQ(window->state().HostText, c.host);
    EXPECT_EQ(shown.substr(0, kContact.size()), kContact);
    EXPECT_EQ(sentBytes(), bytesOf(c.query));
    EXPECT_EQ(connectedTo.sin_family, 2);
    // The parentheses round the name keep a function-like htons macro from replacing the platform
    // layer's own function.
    EXPECT_EQ(connectedTo.sin_port, (platform::htons)(79));
    EXPECT_EQ(Bytes(connectedTo.sin_addr, connectedTo.sin_addr + 4), (Bytes{10, 0, 0, 2}));
    // Port 0 leaves the choice of local port to the system, while the address is the local host's
    // own.
    EXPECT_EQ(boundTo.sin_port, 0);
    EXPECT_EQ(Bytes(boundTo.sin_addr, boundTo.sin_addr + 4), (Bytes{10, 0, 0, 1}));
    const auto sockets = fp.callsNamed("socket");
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].a, 1);  // stream
    EXPECT_EQ(sockets[0].b, 6);  // TCP
  }
}

// Brackets set an IPv6 address apart from the rest of the command; the
// host to resolve is the address inside them.
TEST_F(FingerPageTest, TheBracketsOfAnIpv6AddressAreNotPartOfTheHost) {
  struct Case {
    const char* command;
    const char* host;
  };
  // Blanks inside the brackets are dropped but the zone after "%" stays part of the host. The fake
  // layer knows none of these hosts, so only the parsed HostText is checked.
  const Case cases[] = {
      {"root@[fd13:4::2]", "fd13:4::2"},
      {"[fd13:4::2]", "fd13:4::2"},
      {"user@a.test@[ fe80::1%eth0 ]", "fe80::1%eth0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    finger(c.command);
    EXPECT_EQ(window->state().HostText, c.host);
  }
}

// Nothing after the last "@" names no server: nothing is looked up or sent.
TEST_F(FingerPageTest, NoHostAfterTheLastAtIsNoData) {
  // In "a@b@" the "b" must not be taken as the host just because the last part is empty. The same
  // goes for "root@[]x@", where the final "@" comes after the brackets.
  for (const char* command : {"root@", "a@b@", "root@   ", "a@b@  ", "root@[]x@"}) {
    SCOPED_TRACE(command);
    fp.calls.clear();
    EXPECT_EQ(finger(command), "NoData");
    EXPECT_EQ(fp.count("WSAAsyncGetHostByName") + fp.count("socket"), 0);
  }
}

TEST_F(FingerPageTest, NonAsciiCommandIsSentWhole) {
  finger("j\xc3\xb6rg@server");
  // The "ö" is one character but two bytes in UTF-8, making the query 8 bytes long. A length
  // counted in characters would be 7 and lose the final LF.
  EXPECT_EQ(sentBytes(), bytesOf(" j\xc3\xb6rg\r\n"));
}

TEST_F(FingerPageTest, UnresolvableLocalNameBindsToAnyAddress) {
  fp.hostsByName.erase("fakehost");
  finger("root@server");
  EXPECT_EQ(window->state().OwnIP, "0.0.0.0");
  EXPECT_EQ(Bytes(boundTo.sin_addr, boundTo.sin_addr + 4), (Bytes{0, 0, 0, 0}));
}

TEST_F(FingerPageTest, TheAnswerUpToTheCloseIsAppendedTrimmed) {
  struct Case {
    const char* label;
    std::function<void(FingerPageTest&)> script;
    std::string tail;
    int reads;
  };
  // Only spaces are trimmed, so the "\r\n" after "Name: root" survives while the blanks around the
  // answer go. An answer takes two reads, one for the data and one for the close. A failed read
  // ends the answer just as a close does, with no error text.
  const Case cases[] = {
      {"an answer", [](auto& t) { t.serverAnswers("  Login: root\r\nName: root\r\n  "); },
       "Login: root\r\nName: root\r\n", 2},
      {"closed at once", [](auto& t) { t.serverAnswers(""); }, "", 1},
      {"blanks only", [](auto& t) { t.serverAnswers("     "); }, "", 2},
      {"read fails",
       [](auto& t) {
         t.fp.selectResult = 1;
         t.fp.onRecv = [&t](platform::SOCKET, void*, int32_t) {
           t.fp.lastError = 10054;
           return -1;
         };
       },
       "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fp.recvQueue.clear();
    fp.onRecv = nullptr;
    fp.calls.clear();
    c.script(*this);
    EXPECT_EQ(finger("root@server"), kSent + "\r\n" + c.tail);
    EXPECT_EQ(fp.count("recv"), c.reads);
    EXPECT_TRUE(fp.openSockets.empty());
    EXPECT_EQ(window->state().ReadSet.count, 0);
  }
}

TEST_F(FingerPageTest, AnAnswerInSeveralReadsIsShownWhole) {
  std::string big;
  // Stops at exactly 1500 bytes: ten lines of 8, ninety of 9 and sixty-one of 10. The split below
  // therefore gives pieces of 1024 and 476 bytes, the first of which just fills one read.
  for (int i = 0; big.size() < 1500; ++i) big += "line " + std::to_string(i) + "\r\n";
  fp.selectResult = 1;
  fp.recvQueue.push_back(bytesOf(big.substr(0, 1024)));
  fp.recvQueue.push_back(bytesOf(big.substr(1024)));
  fp.recvQueue.push_back(bytesOf("second piece"));
  fp.recvQueue.push_back({});
  int32_t asked = 0;
  // Takes over from the fake's own recv to record the largest size asked for. It drops whatever
  // part of a chunk does not fit, so a smaller read would show up as a gap in the text.
  fp.onRecv = [&](platform::SOCKET, void* buf, int32_t len) {
    asked = std::max(asked, len);
    auto d = fp.recvQueue.front();
    fp.recvQueue.erase(fp.recvQueue.begin());
    const int32_t n = std::min<int32_t>(len, static_cast<int32_t>(d.size()));
    if (n > 0) std::memcpy(buf, d.data(), static_cast<size_t>(n));
    return n;
  };
  EXPECT_EQ(finger("root@server"), kSent + "\r\n" + big + "second piece");
  EXPECT_EQ(asked, 1024);
  EXPECT_EQ(fp.count("recv"), 4);
  // Each read has its own wait before it: three for the pieces and one for the close.
  EXPECT_EQ(fp.count("select"), 4);
}

TEST_F(FingerPageTest, BinaryAnswerKeepsEveryByte) {
  fp.selectResult = 1;
  // The bytes C3 A9 form one UTF-8 character, FF is valid nowhere in UTF-8 and is kept as Latin-1,
  // and the two controls become visible symbols. Text handled as a C string would end at the zero
  // byte.
  fp.recvQueue.push_back(Bytes{'a', 0x00, 0xC3, 0xA9, 0xFF, 0x01, 'z'});
  fp.recvQueue.push_back({});
  finger("root@server");
  const QString box = window->findChild<OutputBox*>("FingerText")->text();
  const QString expected =
      QString::fromStdString(kSent + "\r\n") + QString::fromUtf16(u"a\u2400\u00e9\u00ff\u2401z");
  EXPECT_EQ(box, expected);
}

// A server's answer cannot turn the box's text around.
TEST_F(FingerPageTest, DirectionControlsInTheAnswerShowAsMarks) {
  fp.selectResult = 1;
  // The bytes E2 80 AE encode U+202E, the right-to-left override. The literal is split because the
  // "e" of "evil" would otherwise be read as one more digit of the hex escape.
  fp.recvQueue.push_back(
      bytesOf("user \xe2\x80\xae"
              "evil"));
  fp.recvQueue.push_back({});
  finger("root@server");
  const QString box = window->findChild<OutputBox*>("FingerText")->text();
  EXPECT_EQ(box, QString::fromStdString(kSent + "\r\nuser <RLO>evil"));
}

TEST(FingerAnswerText, DecodesUtf8AndKeepsOtherBytesAsLatin1) {
  struct Case {
    const char* label;
    std::string bytes;
    std::u16string text;
  };
  // Bytes that do not form valid UTF-8 are taken one at a time as Latin-1, and controls that
  // result still become marks. So "ok" followed by E2 82, a three-byte character cut short, gives
  // "ok", U+00E2 and then <BPH> for 0x82. Overlong forms, surrogates and values past U+10FFFF fall
  // back the same way.
  const Case cases[] = {
      {"ascii and line ends", "Login: root\r\n\tx", u"Login: root\r\n\tx"},
      {"valid two, three, four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       u"\u00e9\u20ac\U0001F600"},
      {"lone Latin-1 byte", "caf\xe9!", u"caf\u00e9!"},
      {"NUL is visible", std::string("a\0b", 3), u"a\u2400b"},
      {"overlong slash", "\xc0\xaf", u"\u00c0\u00af"},
      {"surrogate half", "\xed\xa0\x80", u"\u00ed\u00a0<PAD>"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", u"\u00f4<DCS><PAD><PAD>"},
      {"cut at the end", "ok\xe2\x82", u"ok\u00e2<BPH>"},
      {"lone continuation", "\x80x", u"<PAD>x"},
      {"every byte above 0x7F alone", "\xfe\xff", u"\u00fe\u00ff"},
      {"direction controls show as marks", "txt\xe2\x80\xae.exe \xe2\x81\xa6x\xe2\x81\xa9",
       u"txt<RLO>.exe <LRI>x<PDI>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(fingerAnswerText(c.bytes), QString::fromStdU16String(c.text));
  }
}

// Terminal escapes from a server are shown, and saved and copied, as marks:
// a terminal that shows the saved file or the clipboard acts on none.
TEST(FingerAnswerText, ControlsShowAsMarksAndOnlyTabAndLineEndsStay) {
  struct Case {
    const char* label;
    std::string bytes;
    std::u16string text;
  };
  // A C0 control is shown as U+2400 plus its code, so ESC, 0x1B, becomes U+241B. A C1 control is
  // shown by its short name, whether it came as the lone byte 9B or as C2 9B in UTF-8. Strings
  // holding a zero byte are given a length, as the constructor would otherwise stop there.
  const Case cases[] = {
      {"tab, LF, CR stay", "a\tb\nc\rd", u"a\tb\nc\rd"},
      {"ESC of a colour escape", "\x1b[31mred", u"\u241b[31mred"},
      {"BEL, backspace, vertical tab, form feed", "\x07\x08\x0b\x0c", u"\u2407\u2408\u240b\u240c"},
      {"the first and last C0 controls", std::string("\x00\x01\x1f", 3), u"\u2400\u2401\u241f"},
      {"C1 CSI as a lone byte",
       "\x9b"
       "2J",
       u"<CSI>2J"},
      {"C1 CSI in UTF-8",
       "\xc2\x9b"
       "2J",
       u"<CSI>2J"},
      {"C1 OSC, ST and NEL",
       "\xc2\x9d"
       "0;t\xc2\x9c\x85",
       u"<OSC>0;t<ST><NEL>"},
      {"the first and last C1 controls", "\xc2\x80\xc2\x9f", u"<PAD><APC>"},
      // The neighbours are plain characters.
      {"space, DEL, NBSP", "\x20\x7f\xc2\xa0\xa0", u"\u0020\u007f\u00a0\u00a0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(fingerAnswerText(c.bytes), QString::fromStdU16String(c.text));
  }
}

TEST_F(FingerPageTest, ClearEmptiesBothBoxes) {
  serverAnswers("hello");
  finger("root@server");
  // The command line is emptied along with the answer, so both are checked.
  window->findChild<QPushButton*>("ClsFinger")->click();
  EXPECT_EQ(answer(), "");
  EXPECT_EQ(window->findChild<QLineEdit*>("FingerCmd")->text(), "");
}

TEST_F(FingerPageTest, GoIsRefusedWhileAnotherRunIsUnderWay) {
  open();
  window->findChild<OutputBox*>("FingerText")->setText("earlier");
  // Claims the window's single run before Go is clicked. The "earlier" text then shows that a
  // refused click leaves the box alone, not even clearing it.
  ASSERT_TRUE(window->beginRun());
  finger("root@server");
  EXPECT_EQ(answer(), "earlier");
  EXPECT_EQ(fp.count("socket"), 0);
  EXPECT_EQ(fp.count("WSAAsyncGetHostByName"), 0);
  window->endRun();
  finger("root@server");
  // The calls were not cleared in between, so a count of one also confirms that the refused click
  // opened no socket.
  EXPECT_EQ(fp.count("socket"), 1);
  // The page has to give the run back itself when it finishes, or the next Go would be refused.
  EXPECT_FALSE(window->runUnderway());
}

}  // namespace
