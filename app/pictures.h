// The program's icon, and the picture and the red title that the main
// window and the About window draw the same.
#pragma once

#include <QIcon>

class QLabel;

QIcon programIcon();
void decoratePicture(QLabel* picture);
void decorateSignature(QLabel* title);
