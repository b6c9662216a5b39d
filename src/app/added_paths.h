#pragma once

// What a batch of paths to add becomes before it reaches the list: folders
// give the PNG files below them, and paths that name nothing are named.

#include <QStringList>

class QWidget;
class TTovuFormServices;

// Each path, with a folder replaced by the .png files below it in path order.
QStringList ExpandFolders(const QStringList& Paths);

// One message over Window for the batch's paths that do not exist, which
// does not wait for an answer: the run that Auto Compress starts goes on
// meanwhile.
void ShowMissingPaths(QWidget* Window, const TTovuFormServices& Texts, const QStringList& Paths);
