#pragma once

// Base of the program's dialogs: a fixed-size dialog centred over its parent window.

#include "frmTovuBase.h"

#include <QDialog>

class TTovuBaseDialogForm : public QDialog, public TTovuFormServices {
    Q_OBJECT

public:
    explicit TTovuBaseDialogForm(QWidget* Parent = nullptr);

protected:
    // The size is fixed as the derived form's design leaves it.
    void showEvent(QShowEvent* Event) override;
};
