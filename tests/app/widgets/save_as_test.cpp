// Save As: the name it suggests, the suffix it adds, and a dialog that lists
// any folder without reading what its files hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "app/widgets/output_box.h"
#include "app/widgets/save_file.h"
#include "tests/support/window_fixture.h"

namespace {

// Points the documents folder elsewhere for the test's time.
class DocumentsFolder {
 public:
  explicit DocumentsFolder(const QString& folder) : oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    QFile dirs(config_.filePath("user-dirs.dirs"));
    EXPECT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + folder.toUtf8() + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }
  ~DocumentsFolder() {
    if (oldConfig_.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", oldConfig_);
  }
  DocumentsFolder(const DocumentsFolder&) = delete;
  DocumentsFolder& operator=(const DocumentsFolder&) = delete;

 private:
  QTemporaryDir config_;
  QByteArray oldConfig_;
};

class SaveAsWindow : public ::testing::Test, public support::WindowFixture {};

TEST_F(SaveAsWindow, SuggestsTheProgramThePageAndTheTimeInTheDocumentsFolder) {
  QTemporaryDir documents;
  const DocumentsFolder pointed(documents.path());
  open();
  const struct {
    const char* box;
    const char* topic;
  } cases[] = {
      {"Progress", "ping"},
      {"TraceText", "trace"},
      {"FingerText", "finger"},
      {"Namelook", "name-lookup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    auto* box = get<OutputBox>(c.box);
    QString suggested;
    box->setSaveDialogs({[&](QWidget*, const QString& offered) {
                           suggested = offered;
                           return QString();
                         },
                         [](QWidget*, const QString&) {}});
    const QDateTime before = QDateTime::currentDateTime();
    box->saveAs();
    const QDateTime after = QDateTime::currentDateTime();
    const QFileInfo file(suggested);
    EXPECT_EQ(file.absolutePath(), QDir(documents.path()).absolutePath());
    const QRegularExpression name(
        QStringLiteral("^netsonde-%1-(\\d{8}-\\d{6})\\.txt$").arg(c.topic));
    const QRegularExpressionMatch m = name.match(file.fileName());
    ASSERT_TRUE(m.hasMatch()) << file.fileName().toStdString();
    const QDateTime stamp = QDateTime::fromString(m.captured(1), "yyyyMMdd-HHmmss");
    EXPECT_GE(stamp, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamp, after);
  }
}

TEST(SavePath, WithoutADocumentsFolderTheHomeFolder) {
  const DocumentsFolder pointed(QStringLiteral("/nonexistent/netsonde-documents"));
  const QFileInfo file(suggestedSavePath("ping", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))));
  EXPECT_EQ(file.absolutePath(), QDir::homePath());
  EXPECT_EQ(file.fileName(), "netsonde-ping-20260102-030405.txt");
}

TEST(SavePath, ANameWithoutSuffixGetsTxt) {
  QTemporaryDir folder;
  const QString f = folder.path();
  ASSERT_TRUE(QDir(f).mkdir("results.d"));
  const struct {
    QString chosen, saved;
  } cases[] = {
      {f + "/lookup-out", f + "/lookup-out.txt"},
      {f + "/run.txt", f + "/run.txt"},
      {f + "/trace.log", f + "/trace.log"},
      {f + "/name.", f + "/name.txt"},
      {f + "/results.d/ping", f + "/results.d/ping.txt"},
      {f + "/.hidden", f + "/.hidden"},
      {f + "/results.d", f + "/results.d"},  // a folder: the write fails and says so
      {f + "/.", f + "/."},
      {QString(), QString()},  // cancelled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    EXPECT_EQ(withTextSuffix(c.chosen), c.saved);
  }

  OutputBox box;
  box.setText("Ping end. ");
  QStringList failures;
  box.setSaveDialogs({[&](QWidget*, const QString&) { return f + "/lookup-out"; },
                      [&](QWidget*, const QString& message) { failures << message; }});
  box.saveAs();
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_TRUE(QFile::exists(f + "/lookup-out.txt"));
  EXPECT_FALSE(QFile::exists(f + "/lookup-out"));
}

