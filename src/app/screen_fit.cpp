// Speed button pictures for every pixel ratio and keys, readable disabled texts on dark palettes,
// texts that fit their labels.
#include "screen_fit.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QShortcut>
#include <QToolButton>

#include <climits>
#include <utility>

namespace {

// A window colour darker than this makes a dark palette.
constexpr int DarkLightness = 128;

// QIcon has no mode for a button held down, so the pressed picture is an icon of its own that is
// swapped in.
struct TSpeedButtonIcons {
    QIcon Normal;
    QIcon Pressed;
};

constexpr int StripScales[] = {1, 2, 3};

QString StripFile(const QString& Name, int Scale) {
    return Scale == 1 ? QStringLiteral(":/pictures/%1.png").arg(Name)
                      : QStringLiteral(":/pictures/%1@%2x.png").arg(Name).arg(Scale);
}

TSpeedButtonIcons LoadSpeedButtonIcons(const QString& Name) {
    TSpeedButtonIcons icons;
    for (const int scale : StripScales) {
        const QPixmap strip(StripFile(Name, scale));
        // Frames are square, so the height gives their side and place: in a strip 48 pixels high
        // they start at 0, 48 and 96. Height and copy both count the strip's own pixels, whatever
        // its ratio.
        const int side = strip.height();
        const auto frame = [&](int Index) { return strip.copy(Index * side, 0, side, side); };
        icons.Normal.addPixmap(frame(0), QIcon::Normal);
        icons.Normal.addPixmap(frame(1), QIcon::Disabled);
        icons.Pressed.addPixmap(frame(2), QIcon::Normal);
        // The same disabled frame as in Normal, so a button disabled while held down looks like
        // any other disabled one.
        icons.Pressed.addPixmap(frame(1), QIcon::Disabled);
    }
    return icons;
}

} // namespace

void SetSpeedButtonPictures(QToolButton* Button, const QString& Name) {
    const TSpeedButtonIcons icons = LoadSpeedButtonIcons(Name);
    Button->setIcon(icons.Normal);
    // The handlers hold their own copies of the icons, which outlive this call, and end with the
    // button.
    QObject::connect(Button, &QToolButton::pressed, Button,
                     [Button, icon = icons.Pressed] { Button->setIcon(icon); });
    QObject::connect(Button, &QToolButton::released, Button,
                     [Button, icon = icons.Normal] { Button->setIcon(icon); });
}

// The keys are appended to the tooltip as it is now, "Open" becoming "Open (Ctrl+O)", so the hint
// has to be set first and a second call adds a second pair of brackets.
void GiveKey(QToolButton* Button, const QKeySequence& Keys, QWidget* Scope) {
    auto* key = new QShortcut(Keys, Scope);
    // With WidgetShortcut the keys work only while Scope itself has the focus, not one of its
    // children.
    key->setContext(Scope->isWindow() ? Qt::WindowShortcut : Qt::WidgetShortcut);
    QObject::connect(key, &QShortcut::activated, Button, [Button] {
        if (Button->isEnabled()) {
            // click() also emits pressed and released, so the keys take the same path as the
            // mouse.
            Button->click();
        }
    });
    Button->setToolTip(
        QStringLiteral("%1 (%2)").arg(Button->toolTip(), Keys.toString(QKeySequence::NativeText)));
}

void KeepDisabledTextsReadable(QWidget* Window) {
    QPalette colours = Window->palette();
    if (colours.color(QPalette::Window).lightness() >= DarkLightness) {
        return;
    }
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Button, QPalette::ButtonText},
        {QPalette::Window, QPalette::WindowText},
        {QPalette::Base, QPalette::Text}};
    for (const auto& [background, text] : pairs) {
        // Both colours come from the Active group, which is never changed here, so a repeated call
        // gives the same result. A background of 40 and a text of 240 make 140 in that channel.
        const QColor back = colours.color(QPalette::Active, background);
        const QColor fore = colours.color(QPalette::Active, text);
        colours.setColor(QPalette::Disabled, text,
                         QColor((back.red() + fore.red()) / 2, (back.green() + fore.green()) / 2,
                                (back.blue() + fore.blue()) / 2));
    }
    Window->setPalette(colours);
}

// Measures against the label's present size, so it has to be called again after a resize, with the
// full text and not the label's own, which may be shortened.
void ShowFitted(QLabel* Label, const QString& Text) {
    const QFontMetrics metrics = Label->fontMetrics();
    // The height is practically unlimited, so the result is the room the wrapped text really
    // needs. The width is checked too because a single word wider than the label cannot be
    // wrapped.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, Label->width(), INT_MAX / 2), Qt::TextWordWrap, Text);
    const QString shown = needed.width() <= Label->width() && needed.height() <= Label->height()
                              ? Text
                              : metrics.elidedText(Text, Qt::ElideRight, Label->width());
    Label->setText(shown);
    Label->setToolTip(shown == Text ? QString() : Text);
}
