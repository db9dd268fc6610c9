// The program's icon, and the picture and the red title that the main
// window and the About window draw the same.
#pragma once

#include <QIcon>
#include <QString>

class QLabel;

QIcon programIcon();
void decoratePicture(QLabel* picture);
// The title's family: "Signature", or where it is not installed, the face
// the font system would have drawn it in. Found once.
QString titleFamily();
void decorateSignature(QLabel* title);
