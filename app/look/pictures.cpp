#include "app/look/pictures.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "app/look/design_font.h"
#include "app/resources/icon.xpm"
#include "app/resources/picture.xpm"

namespace {

// The icon is decoded when something first asks to draw it: a window system
// that shows no icons never pays for it, and one that does pays once the
// window is on its way to the screen rather than while it is being built.
class BuiltInIcon : public QIconEngine {
 public:
  explicit BuiltInIcon(const char* const* xpm) : xpm_(xpm) {}
  QIconEngine* clone() const override { return new BuiltInIcon(*this); }
  bool isNull() override { return false; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {image().size()}; }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return image().size().scaled(size, Qt::KeepAspectRatio).boundedTo(image().size());
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const QPixmap& full = image();
    if (full.size() == size) return full;
    return full.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }

 private:
  const QPixmap& image() {
    if (image_.isNull()) image_ = QPixmap(xpm_);
    return image_;
  }
  const char* const* xpm_;
  QPixmap image_;
};

}  // namespace

// Both pictures are built in: reading an image file would first load every
// image format plug-in installed, which costs more than the whole page.
QIcon programIcon() { return QIcon(new BuiltInIcon(netsonde_icon_xpm)); }

void decoratePicture(QLabel* picture) { picture->setPixmap(QPixmap(netsonde_picture_xpm)); }

QString titleFamily() {
  // Where "Signature" is not installed, the font system would search its
  // fallbacks for it at every start and end on the desktop's own face; that
  // face is taken at once instead.
  // The list of installed families is read once anyway; hasFamily() would
  // also ask the font system to resolve the name as an alias, which costs
  // as much as the fallback search itself.
  static const QString family =
      QFontDatabase::families().contains(QStringLiteral("Signature"), Qt::CaseInsensitive)
          ? QStringLiteral("Signature")
          : designFamily();
  return family;
}

void decorateSignature(QLabel* title) {
  QFont f(titleFamily());
  f.setPointSizeF(15.75);
  title->setFont(f);
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  title->setPalette(pal);
}
