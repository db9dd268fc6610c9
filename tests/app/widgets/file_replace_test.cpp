// The one way both saves write a file: whole or not at all, and only where
// a regular file is or none yet.
#include "app/widgets/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>

#include "app/widgets/output_box.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/privilege.h"
#include "tests/support/small_tmpfs.h"

namespace {

using namespace std::chrono_literals;

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What a folder holds, hidden files too: a temporary file left behind shows.
QStringList entriesOf(const QString& folder) {
  // QDir::System brings in FIFOs and sockets, which Qt otherwise leaves out of a listing; sorting
  // by name lets the result be compared with a list in fixed order.
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// lstat describes a link itself, not its target. The result holds the type bits as well as the
// permissions, so callers mask with 07777 to get only the latter; 0 stands for a path that
// couldn't be looked up.
mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The system's calls, with the first failure of the table in place.
struct Failure {
  const char* what;
  int writesBeforeFailing;  // -1: writes never fail
  // An error of 0 lets the flush or the close succeed; writeError counts only when
  // writesBeforeFailing isn't negative.
  int writeError, fsyncError, closeError;
  bool once;  // only that one write fails
};

// Replaces write, fsync and close in the system's set of calls. The lambdas hold their own copy of
// the table row but share the caller's counter through the pointer, so the counter must outlive
// the returned calls.
FileCalls failing(const Failure& f, int* writes) {
  FileCalls calls = FileCalls::system();
  const FileCalls real = FileCalls::system();
  calls.write = [=](int fd, const void* data, size_t size) -> ssize_t {
    // Counts failed calls too, starting at 0. With writesBeforeFailing 2, calls 0 and 1 put out up
    // to 4 bytes each and call 2 fails; with 1 and once, call 1 fails and call 2 writes again.
    const int n = (*writes)++;
    if (f.writesBeforeFailing >= 0 &&
        (f.once ? n == f.writesBeforeFailing : n >= f.writesBeforeFailing)) {
      errno = f.writeError;
      return -1;
    }
    // A part at a time, as a disk that fills up writes.
    return real.write(fd, data, std::min<size_t>(size, 4));
  };
  calls.fsync = [=](int fd) {
    if (f.fsyncError == 0) return real.fsync(fd);
    errno = f.fsyncError;
    return -1;
  };
  calls.close = [=](int fd) {
    // The descriptor is really closed even when a failure is to be reported, so none stays open;
    // errno is set afterwards, so the real close can't overwrite it.
    const int rc = real.close(fd);
    if (f.closeError == 0) return rc;
    errno = f.closeError;
    return -1;
  };
  return calls;
}

TEST(FileReplace, AFailureLeavesTheOldFileWholeAndSaysWhy) {
  const Failure cases[] = {
      {"the first write", 0, ENOSPC, 0, 0, false},
      {"a write after some went out", 2, ENOSPC, 0, 0, false},
      {"the flush to the disk", -1, 0, EIO, 0, false},
      {"the close", -1, 0, 0, EDQUOT, false},
      {"a write interrupted by a signal, which is tried again", 1, EINTR, 0, 0, true},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    const QString path = folder.filePath("report.txt");
    ASSERT_TRUE(writeFile(path, "the old report, whole"));
    int writes = 0;
    const QString error =
        replaceFileContent(path, "a new report that is longer than the old", failing(c, &writes));
    if (c.writeError == EINTR) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_EQ(contentOf(path), "a new report that is longer than the old");
    } else {
      // In a row that must fail, just one of the three errors is non-zero, and its text is the one
      // expected.
      EXPECT_EQ(error, systemText(c.writeError   ? c.writeError
                                  : c.fsyncError ? c.fsyncError
                                                 : c.closeError));
      EXPECT_EQ(contentOf(path), "the old report, whole");
    }
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"report.txt"});
  }
}

