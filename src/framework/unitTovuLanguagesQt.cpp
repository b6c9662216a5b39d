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
    const QString Translated = TranslateLookup(Section, SubKey, Text);
    if (Translated != Text) {
        Set(Translated);
    }
}

QString CaptionOf(const QWidget* Control) {
    if (const auto* Label = qobject_cast<const QLabel*>(Control)) {
        return Label->text();
    }
    if (const auto* Button = qobject_cast<const QAbstractButton*>(Control)) {
        return Button->text();
    }
    if (const auto* Group = qobject_cast<const QGroupBox*>(Control)) {
        return Group->title();
    }
    return {};
}

void SetCaption(QWidget* Control, const QString& Caption) {
    if (auto* Label = qobject_cast<QLabel*>(Control)) {
        Label->setText(Caption);
    } else if (auto* Button = qobject_cast<QAbstractButton*>(Control)) {
        Button->setText(Caption);
    } else if (auto* Group = qobject_cast<QGroupBox*>(Control)) {
        Group->setTitle(Caption);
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
    const auto* Label = qobject_cast<const QLabel*>(Control);
    return Label != nullptr && Label->pixmap().isNull();
}

// A panel is a QFrame used as a container: its nearest Qt class is QFrame itself,
// not one of the specialised frames (label, scroll area, splitter and the like).
bool IsPanel(const QWidget* Control) {
    const QMetaObject* Meta = Control->metaObject();
    while (Meta != nullptr && !QByteArray(Meta->className()).startsWith('Q')) {
        Meta = Meta->superClass();
    }
    return Meta == &QFrame::staticMetaObject;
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
    const QMenu* Submenu = Item->menu();
    return Submenu != nullptr && Submenu->menuAction() == Item ? Submenu->objectName()
                                                               : Item->objectName();
}

void TranslateRadioGroup(TTovuRadioGroup* Group, const QString& Section) {
    const QString Name = NameByRule(Group, "rg", "Group");
    TranslateCaptionAndHint(Group, Section, Name);
    for (int Index = Group->ItemCount() - 1; Index >= 0; --Index) {
        Group->SetItem(Index, TranslateLookup(Section, Name + ".Item#" + QString::number(Index),
                                              Group->Item(Index)));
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
    } else if (auto* RadioGroup = qobject_cast<TTovuRadioGroup*>(Control)) {
        TranslateRadioGroup(RadioGroup, Section);
    } else if (qobject_cast<QGroupBox*>(Control) != nullptr) {
        TranslateControl(Control, Section, "gb", "Group");
        TranslateControls(Control, Section);
    } else if (qobject_cast<QLabel*>(Control) == nullptr) {
        TranslateControls(Control, Section);
    }
}

} // namespace

QString TranslateLookup(const QString& Section, const QString& SubKey, const QString& Default) {
    return ToQString(LookupText(View(Section), View(SubKey), View(Default)));
}

QString FormSection(const QWidget* Form) {
    return QString::fromLatin1(Form->metaObject()->className());
}

void TranslateFormWidget(QWidget* Form) {
    const QString Section = FormSection(Form);
    TranslateNonEmpty(Form->windowTitle(), Section, "Caption",
                      [Form](const QString& Text) { Form->setWindowTitle(Text); });
    TranslateNonEmpty(Form->toolTip(), Section, "Hint",
                      [Form](const QString& Text) { Form->setToolTip(Text); });
    const QObjectList Owned = Form->children();
    for (auto Component = Owned.rbegin(); Component != Owned.rend(); ++Component) {
        if (auto* Action = qobject_cast<QAction*>(*Component)) {
            TranslateAction(Action, Section);
        } else if (IsMenu(*Component)) {
            TranslateMenu(static_cast<QWidget*>(*Component), Section);
        }
    }
    TranslateControls(Form, Section);
}

void TranslateControls(QWidget* Container, const QString& Section) {
    const QObjectList Children = Container->children();
    for (auto Child = Children.rbegin(); Child != Children.rend(); ++Child) {
        auto* Control = qobject_cast<QWidget*>(*Child);
        // Pop-up menus and other windows are children in Qt, but not child controls.
        if (Control != nullptr && !Control->isWindow()) {
            TranslateChildControl(Control, Section);
        }
    }
}

void TranslateControl(QWidget* Control, const QString& Section, const QString& Prefix,
                      const QString& Suffix) {
    const auto* SpeedButton = qobject_cast<const QToolButton*>(Control);
    if (SpeedButton != nullptr && SpeedButton->defaultAction() != nullptr) {
        return;
    }
    TranslateCaptionAndHint(Control, Section, NameByRule(Control, Prefix, Suffix));
}

void TranslateMenu(QWidget* Menu, const QString& Section) {
    const QList<QAction*> Items = Menu->actions();
    for (auto Item = Items.rbegin(); Item != Items.rend(); ++Item) {
        TranslateMenuItem(*Item, Section);
    }
}

void TranslateMenuItem(QAction* Item, const QString& Section) {
    const QString ObjectName = MenuItemObjectName(Item);
    if (!HasLinkedAction(Item) && !ObjectName.isEmpty()) {
        const QString Name = ToQString(MenuItemName(View(ObjectName)));
        if (!Item->isSeparator() && Item->text() != "-") {
            TranslateNonEmpty(Item->text(), Section, Name + ".Caption",
                              [Item](const QString& Text) { Item->setText(Text); });
        }
        TranslateNonEmpty(Item->toolTip(), Section, Name + ".Hint",
                          [Item](const QString& Text) { Item->setToolTip(Text); });
    }
    if (QMenu* Submenu = Item->menu()) {
        TranslateMenu(Submenu, Section);
    }
}

void TranslateAction(QAction* Action, const QString& Section) {
    const QString Name = NameByRule(Action, "act", "Action");
    TranslateNonEmpty(Action->text(), Section, Name + ".Caption",
                      [Action](const QString& Text) { Action->setText(Text); });
    TranslateNonEmpty(Action->toolTip(), Section, Name + ".Hint",
                      [Action](const QString& Text) { Action->setToolTip(Text); });
}
