#pragma once

// Where a window starts on the screen.

#include <QObject>
#include <QRect>

class QWidget;

// The outer bounds a window of the stored bounds starts with: a size larger
// than the screen's available area is shrunk to it, and the window then
// starts at that area's edge; the right and bottom edges stay on the screen.
// A position that leaves a window that fits partly off the screen's left or
// top is kept, as for a screen on that side.
QRect StartBounds(const QRect& Screen, const QRect& Available, const QRect& Stored);

// Size placed in the middle of Area along the Centred directions, at Otherwise along the others.
QRect CentredIn(const QRect& Area, const QSize& Size, Qt::Orientations Centred,
                const QPoint& Otherwise = {});

// The window system tells the frame's size only once a window is shown; the
// start bounds are then applied again with it, so that the window does not
// grow by its frame at every start and a centred one is centred frame and
// all. A window started maximised keeps them for the moment it is restored.
class TFramedStart : public QObject {
public:
    // Watches Window, which owns the watcher.
    explicit TFramedStart(QWidget* Window);

    // Outer bounds to apply once the frame is known, centred in the screen's
    // available area along Centred.
    void Keep(const QRect& Bounds, Qt::Orientations Centred);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Place();

    QWidget* FWindow;
    QRect FBounds;
    Qt::Orientations FCentred;
};
