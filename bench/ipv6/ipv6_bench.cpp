// Times the Trace and Ping pages over IPv6 against IPv4 on the same path, on
// the real layer: both modes of each page, the two families' runs
// interleaved (and their order swapped every round) so that a slow moment of
// the machine touches both alike. Prints the medians and, for each page and
// mode, the ratio IPv6 / IPv4 of the wall-clock medians. Meant to run as root
// inside the network lab (see run_in_lab.sh).
//
//   ipv6_bench --v4 ADDRESS --v6 ADDRESS [--runs N] [--expect-hops N]
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "bench/support/probe_pages.h"
#include "platform/linux/platform.h"

namespace {

using bench::cpuMsNow;
using bench::kPing;
using bench::kTrace;
using bench::median;
using bench::Page;

using Clock = std::chrono::steady_clock;

// Wall-clock and CPU times of one family's runs of a case.
struct Times {
  std::vector<double> wall, cpu;
};

// One page and mode, timed in both families.
struct Case {
  const char* name;
  const Page* page;
  bool service;
  std::string endLine;
  Times v4, v6;
};

// One run of a page; false when its last line is not the expected one.
bool pageRun(Mainfrm& w, const Case& c, const std::string& host, Times* into) {
  w.findChild<QLineEdit*>(c.page->field)->setText(QString::fromStdString(host));
  w.findChild<QCheckBox*>(c.page->check)->setChecked(c.service);
  auto* go = w.findChild<QPushButton*>(c.page->go);
  const double cpu0 = cpuMsNow();
  const auto t0 = Clock::now();
  go->click();
  const auto t1 = Clock::now();
  const double cpu = cpuMsNow() - cpu0;
  const std::string text = w.findChild<OutputBox*>(c.page->box)->text().toStdString();
  if (text.size() < c.endLine.size() ||
      text.compare(text.size() - c.endLine.size(), c.endLine.size(), c.endLine) != 0) {
    std::fprintf(stderr, "unexpected output of %s to %s:\n%s\n", c.name, host.c_str(),
                 text.c_str());
    return false;
  }
  if (into) {
    into->wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    into->cpu.push_back(cpu);
  }
  return true;
}

void report(const char* family, const Times& t) {
  std::printf("  %s median %9.2f ms  (min %9.2f, max %9.2f)  cpu median %7.2f ms\n", family,
              median(t.wall), *std::min_element(t.wall.begin(), t.wall.end()),
              *std::max_element(t.wall.begin(), t.wall.end()), median(t.cpu));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  int runs = 11;
  int hops = 4;
  std::string v4, v6;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (opt == "--expect-hops")
      hops = std::atoi(argv[i + 1]);
    else if (opt == "--v4")
      v4 = argv[i + 1];
    else if (opt == "--v6")
      v6 = argv[i + 1];
  }
  if (v4.empty() || v6.empty()) {
    std::fprintf(stderr,
                 "usage: ipv6_bench --v4 ADDRESS --v6 ADDRESS [--runs N] [--expect-hops N]\n");
    return 2;
  }

  platform::LinuxPlatform layer;
  platform::Platform parts = layer.platform();
  Mainfrm window(parts);

  const std::string h = std::to_string(hops);
  std::vector<Case> cases = {
      {"Trace page, echo service", &kTrace, true, "Trace route end. Found hops:  = " + h, {}, {}},
      {"Trace page, raw sockets", &kTrace, false, "Trace route end: " + h + " hops found.", {}, {}},
      {"Ping page, echo service", &kPing, true, "Ping end. ", {}, {}},
      {"Ping page, raw sockets", &kPing, false, "End ping: 4 packets sent, 4 received", {}, {}},
  };
  // One untimed round first (caches, neighbour tables, page faults).
  for (int i = -1; i < runs; ++i) {
    for (Case& c : cases) {
      Times* four = i >= 0 ? &c.v4 : nullptr;
      Times* six = i >= 0 ? &c.v6 : nullptr;
      const bool sixFirst = i % 2 != 0;
      if (!pageRun(window, c, sixFirst ? v6 : v4, sixFirst ? six : four)) return 1;
      if (!pageRun(window, c, sixFirst ? v4 : v6, sixFirst ? four : six)) return 1;
    }
  }

  std::printf("%d runs each, %s against %s, %d hops\n", runs, v6.c_str(), v4.c_str(), hops);
  for (const Case& c : cases) {
    std::printf("%s\n", c.name);
    report("IPv4", c.v4);
    report("IPv6", c.v6);
    // Each round's two runs sit side by side in time: the median of their
    // ratios shrugs off the moments the machine is busy better.
    std::vector<double> paired;
    for (size_t i = 0; i < c.v4.wall.size(); ++i) paired.push_back(c.v6.wall[i] / c.v4.wall[i]);
    std::printf("  ratio IPv6 / IPv4: %.3f (median of each round's ratio %.3f)\n",
                median(c.v6.wall) / median(c.v4.wall), median(paired));
  }
  const double serviceTrace = median(cases[0].v6.wall) / median(cases[0].v4.wall);
  std::printf("IPv6 echo-service trace within 1.1 times IPv4: %s (%.3f)\n",
              serviceTrace <= 1.1 ? "yes" : "no", serviceTrace);
  return 0;
}
