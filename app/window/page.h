// A page of the tab control, built from a table of controls whose
// positions and sizes are in twips relative to the tab control's corner.
#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

enum class ControlKind {
  Label,
  Button,
  LineEdit,
  ReadOnlyLine,
  OutputBox,
  Radio,
  Check,
  Picture,
  Grid
};

struct ControlDesign {
  const char* name;
  ControlKind kind;
  const char* caption;
  int x, y, w, h;  // twips; w == 0 sizes a label to its text
};

class PageHost;
class QButtonGroup;
class QPushButton;

class Page : public QWidget {
  Q_OBJECT
 public:
  Page(PageHost& host, std::span<const ControlDesign> controls, QWidget* parent = nullptr);

  // Puts every control at its design place, given where the page's own
  // corner lies relative to the tab control's corner.
  void placeControls(QPoint pageOffset, double dpi);

  template <class T>
  T* control(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  }

  // The design entry of a control, nullptr for a name the page lacks.
  const ControlDesign* design(const char* name) const;

  // The button that starts the page's work: every page has one "Go".
  QPushButton* goButton() const;

  // Labels sized "auto" take the size of their text again. The page does
  // this by itself whenever a caption changes while it shows, and when it
  // comes to show.
  void fitAutoLabels();

  // What the window asks of its pages; each page takes up the ones it has
  // a part in.
  //
  // The window's Load, before the sockets start: the page's choices go back
  // to where a new window has them.
  virtual void resetChoices(double /*dpi*/) {}
  // The window's Load, once the sockets have started.
  virtual void showLocalHost(const QString& /*name*/) {}
  // The window has loaded.
  virtual void loaded() {}
  // The window's option buttons form one exclusive group across pages.
  virtual void joinOptions(QButtonGroup& /*group*/) {}
  // The button Enter clicks while this page shows, unless the focus is on
  // a control that takes Enter itself (a button presses itself). A page
  // that takes a host in a field runs its Go; a page without a field has
  // none, so that Enter only presses the button with the focus.
  virtual QPushButton* defaultButton() const;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // The Clear/Stop button of a page that runs: reading "Stop" it turns back
  // to "Clear"; reading "Clear" it empties the page through `clearPage` and
  // reads "Stop". Either way the page's stop flag goes up, also while no
  // run is under way (the next run resets it).
  void pressClearStop(QPushButton* button, int16_t& stopFlag,
                      const std::function<void()>& clearPage);

  // The page's Exit button ends the program.
  void connectExit(QPushButton* exit);

  PageHost& host_;

 private:
  // Tab goes through the controls in reading order: line by line from the
  // top, left to right within a line. Controls whose heights overlap share
  // a line, so a check box that stands beside a field comes after it.
  void orderTabChain();

  std::span<const ControlDesign> designs_;

  // What each auto-sized label was last fitted to, by design entry.
  struct Fitted {
    QFont font;
    bool evenDigits = false;
    QString shape;  // null: measured every time
    QSize size;
  };
  std::vector<Fitted> fitted_;
};
