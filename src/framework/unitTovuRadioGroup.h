#pragma once

// The framework's radio group: a group box holding one radio button per item,
// of which at most one is checked.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QVBoxLayout;

class TTovuRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit TTovuRadioGroup(QWidget* Parent = nullptr);

    QStringList Items() const;
    void SetItems(const QStringList& Items);
    int ItemCount() const;
    QString Item(int Index) const;
    void SetItem(int Index, const QString& Text);
    // Index of the checked item, -1 when none is.
    int ItemIndex() const;
    void SetItemIndex(int Index);

private:
    QButtonGroup* FButtons;
    QVBoxLayout* FLayout;
};
