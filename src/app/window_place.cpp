// Where the main window starts on the screen.
#include "window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <utility>

namespace {

// One axis of the start bounds; the screen and its available area are
// [First, First + Length).
struct TSpan {
    int First;
    int Length;
};

TSpan StartSpan(const TSpan& Screen, const TSpan& Available, const TSpan& Stored) {
    if (Stored.Length > Available.Length) {
        return Available;
    }
    TSpan span = Stored;
    if (Screen.First + Screen.Length < span.First + span.Length) {
        span.First = Screen.First + Screen.Length - span.Length;
    }
    return span;
}

} // namespace

QRect StartBounds(const QRect& Screen, const QRect& Available, const QRect& Stored) {
    const TSpan horizontal =
        StartSpan({Screen.x(), Screen.width()}, {Available.x(), Available.width()},
                  {Stored.x(), Stored.width()});
    const TSpan vertical =
        StartSpan({Screen.y(), Screen.height()}, {Available.y(), Available.height()},
                  {Stored.y(), Stored.height()});
    return QRect(horizontal.First, vertical.First, horizontal.Length, vertical.Length);
}

QRect CentredIn(const QRect& Area, const QSize& Size, Qt::Orientations Centred,
                const QPoint& Otherwise) {
    QRect bounds(Otherwise, Size);
    if (Centred & Qt::Horizontal) {
        bounds.moveLeft(Area.x() + (Area.width() - Size.width()) / 2);
    }
    if (Centred & Qt::Vertical) {
        bounds.moveTop(Area.y() + (Area.height() - Size.height()) / 2);
    }
    return bounds;
}

TFramedStart::TFramedStart(QWidget* Window) : QObject(Window), FWindow(Window) {
    Window->installEventFilter(this);
}

void TFramedStart::Keep(const QRect& Bounds, Qt::Orientations Centred) {
    FBounds = Bounds;
    FCentred = Centred;
}

// A window system may tell the frame only after the window is shown, without
// moving or resizing it; by the time it is first painted the frame is known.
bool TFramedStart::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FWindow && FBounds.isValid()) {
        switch (Event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            QMetaObject::invokeMethod(this, &TFramedStart::Place, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

void TFramedStart::Place() {
    if (!FBounds.isValid() || !FWindow->isVisible() ||
        FWindow->windowState() != Qt::WindowNoState) {
        return;
    }
    const QSize frame = FWindow->frameGeometry().size() - FWindow->size();
    if (frame.isNull() || frame.width() < 0 || frame.height() < 0) {
        return;
    }
    const QRect bounds = std::exchange(FBounds, QRect());
    // The window may not be smaller than its minimum size, frame or not.
    FWindow->resize(bounds.size() - frame);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    FWindow->move(
        CentredIn(available, FWindow->size() + frame, FCentred, bounds.topLeft()).topLeft());
}
