/*
 * Turns the command line into an exit status or into requests for the program to carry out.
 * handleCommandLine scans the raw words first, lets the parser read them, answers help and
 * version, refuses options that do not go together, and has two readers check the values. The
 * caller's requests are written last, so a refused line leaves them untouched. Messages about a
 * bad line go to standard error; help and version go to standard output.
 */
#include "app/program/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "app/program/toolkit_options.h"

namespace {

// The converted bytes are a temporary that lives until fputs returns, so the pointer must not be
// kept.
void print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

// The exit status for options that parse but have a wrong value or combination, and for any bad
// line with --report.
constexpr int kBadValue = 2;
// A week of rounds at the shortest interval is enough for any script.
constexpr qlonglong kMostRounds = 3'024'000;

// The watch's protocol, port and interval as given, or the message that
// says which of them is wrong.
std::optional<QString> readWatchOptions(const QCommandLineParser& parser,
                                        const QCommandLineOption& proto,
                                        const QCommandLineOption& port,
                                        const QCommandLineOption& interval, WatchRequest* out) {
  // The protocol must be read before the port: withDefaultPort sets a port that --port then
  // replaces. With --proto tcp --port 8080 the port is first tcp's default, then 8080.
  if (parser.isSet(proto)) {
    const QString value = parser.value(proto);
    const auto kind = net::protocolOfKey(value.toLower().toStdString());
    if (!kind) return "--proto: '" + value + "' is not one of icmp, udp, tcp.";
    out->protocol = net::withDefaultPort(*kind);
  }
  // toUInt fails on "80x" and "-1"; "0" and "70000" convert but fall to the range check. What
  // passes fits the 16-bit cast below.
  if (parser.isSet(port)) {
    const QString value = parser.value(port);
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || number < 1 || number > 65535)
      return "--port: '" + value + "' is not a port from 1 to 65535.";
    // Tests the protocol chosen above, so --port together with --proto icmp is refused.
    if (!out->protocol.hasPort())
      return "--port: ICMP probes have no port; give --proto udp or --proto tcp.";
    out->protocol.port = static_cast<uint16_t>(number);
  }
  if (parser.isSet(interval)) {
    const QString value = parser.value(interval);
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // Written as a negated range so that "nan", which converts without error, is refused too: both
    // comparisons are false for it. A test for below 0.2 or above 60 would let it through.
    if (!ok || !(seconds >= 0.2 && seconds <= 60))
      return "--interval: '" + value + "' is not a number of seconds from 0.2 to 60.";
    out->intervalS = seconds;
  }
  return std::nullopt;
}

// The report's rounds and format as given, or the message that says which
// of them is wrong.
std::optional<QString> readReportOptions(const QCommandLineParser& parser,
                                         const QCommandLineOption& count,
                                         const QCommandLineOption& format, ReportRequest* out) {
  if (parser.isSet(count)) {
    const QString value = parser.value(count);
    bool ok = false;
    // The upper limit is the 604,800 seconds of a week divided by 0.2, which makes 3,024,000
    // rounds.
    const qlonglong n = value.toLongLong(&ok);
    if (!ok || n < 1 || n > kMostRounds)
      return "--count: '" + value + "' is not a number of rounds from 1 to " +
             QString::number(kMostRounds) + ".";
    out->count = n;
  }
  if (parser.isSet(format)) {
    // Lowered for the comparison only, so CSV is accepted; the message quotes the value as typed.
    const QString value = parser.value(format).toLower();
    if (value == "text")
      out->format = net::ReportFormat::Text;
    else if (value == "csv")
      out->format = net::ReportFormat::Csv;
    else if (value == "json")
      out->format = net::ReportFormat::Json;
    else
      return "--format: '" + parser.value(format) + "' is not one of text, csv, json.";
  }
  return std::nullopt;
}

}  // namespace

