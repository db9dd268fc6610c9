// Control characters never reach a one-line field, whether typed, pasted,
// committed by an input method or set by the program, and so never reach a
// lookup or the finger query.
#include "app/widgets/single_line_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <string>
#include <vector>

#include "app/window/main_window.h"
#include "tests/mock/fake_platform.h"
#include "tests/support/window_fixture.h"

namespace {

QString text(const char16_t* s) { return QString::fromUtf16(s); }
QString withNul(const char* a, const char* b) {
  return QString::fromLatin1(a) + QChar(u'\0') + QString::fromLatin1(b);
}

struct StripCase {
  QString input;
  QString kept;
};

TEST(WithoutControlCharacters, DropsEveryControlCharacterAndNothingElse) {
  const std::vector<StripCase> cases = {
      {"plain.host", "plain.host"},
      {"a\tb", "ab"},
      {"x\r\nQUIT@host", "xQUIT@host"},
      {withNul("target.test", "junk"), "target.testjunk"},
      {text(u"\u0001del\u007f"), "del"},
      {text(u"c1 \u0085\u009f end"), "c1  end"},
      // Printable characters around the control range stay, blanks included.
      {text(u" caf\u00e9\u00a0\u2028 "), text(u" caf\u00e9\u00a0\u2028 ")},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(withoutControlCharacters(c.input), c.kept) << c.input.toStdString();
}

TEST(WithoutControlCharacters, TheCursorKeepsItsPlaceInTheText) {
  int cursor = 5;  // after "a\r\nbc"
  EXPECT_EQ(withoutControlCharacters("a\r\nbc\nd", &cursor), "abcd");
  EXPECT_EQ(cursor, 3);
}

// Every way text gets into a field, each given "a", CR, LF, TAB, NUL and "b".
struct EntryWay {
  const char* label;
  void (*enter)(QLineEdit&, const QString&);
};

const EntryWay kEntryWays[] = {
    {"pasted",
     [](QLineEdit& e, const QString& t) {
       QGuiApplication::clipboard()->setText(t);
       e.paste();
     }},
    {"typed",
     [](QLineEdit& e, const QString& t) {
       for (QChar c : t) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
         QApplication::sendEvent(&e, &key);
       }
     }},
    {"from an input method",
     [](QLineEdit& e, const QString& t) {
       QInputMethodEvent commit;
       commit.setCommitString(t);
       QApplication::sendEvent(&e, &commit);
     }},
    {"set by the program", [](QLineEdit& e, const QString& t) { e.setText(t); }},
};

TEST(SingleLineEdit, EveryWayInDropsTheControlCharacters) {
  const QString junk = QString::fromLatin1("a\r\n\t") + QChar(u'\0') + QString::fromLatin1("b");
  for (const auto& way : kEntryWays) {
    SingleLineEdit edit;
    way.enter(edit, junk);
    EXPECT_EQ(edit.text(), "ab") << way.label;
  }
}

// A window on the fake layer that records every name it is asked to resolve
// and refuses the lookup, so that each page stops right after asking.
class FieldsOfTheWindow : public ::testing::Test, public support::WindowFixture {
 protected:
  void SetUp() override {
    fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{10, 0, 0, 1}});
    fp.onAsyncByName = [this](const char* name) {
      asked.emplace_back(name);
      return platform::HANDLE(0);
    };
    open();
  }
  void paste(const char* field, const QString& t) const {
    QGuiApplication::clipboard()->setText(t);
    get<QLineEdit>(field)->paste();
  }

  std::vector<std::string> asked;
};

TEST_F(FieldsOfTheWindow, ANulOrLineBreakNeverCutsTheNameThatIsLookedUp) {
  struct Field {
    const char* edit;
    const char* go;
  };
  for (const Field f :
       {Field{"PingHost", "Go_Ping"}, Field{"TraceCmd", "GoTrace"}, Field{"Lookfor", "golook"}}) {
    asked.clear();
    paste(f.edit, withNul("target.test", "junk\r\n"));
    click(f.go);
    EXPECT_EQ(asked, std::vector<std::string>{"target.testjunk"}) << f.edit;
  }
}

TEST_F(FieldsOfTheWindow, APastedLineBreakInTheFingerCommandSendsOneLine) {
  fp.hostsByName["host"] = fake::host("host.lab", {}, {{10, 0, 0, 2}});
  fp.onAsyncByName = nullptr;
  get<QRadioButton>("OpProto(2)")->setChecked(true);
  paste("FingerCmd", "x\r\nQUIT@host");
  click("GoFinger");
  const auto sent = fp.callsNamed("sendto");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::string(sent[0].data.begin(), sent[0].data.end()), " xQUIT\r\n");
}

}  // namespace
