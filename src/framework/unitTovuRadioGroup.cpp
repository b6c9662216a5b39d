// The framework's radio group: a captioned group of radio buttons with one item index.
#include "unitTovuRadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

// The button group and the layout are children of this widget, so Qt deletes them along with it.
TTovuRadioGroup::TTovuRadioGroup(QWidget* Parent)
    : QGroupBox(Parent), FButtons(new QButtonGroup(this)), FLayout(new QVBoxLayout(this)) {}

QStringList TTovuRadioGroup::Items() const {
    QStringList texts;
    for (QAbstractButton* button : FButtons->buttons()) {
        texts << button->text();
    }
    return texts;
}

void TTovuRadioGroup::SetItems(const QStringList& Items) {
    // The loop walks a copy of the list, so the group can shrink meanwhile. The selection goes
    // with the old buttons, leaving ItemIndex() at -1.
    for (QAbstractButton* button : FButtons->buttons()) {
        FButtons->removeButton(button);
        delete button;
    }
    for (const QString& text : Items) {
        auto* button = new QRadioButton(text, this);
        // The id is the count before adding, so three items get 0, 1 and 2. Lookups by index rely
        // on id and position being equal.
        FButtons->addButton(button, FButtons->buttons().size());
        FLayout->addWidget(button);
    }
}

int TTovuRadioGroup::ItemCount() const {
    return static_cast<int>(FButtons->buttons().size());
}

QString TTovuRadioGroup::Item(int Index) const {
    // An index without a button gives null, hence an empty text.
    const QAbstractButton* button = FButtons->button(Index);
    return button != nullptr ? button->text() : QString();
}

void TTovuRadioGroup::SetItem(int Index, const QString& Text) {
    if (QAbstractButton* button = FButtons->button(Index)) {
        button->setText(Text);
    }
}

int TTovuRadioGroup::ItemIndex() const {
    return FButtons->checkedId();
}

// An index no button has, such as -1 or 3 among three items, clears the selection.
void TTovuRadioGroup::SetItemIndex(int Index) {
    if (QAbstractButton* button = FButtons->button(Index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = FButtons->checkedButton()) {
        // An exclusive group never unchecks its last button by itself.
        FButtons->setExclusive(false);
        checked->setChecked(false);
        FButtons->setExclusive(true);
    }
}
