// The base of every window: the system message font and translation after the design is read.
#include "frmTovuBase.h"

#include "ui_frmTovuBase.h"
#include "unitTovuLanguagesQt.h"

#include <QApplication>

QString TTovuFormServices::TranslateText(const QString& Key, const QString& Default) const {
    return TranslateLookup(FormSection(Form()), Key, Default);
}

void TTovuFormServices::TranslateForm() {
    TranslateFormWidget(Form());
}

// A font set later by a derived form's own design overrides this one, as it should.
void TTovuFormServices::Loaded() {
    QWidget* window = Form();
    if (!window->testAttribute(Qt::WA_SetFont)) {
        window->setFont(QApplication::font("QMessageBox"));
    }
}

QWidget* TTovuFormServices::Form() {
    return dynamic_cast<QWidget*>(this);
}

const QWidget* TTovuFormServices::Form() const {
    return dynamic_cast<const QWidget*>(this);
}

TTovuBaseForm::TTovuBaseForm(QWidget* Parent) : QWidget(Parent) {
    Ui::TTovuBaseForm design;
    design.setupUi(this);
    Loaded();
}
