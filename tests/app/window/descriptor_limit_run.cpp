// The program's window on the real layer, started as the program starts it,
// with no descriptor left free once it has started: each Go must show the
// layer's error on its page, not end the program. A program of its own,
// since the limit holds for the whole process. Exits 0 when every page
// shows it, 1 (saying why) otherwise.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "app/wait/responsive_platform.h"
#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "platform/linux/descriptor_limit.h"
#include "platform/linux/platform.h"

namespace {

// The highest descriptor open now.
int highestOpen() {
  int highest = -1;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  const int own = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] != '.' && fd != own && fd > highest) highest = fd;
  }
  ::closedir(dir);
  return highest;
}

// A session's soft limit below its hard one is raised to it.
bool softLimitIsRaised() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 128) return false;
  limit.rlim_cur = 64;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || !platform::raiseDescriptorLimit()) return false;
  rlimit raised{};
  return ::getrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur == limit.rlim_max;
}

// From here on no descriptor is free: the hard limit is as low as the soft
// one, just above the highest open, and every one below it is taken.
bool takeEveryDescriptor() {
  const rlim_t limit = static_cast<rlim_t>(highestOpen() + 1);
  const rlimit none{limit, limit};
  if (::setrlimit(RLIMIT_NOFILE, &none) != 0) return false;
  for (rlim_t i = 0; i < limit && ::dup(0) >= 0; ++i) {
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!softLimitIsRaised()) {
    std::printf("the soft limit on descriptors was not raised to the hard one\n");
    return 1;
  }
  QApplication app(argc, argv);
  platform::LinuxPlatform layer;
  ResponsivePlatform responsive(layer.platform());
  platform::Platform parts = responsive.platform();
  Mainfrm window(parts);
  window.show();
  responsive.prepare();
  QApplication::processEvents();
  if (!takeEveryDescriptor()) {
    std::perror("setrlimit");
    return 1;
  }
  const struct {
    const char *field, *go, *box, *host;
  } pages[] = {
      {"PingHost", "Go_Ping", "Progress", "127.0.0.1"},
      {"TraceCmd", "GoTrace", "TraceText", "127.0.0.1"},
      {"FingerCmd", "GoFinger", "FingerText", "nobody@127.0.0.1"},
  };
  int failed = 0;
  for (const auto& p : pages) {
    window.findChild<QLineEdit*>(p.field)->setText(p.host);
    window.findChild<QPushButton*>(p.go)->click();
    const QString shown = window.findChild<OutputBox*>(p.box)->text();
    if (!shown.contains("WSAEMFILE")) {
      std::printf("%s shows:\n%s\n", p.box, shown.toUtf8().constData());
      failed = 1;
    }
  }
  return failed;
}
