#pragma once

#include <QDialog>
#include <QPixmap>

// The modeless About window. It has no close box: "OK" is the way out, and
// Escape, as in any dialog.
class AboutFrm : public QDialog {
  Q_OBJECT
 public:
  explicit AboutFrm(QWidget* parent = nullptr);

  // A quarter of the screen's height and width from its top-left corner,
  // or just far enough from there to show whole.
  void place();

 public slots:
  // Escape: closed as "OK" closes it, so that the next "About" builds it anew.
  void reject() override { okClicked(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void okClicked();
  bool closing_ = false;
  QPixmap background_;
};
