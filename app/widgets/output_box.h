#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

// A read-only multi-line box. Its `text` property holds the exact text the
// program wrote, CR+LF separators included; the view shows plain lines.
// Appends go in at the end of the view, so a selection and a view scrolled
// away from the end stay where the user left them. They reach the view at
// most once a frame, however many come in between: laying out and shaping
// the view's text costs more per line than a run's network does. Whatever
// reads the box (its text, the view's text and document, the user's
// selection, an accessibility client) sees every line appended so far.
class OutputBox : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)

 public:
  explicit OutputBox(QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  void append(const QString& more);

  // The view's text and document, with every append laid out.
  QString toPlainText() const;
  QTextDocument* document() const;

  // Asks for the box to be drawn with what it holds now, at the next pass
  // of the event loop (a wait runs one), at most once a frame however often
  // it is asked. Only the text area is drawn: the frame and whatever lies
  // behind the box are left alone.
  void showSoon();

  // How "Save As…" asks for a file, offering the suggested path (empty: the
  // user cancelled), and how it tells of a failure; tests put their own in
  // place of the dialogs.
  struct SaveDialogs {
    std::function<QString(QWidget* parent, const QString& suggested)> chooseFile;
    std::function<void(QWidget* parent, const QString& message)> reportFailure;
    // Whether an existing file may be replaced; unset: it may.
    std::function<bool(QWidget* parent, const QString& path)> confirmReplace;
  };
  void setSaveDialogs(SaveDialogs dialogs) { dialogs_ = std::move(dialogs); }

  // What the suggested file name says the text is, such as "ping".
  void setSaveTopic(const QString& topic) { saveTopic_ = topic; }

  // Writes the text to the chosen file, as UTF-8 with its own line ends;
  // a name without a suffix gets ".txt".
  void saveAs();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void appendToView(const QString& more);
  // Hands the appends that wait to the view, at once.
  void layOutPending() const;
  void layOutSoon();

  QString text_;
  // Appended text, in the view's line ends, that the view does not hold yet.
  mutable QString pending_;
  QTimer frame_;
  QElapsedTimer sinceLayout_;
  SaveDialogs dialogs_;
  QString saveTopic_ = QStringLiteral("output");
  int drawnRevision_ = -1;  // of the document, when the view was last drawn
};