// A folder that holds a FIFO, which blocks whoever opens it to read, and a
// file whose type only its first bytes would tell.
class TrickyFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    fifo = QFile::encodeName(folder.filePath("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QFile png(folder.filePath("picture"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    png.close();
    QFile text(folder.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("notes\n");
  }
  void TearDown() override {
    // A reader that opened the FIFO after all is let go, so that no thread
    // stays blocked in it after the test.
    const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) ::close(w);
  }

  // Waits at most `within` for the model to have listed `rows` entries of
  // the folder, and asks each for its icon and type; returns the types.
  static std::map<QString, QString> typesWithin(QFileSystemModel& model, const QString& path,
                                                int rows, int within) {
    QDeadlineTimer deadline(within);
    std::map<QString, QString> types;
    const QModelIndex root = model.index(path);
    while (!deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (model.rowCount(root) < rows) continue;
      types.clear();
      for (int r = 0; r < model.rowCount(root); ++r) {
        const QModelIndex name = model.index(r, 0, root);
        (void)model.data(name, Qt::DecorationRole);
        types[model.data(name).toString()] = model.data(model.index(r, 2, root)).toString();
      }
      return types;
    }
    return types;
  }

  QTemporaryDir folder;
  QByteArray fifo;
};

TEST_F(TrickyFolder, IsListedWithinASecondAndNoFileIsRead) {
  NameOnlyIconProvider icons;
  QFileSystemModel model;
  model.setIconProvider(&icons);
  model.setFilter(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  QElapsedTimer clock;
  clock.start();
  model.setRootPath(folder.path());
  const auto types = typesWithin(model, folder.path(), 3, 1000);
  EXPECT_LT(clock.elapsed(), 1000);
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types.at("pipe").toStdString(), "Special file");
  // By its name alone, a file without a suffix is of no known type.
  EXPECT_FALSE(types.at("picture").contains("PNG")) << types.at("picture").toStdString();
  EXPECT_TRUE(types.at("notes.txt").contains("text", Qt::CaseInsensitive))
      << types.at("notes.txt").toStdString();
}

TEST_F(TrickyFolder, TheDialogListsItByTheNamesAlone) {
  NameOnlyIconProvider icons;
  const std::unique_ptr<QFileDialog> dialog =
      makeSaveDialog(nullptr, QDir(folder.path()).filePath("netsonde-ping.txt"), &icons);
  // The offscreen platform has no dialog of its own: this is Qt's.
  dialog->show();
  dialog->selectNameFilter("All files (*)");
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->iconProvider(), &icons);
  QElapsedTimer clock;
  clock.start();
  // The FIFO is no file to save to; the dialog lists the other two.
  const auto types = typesWithin(*model, folder.path(), 2, 1000);
  EXPECT_LT(clock.elapsed(), 1000);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_FALSE(types.at("picture").contains("PNG"));
  // The box adds the suffix and asks about replacing, of the file it writes.
  EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
  dialog->reject();
}

}  // namespace

namespace {

// The question about replacing a file is asked of the file that is written:
// "out" becomes "out.txt", and it is out.txt that must not be lost unasked.
TEST(SavePath, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  QTemporaryDir folder;
  const QString f = folder.path();
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  const auto read = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const struct {
    const char* chosen;
    bool exists, answer;
    const char* left;  // what out.txt holds afterwards
    int questions;
  } cases[] = {
      {"out", true, false, "kept", 1},
      {"out", true, true, "new text", 1},
      {"out.txt", true, false, "kept", 1},
      {"out", false, false, "new text", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + (c.exists ? " over an existing file" : " new"));
    QFile::remove(f + "/out.txt");
    if (c.exists) {
      ASSERT_TRUE(write(f + "/out.txt", "kept"));
    }
    OutputBox box;
    box.setText("new text");
    QStringList asked;
    box.setSaveDialogs({[&](QWidget*, const QString&) { return f + "/" + c.chosen; },
                        [](QWidget*, const QString&) {},
                        [&](QWidget*, const QString& path) {
                          asked << path;
                          return c.answer;
                        }});
    box.saveAs();
    EXPECT_EQ(asked.size(), c.questions);
    if (!asked.isEmpty()) {
      EXPECT_EQ(asked.front(), f + "/out.txt");
    }
    EXPECT_EQ(read(f + "/out.txt"), QByteArray(c.left));
  }
}

}  // namespace
