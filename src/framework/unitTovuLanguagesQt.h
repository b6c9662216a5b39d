#pragma once

// Form translation on Qt widgets: texts are found in LanguageTable by the form's
// class name and the components' object names.
//
// Component kinds, tested in this order (the first that fits decides):
//   label          QLabel without a picture     "lbl"   "Label"
//   check box      QCheckBox                    "cb"    "CheckBox"
//   button control other QAbstractButton        "btn"   "Button"
//   speed button   QToolButton                  "btn"   "Button"
//   panel          plain QFrame container       "panel" "Panel"   then its children
//   radio group    TTovuRadioGroup              "rg"    "Group"   items, not children
//   group box      QGroupBox                    "gb"    "Group"   then its children
//   other widget   any QWidget                  -       -         its children only
// Captions are label and button texts and group box titles; hints are tool tips.
// Actions are QActions owned by the form; menus are a QMenuBar or a QMenu owned by
// the form, their items the menus' QActions (a submenu's name is the QMenu's name).

#include <QString>

class QAction;
class QWidget;

// Text with the ASCII letters A to Z lower-cased, as LowerAscii does it.
QString LowerAscii(const QString& Text);
// The lookup of Section.SubKey, else Default, with backslash-n turned into line breaks.
QString TranslateLookup(const QString& Section, const QString& SubKey, const QString& Default);
// Section of a form: the class name of its actual class.
QString FormSection(const QWidget* Form);
// Title, hint, actions, menus and controls of a whole form.
void TranslateFormWidget(QWidget* Form);
void TranslateControls(QWidget* Container, const QString& Section);
void TranslateControl(QWidget* Control, const QString& Section, const QString& Prefix,
                      const QString& Suffix);
// Menu is a QMenuBar or a QMenu.
void TranslateMenu(QWidget* Menu, const QString& Section);
void TranslateMenuItem(QAction* Item, const QString& Section);
void TranslateAction(QAction* Action, const QString& Section);
