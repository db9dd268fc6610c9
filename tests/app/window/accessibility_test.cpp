/*
 * Compares what Qt's accessibility layer reports for the main window's controls with a table of
 * expected roles, names and labels. One test walks the whole table for role and name, a second
 * takes just the rows with a label and checks the tie from the label's side, and the third follows
 * the checked state as the selected option changes. Each test starts from a freshly opened window,
 * so a selection made in one does not reach the next.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

// One row of the table. A row that leaves out labelledBy gets null there, which keeps it out of
// the label test, while its role and name are still checked.
struct Spoken {
  const char* name;  // the control
  QAccessible::Role role;
  const char* heard;  // its accessible name
  const char* labelledBy = nullptr;
};

using R = QAccessible::Role;

// Every control of the six pages as a screen reader gets it, on the fake
// layer whose host is "fakehost".
const Spoken kControls[] = {
    {"OpProto(0)", R::RadioButton, "tcp"},
    {"Label8", R::StaticText, "List of available Services:"},
    {"Label12", R::StaticText, ""},
    {"OpProto(1)", R::RadioButton, "udp"},
    {"Label9", R::StaticText, "Host Name: fakehost"},
    {"OpProto(2)", R::RadioButton, "all"},
    {"Grid1", R::Table, "List of available Services", "Label8"},
    {"GoServices", R::Button, "Go"},
    {"ClearServices", R::Button, "Clear"},
    {"ExitServ", R::Button, "Exit"},

    {"Picture1", R::Graphic, ""},
    {"Label7", R::StaticText, "Netsonde"},
    {"AboutB", R::Button, "About"},
    {"VersionName", R::EditableText, "Windows Version", "Label1"},
    {"Label1", R::StaticText, "Windows Version: "},
    {"VersionNumber", R::EditableText, "Version Number", "Label2"},
    {"Label2", R::StaticText, "Version Number: "},
    {"MaxVerNumber", R::EditableText, "MaxVersion Number", "Label3"},
    {"Label3", R::StaticText, "MaxVersion Number: "},
    {"MaxSockets", R::EditableText, "Max Sockets Number", "Label4"},
    {"Label4", R::StaticText, "Max Sockets Number: "},
    {"MaxUDP", R::EditableText, "Max UDP Datagrams", "Label5"},
    {"Label5", R::StaticText, "Max UDP Datagrams: "},
    {"StatusInfo", R::EditableText, "Status Info", "Label6"},
    {"Label6", R::StaticText, "Status Info:"},
    {"Go", R::Button, "Go"},
    {"Cancel", R::Button, "Clear"},
    {"ExitC", R::Button, "Exit"},

    {"Label17", R::StaticText, "Finger cmd.:"},
    {"FingerCmd", R::EditableText, "Finger cmd.", "Label17"},
    {"verbose", R::RadioButton, "Verbose"},
    {"Label18", R::StaticText, "Answer: "},
    {"FingerText", R::EditableText, "Answer", "Label18"},
    {"GoFinger", R::Button, "Go"},
    {"ClsFinger", R::Button, "Clear"},
    {"Command4", R::Button, "Exit"},

    {"Label13", R::StaticText, "Host Name :"},
    {"MeName", R::StaticText, "fakehost"},
    {"Label14", R::StaticText, "Peer Name (IP addr):"},
    {"Lookfor", R::EditableText, "Peer Name (IP addr)", "Label14"},
    {"Namelook", R::EditableText, "Name Lookup"},  // no label names it
    {"golook", R::Button, "Go"},
    {"ClearNLook", R::Button, "Clear"},
    {"Command2", R::Button, "Exit"},

    {"HstName", R::StaticText, "Host Name: fakehost"},
    {"Label15", R::StaticText, "Ping Host: "},
    {"Check2", R::CheckBox, "MS Comp"},
    {"PingHost", R::EditableText, "Ping Host", "Label15"},
    {"PPing", R::StaticText, "Progress: "},
    {"Progress", R::EditableText, "Progress", "PPing"},
    {"Go_Ping", R::Button, "Go"},
    {"CancelPing", R::Button, "Clear"},
    {"ExitPing", R::Button, "Exit"},
    {"WatchPing", R::Button, "Watch"},

    {"Label21", R::StaticText, "Trace Host: "},
    {"Check1", R::CheckBox, "MS Comp"},
    {"TraceCmd", R::EditableText, "Trace Host", "Label21"},
    {"Label20", R::StaticText, "Trace view:"},
    {"TraceText", R::EditableText, "Trace view", "Label20"},
    {"GoTrace", R::Button, "Go"},
    {"ClrTrace", R::Button, "Clear"},
    {"TraceExit", R::Button, "Exit"},
    {"WatchTrace", R::Button, "Watch"},
};

class Accessibility : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override { openShown(); }
};

// Label texts are expected exactly as shown, but a field's name comes without the label's closing
// colon and blanks: "Windows Version: " on Label1 is heard as "Windows Version" on VersionName.
TEST_F(Accessibility, EveryControlHasItsRoleAndName) {
  for (const Spoken& c : kControls) {
    SCOPED_TRACE(c.name);
    auto* w = get(c.name);
    ASSERT_NE(w, nullptr);
    // Qt's accessibility cache owns the interface, so it must not be deleted here.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), c.role);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(c.heard));
  }
}

// Two things are checked for each pair: the buddy pointer set on the label, and the relation a
// screen reader gets from it. Grid1 with Label8 is one such pair, though it is a table and not an
// edit field.
TEST_F(Accessibility, LabelsAreTiedToTheFieldsTheyName) {
  for (const Spoken& c : kControls) {
    if (!c.labelledBy) continue;
    SCOPED_TRACE(c.name);
    auto* label = get<QLabel>(c.labelledBy);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), get(c.name));
    // Asked from the label's side: the grid's own interface does not say
    // which label it has.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    // A label may report several relations, so one match among them is enough.
    bool found = false;
    for (const auto& [other, relation] : iface->relations(QAccessible::Labelled))
      found |= other->object() == get(c.name);
    EXPECT_TRUE(found) << "the screen reader does not learn which field the label names";
  }
}

// Exactly one of the two options may be checked at each step, so both are read before and after
// the click. Qt's automatic exclusion works only between radio buttons with the same parent, so
// options on different pages need to be grouped explicitly for this to hold.
TEST_F(Accessibility, TheOptionsReportTheirCheckedState) {
  // "all" is selected at start; choosing Verbose moves the mark across pages.
  const auto checked = [this](const char* name) {
    // Queried anew on each call, so the state is the one after the latest click.
    return QAccessible::queryAccessibleInterface(get(name))->state().checked;
  };
  EXPECT_TRUE(checked("OpProto(2)"));
  EXPECT_FALSE(checked("verbose"));
  get<QAbstractButton>("verbose")->click();
  EXPECT_TRUE(checked("verbose"));
  EXPECT_FALSE(checked("OpProto(2)"));
}

}  // namespace
