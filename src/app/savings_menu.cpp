// The Savings button's menu: the strip level as three choices, clean alpha as a check.
#include "savings_menu.h"

#include <QActionGroup>
#include <QMenu>
#include <QStringList>
#include <QTextDocument>
#include <QToolButton>

namespace {

// Name serves twice: as the item's object name and as the stem of its keys in the language file,
// so StripSafeItem gives StripSafeItem.Caption and StripSafeItem.Hint. Caption and Hint are the
// English texts handed over with those keys.
struct TStripChoice {
    TStripLevel Level;
    const char* Name;
    const char* Caption;
    const char* Hint;
};

// The order is relied on: entry i belongs to FStripItems[i], and ShowChoice takes entry 0 as the
// choice that strips nothing.
constexpr std::array<TStripChoice, 3> StripChoices = {{
    {TStripLevel::slNone, "StripNoneItem", "&Keep every chunk",
     "Nothing is removed: texts, times, Exif data and every other chunk stay"},
    {TStripLevel::slSafe, "StripSafeItem", "Remove metadata &viewers ignore",
     "Removes texts, times, the Exif data (camera, position) but its orientation, and other "
     "notes only software reads; every chunk a viewer may use stays"},
    {TStripLevel::slAll, "StripAllItem", "Remove &all metadata",
     "Keeps only what the pixels, their colours, the animation and the orientation need: also "
     "removes the background colour, significant bits, the size of square pixels and chunks "
     "unknown to Tindrel"},
}};

} // namespace

// The tooltip found on the button becomes the plain hint that later tooltips are built from. Form
// is kept by reference and must outlive this object; the menu is a child of the button and goes
// with it.
TSavingsMenu::TSavingsMenu(QToolButton* Button, const TTovuFormServices& Form)
    : FButton(Button), FMenu(new QMenu(Button)), FForm(Form), FHint(Button->toolTip()) {
    FMenu->setObjectName(QStringLiteral("SavingsMenu"));
    FMenu->setToolTipsVisible(true);
    // An action group is exclusive unless told otherwise, so checking one strip level unchecks the
    // one before.
    auto* stripGroup = new QActionGroup(FMenu);
    for (size_t i = 0; i < StripChoices.size(); ++i) {
        const TStripChoice& choice = StripChoices[i];
        FStripItems[i] = AddItem(Form, choice.Name, choice.Caption, choice.Hint);
        stripGroup->addAction(FStripItems[i]);
    }
    FMenu->addSeparator();
    FCleanAlphaItem = AddItem(Form, "CleanAlphaItem", "Clean &transparent pixels",
                              "Sets the colour under fully transparent pixels to what compresses "
                              "best; alpha and every other pixel stay. Some programs read that "
                              "colour");
    // Has to follow the last AddItem, since it uses all the items, FCleanAlphaItem included.
    SetSavings({});
    // The check shows the choice, not the click.
    Button->setCheckable(true);
    // A click flips a checkable button by itself, so the check is worked out again from the menu.
    // With nothing chosen, a click checks the button and ShowChoice unchecks it; that emits
    // toggled once more, but the second pass finds the state right and the chain ends.
    QObject::connect(Button, &QToolButton::toggled, Button, [this] { ShowChoice(FHint); });
    QObject::connect(FMenu, &QMenu::triggered, Button, [this] { ShowChoice(FHint); });
    // A click opens the menu, as on the other speed buttons a click runs
    // their command; holding the button down opens it as well.
    Button->setMenu(FMenu);
    Button->setPopupMode(QToolButton::DelayedPopup);
    QObject::connect(Button, &QToolButton::clicked, Button, &QToolButton::showMenu);
}

// Caption and hint come from the language file under the item's name.
QAction* TSavingsMenu::AddItem(const TTovuFormServices& Form, const char* Name, const char* Caption,
                               const char* Hint) {
    const QString name = QString::fromLatin1(Name);
    QAction* item = FMenu->addAction(Form.TranslateText(name + ".Caption", Caption));
    item->setObjectName(name);
    item->setCheckable(true);
    // Qt wraps a tooltip only when it is rich text; as plain text these long hints would run in a
    // single line. The conversion also escapes characters that would read as markup.
    item->setToolTip(
        Qt::convertFromPlainText(Form.TranslateText(name + ".Hint", Hint), Qt::WhiteSpaceNormal));
    return item;
}

// The checks in the menu are the only record of the choice; nothing is stored beside them.
TSavings TSavingsMenu::Savings() const {
    TSavings savings;
    for (size_t i = 0; i < FStripItems.size(); ++i) {
        if (FStripItems[i]->isChecked()) {
            savings.Strip = StripChoices[i].Level;
        }
    }
    savings.CleanAlpha = FCleanAlphaItem->isChecked();
    return savings;
}

// Setting checks from code does not emit the menu's triggered signal, so the button is brought up
// to date by the call at the end.
void TSavingsMenu::SetSavings(const TSavings& Savings) {
    for (size_t i = 0; i < FStripItems.size(); ++i) {
        FStripItems[i]->setChecked(StripChoices[i].Level == Savings.Strip);
    }
    FCleanAlphaItem->setChecked(Savings.CleanAlpha);
    ShowChoice(FHint);
}

// Hint is stored without the list of savings, so that the next call starts from the plain text and
// does not append a second list.
void TSavingsMenu::ShowChoice(const QString& Hint) {
    FHint = Hint;
    const TSavings savings = Savings();
    QStringList chosen;
    // Starts at 1 because the item at 0 keeps every chunk and is no saving to name.
    for (size_t i = 1; i < FStripItems.size(); ++i) {
        if (FStripItems[i]->isChecked()) {
            // iconText is the caption without its mnemonic mark: "Remove &all metadata" is listed
            // as "Remove all metadata".
            chosen.append(FStripItems[i]->iconText());
        }
    }
    if (savings.CleanAlpha) {
        chosen.append(FCleanAlphaItem->iconText());
    }
    FButton->setChecked(!chosen.isEmpty());
    FButton->setToolTip(chosen.isEmpty() ? Hint
                                         : FForm.TranslateText("SavingsOnHint", "%1\nOn: %2")
                                               .arg(Hint, chosen.join(QStringLiteral(", "))));
}
