// Writing a file the user chose, so that what it held is never lost: the new
// content goes to a temporary file beside it, which takes the file's name
// only once all of it is on the disk.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <functional>

// The calls that can fail once the temporary file is open (a full disk
// shows only there); tests put failing ones in place.
struct FileCalls {
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  // The system's own.
  static FileCalls system();
};

// Makes `bytes` the whole content of the file at `path`. Only a regular
// file, or a name that does not exist yet, is written; anything else (a
// FIFO, a device, a socket, a folder) is refused without being opened. A
// symbolic link stays: the file it leads to is replaced in its own folder.
// A file that is replaced keeps its permissions. Returns an empty text on
// success, else why it failed, in the system's words where the system
// refused ("No space left on device"); the old file is then as it was.
QString replaceFileContent(const QString& path, const QByteArray& bytes,
                           const FileCalls& calls = FileCalls::system());
