// A page of the tab control, built from a table of controls whose
// positions and sizes are in twips relative to the tab control's corner.
#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>

enum class ControlKind { Label, Button, LineEdit, ReadOnlyLine, OutputBox, Radio, Check, Picture, Grid };

struct ControlDesign {
  const char* name;
  ControlKind kind;
  const char* caption;
  int x, y, w, h;  // twips; w == 0 sizes a label to its text
};

class Mainfrm;

class Page : public QWidget {
  Q_OBJECT
 public:
  Page(Mainfrm& main, std::span<const ControlDesign> controls, QWidget* parent = nullptr);

  // Puts every control at its design place, given where the page's own
  // corner lies relative to the tab control's corner.
  void placeControls(QPoint pageOffset, double dpi);

  template <class T>
  T* control(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  }

  // The design entry of a control, nullptr for a name the page lacks.
  const ControlDesign* design(const char* name) const;

  // Labels sized "auto" take the size of their text again. The page does
  // this by itself whenever a caption changes while it shows, and when it
  // comes to show.
  void fitAutoLabels();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // The Clear/Stop button of a page that runs: reading "Stop" it turns back
  // to "Clear"; reading "Clear" it empties the page through `clearPage` and
  // reads "Stop". Either way the page's stop flag goes up, also while no
  // run is under way (the next run resets it).
  void pressClearStop(const char* button, int16_t& stopFlag,
                      const std::function<void()>& clearPage);

  Mainfrm& main_;

 private:
  std::span<const ControlDesign> designs_;
};