TEST(FileReplace, OnlyARegularFileIsWrittenAndNothingElseOpened) {
  QTemporaryDir folder;
  const QString fifo = folder.filePath("pipe"), socket = folder.filePath("socket");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketName = QFile::encodeName(socket);
  // sun_path has a fixed size, and the strict comparison leaves a byte for the ending zero, which
  // address{} has already put there.
  ASSERT_LT(static_cast<size_t>(socketName.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketName.constData(), static_cast<size_t>(socketName.size()));
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
  const struct {
    QString path;
    const char* refusal;
  } cases[] = {
      {fifo, "A FIFO, not a regular file"},
      {socket, "A socket, not a regular file"},
      {folder.filePath("folder"), "A folder, not a regular file"},
      {"/dev/null", "A device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Type bits are included, so the comparison after the call catches a FIFO or device swapped
    // for a regular file as well as changed permissions.
    const mode_t before = modeOf(c.path);
    // Set up before the call, because opening a FIFO can block until its other end is opened.
    test_support::FifoWatchdog watchdog(c.path);
    EXPECT_EQ(replaceFileContent(c.path, "text"), c.refusal);
    EXPECT_FALSE(watchdog.finish());
    EXPECT_EQ(modeOf(c.path), before);
  }
  ::close(listening);
  EXPECT_EQ(entriesOf(folder.path()), (QStringList{"folder", "pipe", "socket"}));
}

// Link and file lie in separate folders, so the two listings tell in which of them a temporary
// file was left behind.
TEST(FileReplace, ALinkStaysAndTheFileItLeadsToIsReplacedInItsOwnFolder) {
  QTemporaryDir here, there;
  const QString link = here.filePath("latest.txt"), file = there.filePath("report.txt");
  ASSERT_TRUE(writeFile(file, "old"));
  ASSERT_TRUE(QFile::link(file, link));
  EXPECT_EQ(replaceFileContent(link, "new"), QString());
  // Had the new file been renamed over the link, latest.txt would be a regular file with no
  // target.
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), file);
  EXPECT_EQ(contentOf(file), "new");
  EXPECT_EQ(entriesOf(here.path()), QStringList{"latest.txt"});
  EXPECT_EQ(entriesOf(there.path()), QStringList{"report.txt"});

  // A link that leads nowhere names no file to replace.
  const QString dangling = here.filePath("gone.txt");
  ASSERT_TRUE(QFile::link(there.filePath("missing.txt"), dangling));
  EXPECT_EQ(replaceFileContent(dangling, "new"), systemText(ENOENT));
  EXPECT_EQ(entriesOf(there.path()), QStringList{"report.txt"});
}

TEST(FileReplace, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
  QTemporaryDir folder;
  for (const mode_t mode : {0600, 0640, 0664}) {
    SCOPED_TRACE(mode);
    const QString path = folder.filePath("kept");
    ASSERT_TRUE(writeFile(path, "old"));
    // Set explicitly, so the starting mode doesn't depend on the umask. 0664 is the telling one:
    // under a common umask of 022 a newly created file would lose the group's write bit and end up
    // 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    EXPECT_EQ(replaceFileContent(path, "new"), QString());
    EXPECT_EQ(modeOf(path) & 07777, mode);
    EXPECT_EQ(contentOf(path), "new");
  }
  // The umask belongs to the whole process, so the old one is put back before the mode is checked.
  // With 022, a file asked for with 0666 gets 0644.
  const mode_t mask = ::umask(022);
  const QString fresh = folder.filePath("fresh");
  EXPECT_EQ(replaceFileContent(fresh, "new"), QString());
  ::umask(mask);
  EXPECT_EQ(modeOf(fresh) & 07777, 0644u);
  EXPECT_EQ(replaceFileContent(folder.filePath("missing/fresh"), "new"), systemText(ENOENT));
}

// On a disk that is really full: what write() says reaches the user, and
// neither the old file nor a part of the new one is lost or left.
TEST(FileReplace, SaveAsOntoAFullDisk) {
  const test_support::SmallTmpfs disk(64 * 1024);
  REQUIRE_LAB(disk.mounted(), disk.why());
  const QString path = disk.filePath("ping.txt");
  ASSERT_TRUE(writeFile(path, "the old ping, whole\r\n"));
  OutputBox box;
  // 256 KiB of one-byte characters against a disk of 64 KiB, so the text can't fit even if the old
  // file were gone.
  box.setText(QString(256 * 1024, QLatin1Char('x')));
  QStringList failures;
  box.setSaveDialogs({[&](QWidget*, const QString&) { return path; },
                      [&](QWidget*, const QString& message) { failures << message; },
                      [](QWidget*, const QString&) { return true; }});
  box.saveAs();
  EXPECT_EQ(failures, QStringList{"Could not save to " + path + ": No space left on device"});
  EXPECT_EQ(contentOf(path), "the old ping, whole\r\n");
  EXPECT_EQ(entriesOf(disk.path()), QStringList{"ping.txt"});
}

TEST(FileReplace, SaveAsOntoAFifoSaysSoAtOnce) {
  QTemporaryDir folder;
  const QString fifo = folder.filePath("pipe.txt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  OutputBox box;
  box.setText("Ping end.");
  QStringList failures, asked;
  box.setSaveDialogs({[&](QWidget*, const QString&) { return fifo; },
                      [&](QWidget*, const QString& message) { failures << message; },
                      [&](QWidget*, const QString& path) {
                        // Answering true keeps a declined question from being the reason that
                        // nothing is written.
                        asked << path;
                        return true;
                      }});
  test_support::FifoWatchdog watchdog(fifo);
  box.saveAs();
  EXPECT_FALSE(watchdog.finish());
  // Nothing there to replace: no question, only why it was not written.
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(failures, QStringList{"Could not save to " + fifo + ": A FIFO, not a regular file"});
}

}  // namespace
