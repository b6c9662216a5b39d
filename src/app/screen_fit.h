#pragma once

// Pictures that stay sharp on dense screens, and disabled texts that stay
// readable on dark palettes.

class QString;
class QToolButton;
class QWidget;

// Gives the speed button its strip's pictures: normal, disabled and pressed
// side by side, each as high as the strip, drawn at 1, 2 and 3 times their
// size so that a screen of that pixel ratio shows them sharp. Name is the
// strip's name among the program's pictures.
void SetSpeedButtonPictures(QToolButton* Button, const QString& Name);

// Some dark palettes draw disabled texts nearly in their background's colour;
// on a dark palette the window's disabled texts are drawn half way between
// background and text. A light palette is left as it is.
void KeepDisabledTextsReadable(QWidget* Window);
