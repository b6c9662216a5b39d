// The framework's radio group: a captioned group of radio buttons with one item index.
#include "unitTovuRadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TTovuRadioGroup::TTovuRadioGroup(QWidget* Parent)
    : QGroupBox(Parent), FButtons(new QButtonGroup(this)), FLayout(new QVBoxLayout(this)) {}

QStringList TTovuRadioGroup::Items() const {
    QStringList Texts;
    for (QAbstractButton* Button : FButtons->buttons()) {
        Texts << Button->text();
    }
    return Texts;
}

void TTovuRadioGroup::SetItems(const QStringList& Items) {
    for (QAbstractButton* Button : FButtons->buttons()) {
        FButtons->removeButton(Button);
        delete Button;
    }
    for (const QString& Text : Items) {
        auto* Button = new QRadioButton(Text, this);
        FButtons->addButton(Button, FButtons->buttons().size());
        FLayout->addWidget(Button);
    }
}

int TTovuRadioGroup::ItemCount() const {
    return static_cast<int>(FButtons->buttons().size());
}

QString TTovuRadioGroup::Item(int Index) const {
    const QAbstractButton* Button = FButtons->button(Index);
    return Button != nullptr ? Button->text() : QString();
}

void TTovuRadioGroup::SetItem(int Index, const QString& Text) {
    if (QAbstractButton* Button = FButtons->button(Index)) {
        Button->setText(Text);
    }
}

int TTovuRadioGroup::ItemIndex() const {
    return FButtons->checkedId();
}

void TTovuRadioGroup::SetItemIndex(int Index) {
    if (QAbstractButton* Button = FButtons->button(Index)) {
        Button->setChecked(true);
    } else if (QAbstractButton* Checked = FButtons->checkedButton()) {
        // An exclusive group never unchecks its last button by itself.
        FButtons->setExclusive(false);
        Checked->setChecked(false);
        FButtons->setExclusive(true);
    }
}
