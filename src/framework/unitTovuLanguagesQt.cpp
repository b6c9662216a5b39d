// Translating forms, controls, menus and actions by component name from the language table.
#include "unitTovuLanguagesQt.h"

#include "unitTovuLanguages.h"
#include "unitTovuRadioGroup.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

std::u16string_view View(const QString& Text) {
    return {reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())};
}

QString ToQString(const std::u16string& Text) {
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}

// An empty text is left alone. A text is written only when the lookup changed it,
// so that a Qt text derived from another (an action's tool tip) keeps following it.
template <class TSetter>
void TranslateNonEmpty(const QString& Text, const QString& Section, const QString& SubKey,
                       TSetter Set) {
    if (Text.isEmpty()) {
        return;
    }
    const QString translated = TranslateLookup(Section, SubKey, Text);
    if (translated != Text) {
        Set(translated);
    }
}

QString CaptionOf(const QWidget* Control) {
    if (const auto* label = qobject_cast<const QLabel*>(Control)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(Control)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(Control)) {
        return group->title();
    }
    return {};
}

void SetCaption(QWidget* Control, const QString& Caption) {
    if (auto* label = qobject_cast<QLabel*>(Control)) {
        label->setText(Caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(Control)) {
        button->setText(Caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(Control)) {
        group->setTitle(Caption);
    }
}

// Caption and hint of a control under Name.
void TranslateCaptionAndHint(QWidget* Control, const QString& Section, const QString& Name) {
    TranslateNonEmpty(CaptionOf(Control), Section, Name + ".Caption",
                      [Control](const QString& Text) { SetCaption(Control, Text); });
    TranslateNonEmpty(Control->toolTip(), Section, Name + ".Hint",
                      [Control](const QString& Text) { Control->setToolTip(Text); });
}

QString NameByRule(const QObject* Component, const QString& Prefix, const QString& Suffix) {
    return ToQString(NameRule(View(Component->objectName()), View(Prefix), View(Suffix)));
}

// A label that shows a picture is an image, which is never translated.
bool IsTextLabel(const QWidget* Control) {
    const auto* label = qobject_cast<const QLabel*>(Control);
    return label != nullptr && label->pixmap().isNull();
}

// A panel is a QFrame used as a container: its nearest Qt class is QFrame itself,
// not one of the specialised frames (label, scroll area, splitter and the like).
bool IsPanel(const QWidget* Control) {
    const QMetaObject* meta = Control->metaObject();
    while (meta != nullptr && !QByteArray(meta->className()).startsWith('Q')) {
        meta = meta->superClass();
    }
    return meta == &QFrame::staticMetaObject;
}

bool IsMenu(const QObject* Component) {
    return qobject_cast<const QMenu*>(Component) != nullptr ||
           qobject_cast<const QMenuBar*>(Component) != nullptr;
}

// A menu's own items belong to a menu; any other action shown in a menu is an
// action of the form linked to that item, and gives the item its texts.
bool HasLinkedAction(const QAction* Item) {
    return !IsMenu(Item->parent());
}

// A submenu's item carries the submenu's name.
QString MenuItemObjectName(const QAction* Item) {
    const QMenu* submenu = Item->menu();
    return submenu != nullptr && submenu->menuAction() == Item ? submenu->objectName()
                                                               : Item->objectName();
}

void TranslateRadioGroup(TTovuRadioGroup* Group, const QString& Section) {
    const QString name = NameByRule(Group, "rg", "Group");
    TranslateCaptionAndHint(Group, Section, name);
    for (int index = Group->ItemCount() - 1; index >= 0; --index) {
        Group->SetItem(index, TranslateLookup(Section, name + ".Item#" + QString::number(index),
                                              Group->Item(index)));
    }
}

void TranslateChildControl(QWidget* Control, const QString& Section) {
    if (IsTextLabel(Control)) {
        TranslateControl(Control, Section, "lbl", "Label");
    } else if (qobject_cast<QCheckBox*>(Control) != nullptr) {
        TranslateControl(Control, Section, "cb", "CheckBox");
    } else if (qobject_cast<QAbstractButton*>(Control) != nullptr) {
        // Push buttons and speed buttons (QToolButton) share prefix and suffix.
        TranslateControl(Control, Section, "btn", "Button");
    } else if (IsPanel(Control)) {
        TranslateControl(Control, Section, "panel", "Panel");
        TranslateControls(Control, Section);
    } else if (auto* radioGroup = qobject_cast<TTovuRadioGroup*>(Control)) {
        TranslateRadioGroup(radioGroup, Section);
    } else if (qobject_cast<QGroupBox*>(Control) != nullptr) {
        TranslateControl(Control, Section, "gb", "Group");
        TranslateControls(Control, Section);
    } else if (qobject_cast<QLabel*>(Control) == nullptr) {
        TranslateControls(Control, Section);
    }
}

} // namespace

QString LowerAscii(const QString& Text) {
    return ToQString(LowerAscii(View(Text)));
}

QString TranslateLookup(const QString& Section, const QString& SubKey, const QString& Default) {
    return ToQString(LookupText(View(Section), View(SubKey), View(Default)));
}

QString FormSection(const QWidget* Form) {
    return QString::fromLatin1(Form->metaObject()->className());
}

void TranslateFormWidget(QWidget* Form) {
    const QString section = FormSection(Form);
    TranslateNonEmpty(Form->windowTitle(), section, "Caption",
                      [Form](const QString& Text) { Form->setWindowTitle(Text); });
    TranslateNonEmpty(Form->toolTip(), section, "Hint",
                      [Form](const QString& Text) { Form->setToolTip(Text); });
    const QObjectList owned = Form->children();
    for (auto component = owned.rbegin(); component != owned.rend(); ++component) {
        if (auto* action = qobject_cast<QAction*>(*component)) {
            TranslateAction(action, section);
        } else if (IsMenu(*component)) {
            TranslateMenu(static_cast<QWidget*>(*component), section);
        }
    }
    TranslateControls(Form, section);
}

void TranslateControls(QWidget* Container, const QString& Section) {
    const QObjectList children = Container->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        auto* control = qobject_cast<QWidget*>(*child);
        // Pop-up menus and other windows are children in Qt, but not child controls.
        if (control != nullptr && !control->isWindow()) {
            TranslateChildControl(control, Section);
        }
    }
}

