#include "app/pictures.h"

#include <QLabel>
#include <QPixmap>

#include "app/resources/icon.xpm"
#include "app/resources/picture.xpm"

// Both pictures are built in: reading an image file would first load every
// image format plug-in installed, which costs more than the whole page.
QIcon programIcon() { return QIcon(QPixmap(netsonde_icon_xpm)); }

void decoratePicture(QLabel* picture) { picture->setPixmap(QPixmap(netsonde_picture_xpm)); }

void decorateSignature(QLabel* title) {
  QFont f("Signature");
  f.setPointSizeF(15.75);
  title->setFont(f);
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  title->setPalette(pal);
}
