#pragma once
// Drawing of the skin pictures. tools/skinart writes them to data/skin
// (the program loads those files through SkinPicture); pop-ups that need a
// background of their own size draw it with SkinBackground.
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

// A pop-up background of any size in the skin's style: a white card with
// rounded corners (cut away in magenta), a blue title band of bandHeight
// pixels (none when 0) and a pale foot of footHeight pixels.
QImage SkinBackground(QSize size, int bandHeight = 42, int footHeight = 0);

// Every picture of the skin set by name (the names SkinPicture takes).
QList<QPair<QString, QImage>> DrawSkinPictures();
