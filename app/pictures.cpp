#include "app/pictures.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPixmap>

#include "app/design_font.h"
#include "app/resources/icon.xpm"
#include "app/resources/picture.xpm"

// Both pictures are built in: reading an image file would first load every
// image format plug-in installed, which costs more than the whole page.
QIcon programIcon() { return QIcon(QPixmap(netsonde_icon_xpm)); }

void decoratePicture(QLabel* picture) { picture->setPixmap(QPixmap(netsonde_picture_xpm)); }

QString titleFamily() {
  // Where "Signature" is not installed, the font system would search its
  // fallbacks for it at every start and end on the desktop's own face; that
  // face is taken at once instead.
  static const QString family = QFontDatabase::hasFamily(QStringLiteral("Signature"))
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
