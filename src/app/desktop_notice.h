#pragma once

// Telling the desktop that something has happened while the user looks
// elsewhere: the freedesktop notification service on the session bus.

#include <QString>

class QWidget;

// Sends Title and Text to the notification service without waiting for it;
// where there is no session bus or no such service, nothing happens.
void NotifyDesktop(const QString& Title, const QString& Text);

// The user may not see the window: another window is active, or it is minimised.
bool OutOfSight(const QWidget* Window);
