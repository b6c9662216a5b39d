#pragma once

// Pictures that stay sharp on dense screens, disabled texts that stay
// readable on dark palettes, and texts that fit their labels.

class QKeySequence;
class QLabel;
class QString;
class QToolButton;
class QWidget;

// Gives the speed button its strip's pictures: normal, disabled and pressed
// side by side, each as high as the strip, drawn at 1, 2 and 3 times their
// size so that a screen of that pixel ratio shows them sharp. Name is the
// strip's name among the program's pictures.
void SetSpeedButtonPictures(QToolButton* Button, const QString& Name);

// Keys click the speed button while it is enabled, anywhere in Scope's
// window, or in Scope alone when it is not a window; the hint names them.
void GiveKey(QToolButton* Button, const QKeySequence& Keys, QWidget* Scope);

// Some dark palettes draw disabled texts nearly in their background's colour;
// on a dark palette the window's disabled texts are drawn half way between
// background and text. A light palette is left as it is.
void KeepDisabledTextsReadable(QWidget* Window);

// Shows Text in the word-wrapping Label; a text longer than the label's room,
// as in a language with long words at the smallest window, ends in an
// ellipsis and is whole in the label's tooltip.
void ShowFitted(QLabel* Label, const QString& Text);