// Returns the status to exit with, or nothing when the program should go on. Each output pointer
// may be null, in which case that request is dropped.
std::optional<int> handleCommandLine(int argc, char** argv, std::optional<WatchRequest>* watch,
                                     std::optional<ReportRequest>* report,
                                     std::optional<QString>* open) {
  QStringList arguments;
  // Once "--" has been seen, later words are left as they are, even if they look like --report or
  // --watch=HOST.
  bool optionsEnded = false;
  // A script's command line: whatever is wrong with it is status 2.
  bool reporting = false;
  for (int i = 0; i < argc; ++i) {
    const QString word = QString::fromLocal8Bit(argv[i]);
    optionsEnded = optionsEnded || word == "--";
    // Found by hand rather than asked of the parser, because the status for a line that fails to
    // parse depends on it.
    if (i > 0 && !optionsEnded && (word == "--report" || word.startsWith("--report=")))
      reporting = true;
    // --watch takes its host as the next word or after '=', as the other
    // options take their values; it stays a flag so that it may come alone.
    if (i > 0 && !optionsEnded && word.startsWith("--watch="))
      arguments << "--watch" << word.mid(static_cast<qsizetype>(std::strlen("--watch=")));
    else
      arguments << word;
  }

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
  const QCommandLineOption protoOption(
      "proto", "With --watch: probe with icmp (the default), udp or tcp.", "icmp|udp|tcp");
  const QCommandLineOption portOption(
      "port", "With --watch: the destination port of udp (33434) or tcp (443) probes.", "N");
  const QCommandLineOption intervalOption(
      "interval", "With --watch: seconds between rounds, 0.2 to 60 (1).", "SECONDS");
  const QCommandLineOption reportOption(
      "report",
      "Watch HOST for --count rounds without any window, then print the report on standard "
      "output; exit status 0 when HOST answered, 1 when it never did, 2 for a bad command "
      "line.",
      "HOST");
  const QCommandLineOption countOption("count", "With --report: the rounds to send (10).", "N");
  const QCommandLineOption formatOption(
      "format", "With --report: print the report as text (the default), csv or json.",
      "text|csv|json");
  const QCommandLineOption openOption(
      "open", "Show the JSON report FILE, saved by a watch, in a watch window.", "FILE");
  // The help lists options in the order they are added here, not in the order they are built
  // above.
  parser.addOption(watchOption);
  parser.addOption(reportOption);
  parser.addOption(openOption);
  parser.addOption(protoOption);
  parser.addOption(portOption);
  parser.addOption(intervalOption);
  parser.addOption(countOption);
  parser.addOption(formatOption);
  parser.addPositionalArgument(
      "HOST", "With --watch: the host to watch.",
      "[--watch [HOST] | --report HOST | --open FILE] [--proto icmp|udp|tcp] [--port N] "
      "[--interval SECONDS] [--count N] [--format text|csv|json]");

  const QString name = "netsonde";
  // An unknown option alone ends with status 1; the same option next to --report ends with 2.
  const int badLine = reporting ? kBadValue : 1;
  // parse only reports failure, where process would print and exit by itself, so the status stays
  // this function's choice.
  if (!parser.parse(arguments)) {
    print(stderr, name + ": " + parser.errorText() + "\nTry '" + name + " --help'.\n");
    return badLine;
  }
  QStringList positional = parser.positionalArguments();
  // --watch is a flag, so its host arrives as a positional word. In "--watch a b", a becomes the
  // host and b is refused below; without --watch the first such word is already refused.
  const bool watching = parser.isSet(watchOption);
  QString watchHost;
  // The host is the first word left: any after it is the one too many.
  if (watching && !positional.isEmpty()) watchHost = positional.takeFirst();
  if (!positional.isEmpty()) {
    print(stderr, name + ": unexpected argument '" + positional.first() + "'.\nTry '" + name +
                      " --help'.\n");
    return badLine;
  }
  // Comes before the checks of values and combinations, so "--help --port 0" still prints the help
  // and returns 0.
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
  const auto refuse = [&](const QString& why) {
    print(stderr, name + ": " + why + "\nTry '" + name + " --help'.\n");
    return kBadValue;
  };
  const bool opening = parser.isSet(openOption);
  // These three modes exclude each other; past the next checks, at most one of them is set.
  if (reporting && (watching || opening))
    return refuse("--report: give it alone, without --" + QString(watching ? "watch" : "open") +
                  ".");
  if (watching && opening) return refuse("--open: give it alone, without --watch.");
  // Catches "--report=" and a host of blanks alone, which the parser accepts as a value.
  if (reporting && parser.value(reportOption).trimmed().isEmpty())
    return refuse("--report: the host to watch is missing.");
  if (opening && parser.value(openOption).isEmpty())
    return refuse("--open: the report's file is missing.");
  WatchRequest request;
  // Stays empty for --watch without a host.
  request.host = reporting ? parser.value(reportOption).trimmed() : watchHost;
  // Refuses options that would have no effect: "--port 53" on its own gets the message that --port
  // needs --watch or --report.
  for (const QCommandLineOption* o : {&protoOption, &portOption, &intervalOption}) {
    if (!watching && !reporting && parser.isSet(*o))
      return refuse("--" + o->names().first() + " needs --watch or --report.");
  }
  for (const QCommandLineOption* o : {&countOption, &formatOption}) {
    if (!reporting && parser.isSet(*o))
      return refuse("--" + o->names().first() + " needs --report.");
  }
  // The reader may have filled part of the request before it finds a bad value; that does no harm,
  // as the request is local and is dropped on refusal.
  if (const auto bad = readWatchOptions(parser, protoOption, portOption, intervalOption, &request))
    return refuse(*bad);
  ReportRequest asked;
  // Copied after the watch options have been read, so the report carries the protocol, port and
  // interval as well.
  asked.watch = request;
  if (const auto bad = readReportOptions(parser, countOption, formatOption, &asked))
    return refuse(*bad);
  // Reached only when every check has passed.
  if (watching && watch) *watch = request;
  if (reporting && report) *report = asked;
  if (opening && open) *open = parser.value(openOption);
  return std::nullopt;
}
