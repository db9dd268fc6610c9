#include "app/program/toolkit_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

// What Qt 6 reads from the command line on Linux: QGuiApplication, the xcb
// platform and QApplication.
constexpr const char* kWithValue[] = {
    "platform",      "platformpluginpath",
    "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry",
    "qwindowicon",   "qwindowtitle",
    "session",       "display",
    "geometry",      "title",
    "icon",          "name",
    "style",         "stylesheet",
};
constexpr const char* kFlags[] = {"reverse", "widgetcount", "testability",
                                  "sync",    "nograb",      "dograb"};

}  // namespace

void acceptToolkitOptions(QCommandLineParser& parser) {
  // "-style" is one option, not -s -t -y -l -e.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : kWithValue) {
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kFlags) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}
