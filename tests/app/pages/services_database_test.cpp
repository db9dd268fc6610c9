// The Services page on the real layer: its grid must hold what the
// system's services database gives for ports 1 to 1000.
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <string>
#include <vector>

#include "tests/support/window_fixture.h"

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Strips spaces alone, not tabs, from both ends. A null pointer counts as empty text, and text
// made of spaces gives an empty result. For "  ssh  " the first kept position is 2 and the last is
// 4, so 4 - 2 + 1 = 3 characters remain.
std::string trimBlanks(const char* text) {
  const std::string s(text ? text : "");
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The rows the database calls for, straight from getservbyport_r.
Rows expectedRows(const std::vector<const char*>& protocols) {
  Rows rows;
  for (int port = 1; port <= 1000; ++port) {
    for (const char* proto : protocols) {
      servent entry{}, *found = nullptr;
      char buf[4096];
      // The lookup wants the port in network byte order, and a missing entry can come back as
      // success with a null result, so both are tested. The strings in the entry may point into
      // buf, so they are copied out within this pass.
      if (getservbyport_r(htons(static_cast<uint16_t>(port)), proto, &entry, buf, sizeof buf,
                          &found) != 0 ||
          found == nullptr)
        continue;
      const std::string name = trimBlanks(found->s_name);
      // A name shorter than two characters drops the whole row, while a short alias below merely
      // leaves its cell empty.
      if (name.size() < 2) continue;
      std::string alias =
          found->s_aliases && found->s_aliases[0] ? trimBlanks(found->s_aliases[0]) : "";
      if (alias.size() < 2) alias.clear();
      rows.push_back({std::to_string(port), name, proto, alias});
    }
  }
  return rows;
}

// Starts at row 1 because row 0 holds the heading. A cell without an item reads as empty text,
// which equals a cleared alias.
Rows gridRows(const QTableWidget* grid) {
  Rows rows;
  for (int r = 1; r < grid->rowCount(); ++r) {
    Row row;
    for (int c = 0; c < 4; ++c)
      row.push_back(grid->item(r, c) ? grid->item(r, c)->text().toStdString() : "");
    rows.push_back(row);
  }
  return rows;
}

TEST(ServicesDatabase, GridHoldsWhatTheDatabaseGives) {
  support::WindowFixture rig;
  Mainfrm& window = rig.openOnLinux();
  window.show();
  auto* grid = window.findChild<QTableWidget*>("Grid1");

  struct Case {
    const char* option;
    std::vector<const char*> protocols;
  };
  const Case cases[] = {
      {"OpProto(0)", {"tcp"}},
      {"OpProto(1)", {"udp"}},
      {"OpProto(2)", {"tcp", "udp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    window.findChild<QRadioButton*>(c.option)->setChecked(true);
    window.findChild<QPushButton*>("GoServices")->click();
    const Rows expected = expectedRows(c.protocols);
    // Without this check two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty()) << "the services database is empty";
    EXPECT_EQ(gridRows(grid), expected);
    EXPECT_EQ(window.state().LastError, 0);
    EXPECT_EQ(window.findChild<QPushButton*>("ClearServices")->text(), "Clear");
  }
}

}  // namespace
