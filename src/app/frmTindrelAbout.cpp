// The About box: the program's name, version, maker and links.
#include "frmTindrelAbout.h"

#include "png_deflate.h"
#include "tindrel_version.h"
#include "ui_frmTindrelAbout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QUrl>

namespace {

const QString MakerName = QStringLiteral("The Tindrel developers");
const QString MakerMail = QStringLiteral("team@tindrel.org");
const QString MakerSite = QStringLiteral("https://tindrel.org/");
// The picture in the box is drawn at this many pixels a side.
constexpr int ProgramIconSide = 48;

// Braces refuse a number that does not fit in 16 bits, at compile time.
constexpr uint16_t ProgramVersion[] = {TINDREL_VERSION_MAJOR, TINDREL_VERSION_MINOR,
                                       TINDREL_VERSION_PATCH, TINDREL_VERSION_BUILD};

constexpr int ProductFontHeight = 24;

bool IsLeftClick(const QLabel* Label, const QEvent* Event) {
    if (Event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    // The cast is valid only because the type was checked above: a mouse button release arrives as
    // a QMouseEvent.
    const auto* mouse = static_cast<const QMouseEvent*>(Event);
    // Qt sends the release to the label that took the press, even when the mouse has since moved
    // off it; the rectangle test lets the user drag away to cancel the click.
    return mouse->button() == Qt::LeftButton && Label->rect().contains(mouse->position().toPoint());
}

} // namespace

QString VersionLine(const QString& Caption, uint16_t Major, uint16_t Minor, uint16_t Release,
                    uint16_t Build) {
    return Caption + QStringLiteral(" %1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}

TTindrelAboutForm::TTindrelAboutForm(QWidget* Owner)
    : TTovuBaseDialogForm(Owner), FDesign(std::make_unique<Ui::TTindrelAboutForm>()) {
    // Creates the labels that all the later steps use, so it must come first.
    FDesign->setupUi(this);
    SetProductFontHeight();
    Loaded();
    FDesign->AuthorLabel->installEventFilter(this);
    FDesign->SiteLabel->installEventFilter(this);
    FormCreate();
}

// Defined here, where the generated Ui class is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TTindrelAboutForm::~TTindrelAboutForm() = default;

bool TTindrelAboutForm::eventFilter(QObject* Watched, QEvent* Event) {
    // The cast gives null for an object that is no QLabel; null equals neither link, so such an
    // object goes to the base class.
    auto* link = qobject_cast<QLabel*>(Watched);
    if (link != FDesign->AuthorLabel && link != FDesign->SiteLabel) {
        return TTovuBaseDialogForm::eventFilter(Watched, Event);
    }
    if (Event->type() == QEvent::Enter) {
        AuthorLabelMouseEnter(link);
    } else if (Event->type() == QEvent::Leave) {
        AuthorLabelMouseLeave(link);
    } else if (IsLeftClick(link, Event)) {
        if (link == FDesign->AuthorLabel) {
            AuthorLabelClick();
        } else {
            SiteLabelClick();
        }
    }
    // Not consumed: the label still handles the event itself.
    return false;
}

void TTindrelAboutForm::SetProductFontHeight() {
    // Works on a copy of the label's font, so family and weight stay and only the height changes.
    QFont font = FDesign->ProductLabel->font();
    font.setPixelSize(ProductFontHeight);
    FDesign->ProductLabel->setFont(font);
}

QIcon TindrelIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/pictures/tindrel-%1.png").arg(side), QSize(side, side));
    }
    return icon;
}

// The order matters: ShowVersion and AppendMaker add to the captions they find, so translation
// comes before them and fitting after. Each may run only once, or its addition would appear twice.
void TTindrelAboutForm::FormCreate() {
    TranslateForm();
    // Drawn from the larger pictures on a screen of a higher pixel ratio.
    FDesign->ProgramIcon->setPixmap(
        TindrelIcon().pixmap(QSize(ProgramIconSide, ProgramIconSide), devicePixelRatioF()));
    ShowVersion();
    FDesign->LibrariesLabel->setText(QString::fromStdString(DeflateLibraryVersions()));
    AppendMaker();
    FitLabelsToText();
}

void TTindrelAboutForm::ShowVersion() {
    QLabel* label = FDesign->VersionLabel;
    // The label's present text serves as the caption in front of the number.
    label->setText(VersionLine(label->text(), ProgramVersion[0], ProgramVersion[1],
                               ProgramVersion[2], ProgramVersion[3]));
    label->setVisible(true);
}

void TTindrelAboutForm::AppendMaker() {
    QLabel* label = FDesign->AuthorLabel;
    label->setText(label->text() + " " + MakerName + "(" + MakerMail + ")");
}

// The texts are longer than at design time once translated and completed.
void TTindrelAboutForm::FitLabelsToText() {
    for (QLabel* label : {FDesign->VersionLabel, FDesign->CommentLabel, FDesign->LibrariesLabel,
                          FDesign->AuthorLabel, FDesign->SiteLabel}) {
        label->adjustSize();
    }
}

void TTindrelAboutForm::AuthorLabelClick() {
    // Handed to the desktop, which opens the user's mail program for a mailto address.
    QDesktopServices::openUrl(QUrl("mailto:" + MakerMail));
}

void TTindrelAboutForm::SiteLabelClick() {
    QDesktopServices::openUrl(QUrl(MakerSite));
}

void TTindrelAboutForm::AuthorLabelMouseEnter(QLabel* Sender) {
    SetTextColour(Sender, QPalette::Link);
}

void TTindrelAboutForm::AuthorLabelMouseLeave(QLabel* Sender) {
    // The normal colour is read from the form again, so nothing has to be remembered when the
    // mouse enters.
    SetTextColour(Sender, QPalette::WindowText);
}

// Role names a colour of the form's palette, so the link's own change never feeds back.
void TTindrelAboutForm::SetTextColour(QLabel* Label, QPalette::ColorRole Role) {
    // A changed copy is set on this one label, so the other link and the form keep their colours.
    QPalette colours = Label->palette();
    colours.setColor(QPalette::WindowText, palette().color(Role));
    Label->setPalette(colours);
}
