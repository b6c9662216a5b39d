#pragma once

// The About box: product, version, maker with an e-mail link, a remark and a
// link to the maker's web site.

#include "frmTovuBaseDialog.h"

#include <QIcon>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <memory>

class QLabel;

namespace Ui {
class TTindrelAboutForm;
}

// The program's icon in every size it is drawn at.
QIcon TindrelIcon();

// Caption followed by " major.minor.release.build", each number unsigned.
QString VersionLine(const QString& Caption, uint16_t Major, uint16_t Minor, uint16_t Release,
                    uint16_t Build);

class TTindrelAboutForm : public TTovuBaseDialogForm {
    Q_OBJECT

public:
    explicit TTindrelAboutForm(QWidget* Owner);
    ~TTindrelAboutForm() override;

protected:
    // Labels have no click or hover signals; the two links are watched here.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void AuthorLabelClick();
    void SiteLabelClick();
    // Shared by both links; Sender is the label under the mouse.
    void AuthorLabelMouseEnter(QLabel* Sender);
    void AuthorLabelMouseLeave(QLabel* Sender);

    // Designer fonts know point sizes only; the product name is sized in pixels.
    void SetProductFontHeight();
    void ShowVersion();
    void AppendMaker();
    void FitLabelsToText();
    void SetTextColour(QLabel* Label, QPalette::ColorRole Role);

    std::unique_ptr<Ui::TTindrelAboutForm> FDesign;
};
