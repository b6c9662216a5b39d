// The base of every dialog, the dialog counterpart of the base window.
#include "frmTovuBaseDialog.h"

#include "ui_frmTovuBaseDialog.h"

TTovuBaseDialogForm::TTovuBaseDialogForm(QWidget* Parent) : QDialog(Parent) {
    Ui::TTovuBaseDialogForm design;
    design.setupUi(this);
    Loaded();
}

void TTovuBaseDialogForm::showEvent(QShowEvent* Event) {
    setFixedSize(size());
    QDialog::showEvent(Event);
}
