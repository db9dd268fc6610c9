#include "app/widgets/save_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

const QString kSuffix = QStringLiteral("txt");

QMimeType typeByName(const QFileInfo& info) {
  return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

}  // namespace

QString suggestedSavePath(const QString& topic, const QDateTime& now) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  const QString name = QStringLiteral("netsonde-%1-%2.%3")
                           .arg(topic, now.toString(QStringLiteral("yyyyMMdd-HHmmss")), kSuffix);
  return QDir(folder).filePath(name);
}

QString withTextSuffix(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  // A folder is no file name: writing to it fails, and says so.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || info.isDir() ||
      !info.suffix().isEmpty())
    return path;
  // "name." has an empty suffix too; it gets the letters only.
  return path.endsWith(QLatin1Char('.')) ? path + kSuffix : path + QLatin1Char('.') + kSuffix;
}

NameOnlyIconProvider::NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
  if (info.isDir()) return icon(Folder);
  const QMimeType type = typeByName(info);
  QIcon themed = QIcon::fromTheme(type.iconName());
  if (themed.isNull()) themed = QIcon::fromTheme(type.genericIconName());
  return themed.isNull() ? icon(File) : themed;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  if (info.isDir()) return QStringLiteral("Folder");
  if (!info.isFile()) return QStringLiteral("Special file");
  const QMimeType type = typeByName(info);
  return type.comment().isEmpty() ? type.name() : type.comment();
}

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& suggested,
                                            QAbstractFileIconProvider* icons) {
  auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Save As"), suggested,
                                              QStringLiteral("Text files (*.txt);;All files (*)"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // Neither the suffix nor the question about replacing a file is left to
  // the dialog: a native one asks about the name as typed, before Qt adds
  // the suffix that names another file. The box adds it, then asks.
  dialog->setOptions(QFileDialog::DontResolveSymlinks | QFileDialog::DontUseCustomDirectoryIcons |
                     QFileDialog::DontConfirmOverwrite);
  // A native dialog lists the folders itself; only Qt's own takes icons.
  dialog->setIconProvider(icons);
  return dialog;
}

bool confirmReplace(QWidget* parent, const QString& path, const QString& title) {
  const QString question =
      QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path);
  return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool replaceAgreed(QWidget* parent, const QString& path,
                   const std::function<bool(QWidget* parent, const QString& path)>& confirm) {
  // Asked of the file that is written, with its suffix; through a link, of
  // the file it leads to, which is the one replaced.
  return !QFileInfo(path).isFile() || !confirm || confirm(parent, path);
}

QString chooseSaveFile(QWidget* parent, const QString& suggested) {
  NameOnlyIconProvider icons;
  const std::unique_ptr<QFileDialog> dialog = makeSaveDialog(parent, suggested, &icons);
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog->selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}
