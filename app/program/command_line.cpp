#include "app/program/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "app/program/toolkit_options.h"

namespace {

void print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

std::optional<int> handleCommandLine(int argc, char** argv, std::optional<QString>* watch) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Netsonde: name lookup, services, finger, ping and trace route in one window.\n"
      "Without options it opens its window. Qt's standard options, such as\n"
      "-style or -platform, are taken as by any Qt program.");
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
  const QCommandLineOption watchOption(
      "watch", "Open a watch window as well, watching HOST when it is given.");
  parser.addOption(help);
  parser.addOption(version);
  acceptToolkitOptions(parser);
  parser.addOption(watchOption);
  parser.addPositionalArgument("HOST", "With --watch: the host to watch.", "[--watch [HOST]]");

  const QString name = "netsonde";
  if (!parser.parse(arguments)) {
    print(stderr, name + ": " + parser.errorText() + "\nTry '" + name + " --help'.\n");
    return 1;
  }
  QStringList positional = parser.positionalArguments();
  const bool watching = parser.isSet(watchOption);
  QString watchHost;
  if (watching && positional.size() == 1) watchHost = positional.takeFirst();
  if (!positional.isEmpty()) {
    print(stderr, name + ": unexpected argument '" + positional.first() + "'.\nTry '" + name +
                      " --help'.\n");
    return 1;
  }
  if (parser.isSet(help)) {
    // The usage line names the program as it was called, which the parser
    // takes from an application object; this one needs no display.
    QCoreApplication named(argc, argv);
    print(stdout, parser.helpText());
    return 0;
  }
  if (parser.isSet(version)) {
    print(stdout, name + " " + NETSONDE_VERSION + "\n");
    return 0;
  }
  if (watching && watch) *watch = watchHost;
  return std::nullopt;
}
