#include "app/widgets/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// Tries at names of temporary files before giving up; each is random, so a
// clash is rare and a second one rarer still.
constexpr int kNameTries = 16;
// Room left in a file name for the temporary file's dot, mark and suffix.
constexpr size_t kLongestBase = NAME_MAX - 16;

QString systemText(int error) {
  char buffer[256];
  // The GNU form: it returns the text, which need not be in the buffer.
  return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// Why anything but a regular file is refused, from the kind lstat found.
QString refusal(mode_t mode) {
  const char* kind = S_ISDIR(mode)                    ? "A folder"
                     : S_ISFIFO(mode)                 ? "A FIFO"
                     : S_ISSOCK(mode)                 ? "A socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "A device"
                                                      : "A special file";
  return QStringLiteral("%1, not a regular file").arg(QLatin1String(kind));
}

struct Target {
  std::string path;                // the file that is replaced: a link's end
  std::optional<struct stat> old;  // what it is, when it exists
  QString error;
};

// Where the bytes go. Nothing found is opened: a FIFO would block the
// opener until someone read it, a device might act on being opened.
Target targetOf(const QString& chosen) {
  Target t;
  t.path = QFile::encodeName(chosen).toStdString();
  struct stat st {};
  if (::lstat(t.path.c_str(), &st) != 0) {
    if (errno != ENOENT) t.error = systemText(errno);
    return t;
  }
  if (S_ISLNK(st.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> end(::realpath(t.path.c_str(), nullptr),
                                                          &std::free);
    if (!end || ::lstat(end.get(), &st) != 0) {
      t.error = systemText(errno);
      return t;
    }
    t.path = end.get();
  }
  if (!S_ISREG(st.st_mode)) {
    t.error = refusal(st.st_mode);
    return t;
  }
  t.old = st;
  return t;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden file beside the target, created afresh: never one that was there.
int createTemporary(const std::string& target, bool replacing, std::string* name) {
  const std::string folder = folderOf(target);
  const std::string base = baseOf(target).substr(0, kLongestBase);
  // A replaced file may be private: until it has its permissions, the new
  // one is the owner's alone. A new file is made as any other, by the umask.
  const mode_t mode = replacing ? 0600 : 0666;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const quint32 mark = QRandomGenerator::system()->generate();
    *name = folder + "/." + base + "." + QByteArray::number(mark, 36).toStdString() + ".part";
    const int fd =
        ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Every byte written, and on the disk; false with errno set otherwise.
bool writeAll(int fd, const QByteArray& bytes, const FileCalls& calls) {
  const char* at = bytes.constData();
  size_t left = static_cast<size_t>(bytes.size());
  while (left > 0) {
    const ssize_t n = calls.write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  return calls.fsync(fd) == 0;
}

// The replaced file's owner, group and permissions. The owner and group
// only where this user may give them (root saving someone else's file);
// otherwise the saver's stay, as an editor's save leaves them. Ownership
// first: changing it clears the set-id bits.
bool takeOver(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return false;
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

FileCalls FileCalls::system() {
  return {[](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
          [](int fd) { return ::fsync(fd); }, [](int fd) { return ::close(fd); }};
}

QString replaceFileContent(const QString& path, const QByteArray& bytes, const FileCalls& calls) {
  const Target target = targetOf(path);
  if (!target.error.isEmpty()) return target.error;
  std::string temporary;
  const int fd = createTemporary(target.path, target.old.has_value(), &temporary);
  if (fd < 0) return systemText(errno);
  bool ok = !target.old || takeOver(fd, *target.old);
  ok = ok && writeAll(fd, bytes, calls);
  int error = errno;
  // A failed close may be the first word of a write that never reached the
  // disk (NFS); the descriptor is gone either way.
  if (calls.close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), target.path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return systemText(error);
  }
  // The new name on the disk too; a file system that cannot sync a folder
  // has kept the file all the same.
  if (const int folder = ::open(folderOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return {};
}
