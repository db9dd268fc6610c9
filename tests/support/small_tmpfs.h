// A folder on a tmpfs of a few pages, for saves onto a full disk. It is
// mounted in a mount namespace of the test's thread alone (the thread that
// saves), so that nothing outside the test ever sees it, even should the
// test die before unmounting it. Needs root.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>

namespace test_support {

class SmallTmpfs {
 public:
  // `bytes` is the size of the file system; tmpfs rounds it up to pages.
  explicit SmallTmpfs(size_t bytes) {
    if (!dir_.isValid()) {
      why_ = "no temporary folder";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      why_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
    else if (::mount("netsonde-test", path().toLocal8Bit().constData(), "tmpfs", 0,
                     options.c_str()) != 0)
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    else
      mounted_ = true;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path().toLocal8Bit().constData(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace test_support