void TranslateControl(QWidget* Control, const QString& Section, const QString& Prefix,
                      const QString& Suffix) {
    const auto* speedButton = qobject_cast<const QToolButton*>(Control);
    if (speedButton != nullptr && speedButton->defaultAction() != nullptr) {
        return;
    }
    TranslateCaptionAndHint(Control, Section, NameByRule(Control, Prefix, Suffix));
}

void TranslateMenu(QWidget* Menu, const QString& Section) {
    const QList<QAction*> items = Menu->actions();
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        TranslateMenuItem(*item, Section);
    }
}

void TranslateMenuItem(QAction* Item, const QString& Section) {
    const QString objectName = MenuItemObjectName(Item);
    if (!HasLinkedAction(Item) && !objectName.isEmpty()) {
        const QString name = ToQString(MenuItemName(View(objectName)));
        if (!Item->isSeparator() && Item->text() != "-") {
            TranslateNonEmpty(Item->text(), Section, name + ".Caption",
                              [Item](const QString& Text) { Item->setText(Text); });
        }
        TranslateNonEmpty(Item->toolTip(), Section, name + ".Hint",
                          [Item](const QString& Text) { Item->setToolTip(Text); });
    }
    if (QMenu* submenu = Item->menu()) {
        TranslateMenu(submenu, Section);
    }
}

void TranslateAction(QAction* Action, const QString& Section) {
    const QString name = NameByRule(Action, "act", "Action");
    TranslateNonEmpty(Action->text(), Section, name + ".Caption",
                      [Action](const QString& Text) { Action->setText(Text); });
    TranslateNonEmpty(Action->toolTip(), Section, name + ".Hint",
                      [Action](const QString& Text) { Action->setToolTip(Text); });
}
