// What "Save As…" offers and how it asks for the file.
#pragma once

#include <QDateTime>
#include <QFileIconProvider>
#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// netsonde-<topic>-<yyyyMMdd-HHmmss>.txt in the user's documents folder, or
// in the home folder where there is no documents folder.
QString suggestedSavePath(const QString& topic, const QDateTime& now);

// The path with ".txt" added when its file name has no suffix of its own;
// a folder stays as it is.
QString withTextSuffix(const QString& path);

// Icons and type names for a file dialog, taken from the names alone. The
// stock provider reads a file's first bytes to learn its type; in /proc or
// on a FIFO that read never returns, and the lock it holds meanwhile stops
// the window too.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  NameOnlyIconProvider();
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

// The save dialog: the desktop's own where its platform theme provides one,
// Qt's otherwise, which takes its icons from `icons`.
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& suggested,
                                            QAbstractFileIconProvider* icons);

// Asks with that dialog. Returns the chosen path, empty when the user
// cancelled.
QString chooseSaveFile(QWidget* parent, const QString& suggested);

// Asks whether the file at `path`, which exists, may be replaced; `title`
// is the dialog's that asks.
bool confirmReplace(QWidget* parent, const QString& path,
                    const QString& title = QStringLiteral("Save As"));

// Whether a save may go on to `path`, the name with its suffix: it names no
// regular file, or `confirm` (unset: yes) agreed to replace the one it
// names. Anything else found there is left for the write to refuse.
bool replaceAgreed(QWidget* parent, const QString& path,
                   const std::function<bool(QWidget* parent, const QString& path)>& confirm);
