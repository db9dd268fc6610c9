/*
 * Decides from the command line whether the program ends at once. The result is an exit code, 1
 * after an error on stderr or 0 after help or version on stdout, or nullopt to carry on. Errors
 * are tested first, so a stray argument beside --help still gives 1.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "app/toolkit_options.h"

namespace {

void print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

std::optional<int> handleCommandLine(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Netsonde: name lookup, services, finger, ping and trace route in one window.\n"
      "Without options it opens its window. Qt's standard options, such as\n"
      "-style or -platform, are taken as by any Qt program.");
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
  parser.addOption(help);
  parser.addOption(version);
  // Has to come before parse(), which reports an option not yet added as unknown.
  acceptToolkitOptions(parser);

  const QString name = "netsonde";
  // parse() only records an error, where process() would print it and exit by itself; this way the
  // code goes back to the caller.
  if (!parser.parse(arguments)) {
    print(stderr, name + ": " + parser.errorText() + "\nTry '" + name + " --help'.\n");
    return 1;
  }
  if (!parser.positionalArguments().isEmpty()) {
    print(stderr, name + ": unexpected argument '" + parser.positionalArguments().first() +
                      "'.\nTry '" + name + " --help'.\n");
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
  return std::nullopt;
}
