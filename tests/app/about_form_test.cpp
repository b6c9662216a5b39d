// The About box: its texts with and without a language file, its links, the
// keys that close it and its design.
#include "frmTindrelAbout.h"

#include "../framework/language_folder.h"
#include "app_test_environment.h"
#include "png_deflate.h"
#include "tindrel_version.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Stands in for the desktop's mail program and browser.
class TUrlRecorder : public QObject {
    Q_OBJECT

public:
    // Both schemes are routed to the slot by its name as a string, so Open has to stay a slot
    // taking a const QUrl&. A rename would still compile, but the clicks would no longer be
    // recorded.
    TUrlRecorder() {
        QDesktopServices::setUrlHandler("mailto", this, "Open");
        QDesktopServices::setUrlHandler("https", this, "Open");
    }
    // The handlers are registered for the whole process, so they leave with this object; otherwise
    // links opened in a later test would still be directed here.
    ~TUrlRecorder() override {
        QDesktopServices::unsetUrlHandler("mailto");
        QDesktopServices::unsetUrlHandler("https");
    }

    // Kept in the order of the calls. The link test compares the whole list, so a doubled or
    // swapped opening fails as well.
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& Url) { Opened.append(Url); }
};

namespace {

const QString MakerSuffix = " The Tindrel developers(team@tindrel.org)";

// The section bears the form's class name and the keys name its controls. CommentLabel is left out
// on purpose of the check below that an untranslated label keeps its built-in text.
const char* const GermanFile = R"([TTindrelAboutForm]
Caption=Über...
VersionLabel.Caption=Fassung
AuthorLabel.Caption=Autor:
SiteLabel.Caption=Unsere Seite
)";

// A missing control is reported by name with EXPECT, since ASSERT cannot be used in a function
// that returns a value. The null pointer is then handed on, and most callers dereference it at
// once.
template <class T> T* Control(const QWidget& Form, const char* Name) {
    T* found = Form.findChild<T*>(Name);
    EXPECT_NE(found, nullptr) << Name;
    return found;
}

QString ProgramNumbers() {
    return QString::number(TINDREL_VERSION_MAJOR) + "." + QString::number(TINDREL_VERSION_MINOR) +
           "." + QString::number(TINDREL_VERSION_PATCH) + "." +
           QString::number(TINDREL_VERSION_BUILD);
}

// Asks for the role the label draws its text with, so the result is right whether a link changes
// its palette or its foreground role.
QColor TextColour(const QLabel* Label) {
    return Label->palette().color(Label->foregroundRole());
}

class AboutFormTest : public TLanguageFolderTest {
protected:
    // The file name is the locale number in four hex digits, and the file must exist before Load
    // looks for it. Call this before building the form, whose texts are checked straight after
    // construction.
    void LoadGerman() {
        WriteFile("0407.ini", GermanFile);
        ASSERT_TRUE(Load(0x0407));
    }
};

} // namespace

TEST_F(AboutFormTest, WithoutLanguageFileShowsBuiltInTexts) {
    TTindrelAboutForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "About...");
    EXPECT_EQ(Control<QLabel>(form, "ProductLabel")->text(), "Tindrel");
    EXPECT_EQ(Control<QLabel>(form, "SiteLabel")->text(), "https://tindrel.org/");
    EXPECT_EQ(Control<QLabel>(form, "AuthorLabel")->text(), "Author:" + MakerSuffix);

    const auto* version = Control<QLabel>(form, "VersionLabel");
    EXPECT_EQ(version->text(), "Version " + ProgramNumbers());
    EXPECT_TRUE(version->isVisibleTo(&form));
    // The size hint is the room the text needs, so a label narrower than it would cut the version
    // line.
    EXPECT_GE(version->width(), version->sizeHint().width()) << "the line is not cut off";
    const auto* libraries = Control<QLabel>(form, "LibrariesLabel");
    EXPECT_EQ(libraries->text().toStdString(), DeflateLibraryVersions());
    EXPECT_GE(libraries->width(), libraries->sizeHint().width());
    EXPECT_LE(libraries->geometry().right(), Control<QGroupBox>(form, "GroupBox")->width())
        << "the line stays inside its box";
}

TEST_F(AboutFormTest, LanguageFileReplacesOnlyTheTranslatedParts) {
    LoadGerman();
    TTindrelAboutForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Über...");
    EXPECT_EQ(Control<QLabel>(form, "VersionLabel")->text(), "Fassung " + ProgramNumbers());
    EXPECT_EQ(Control<QLabel>(form, "AuthorLabel")->text(), "Autor:" + MakerSuffix);
    EXPECT_EQ(Control<QLabel>(form, "SiteLabel")->text(), "Unsere Seite");
    EXPECT_EQ(Control<QLabel>(form, "CommentLabel")->text(),
              "Smaller PNG files, the same picture.");
}

// Numbers above 32767 are the point: read as signed 16-bit values, 40000 would print as -25536 and
// 65535 as -1.
TEST(AboutVersionLine, NumbersAreUnsigned) {
    const struct {
        uint16_t Major, Minor, Release, Build;
        QString Expected;
    } cases[] = {
        {3, 0, 1, 12, "Version 3.0.1.12"},
        {1, 40000, 0, 32768, "Version 1.40000.0.32768"},
        {65535, 0, 0, 65535, "Version 65535.0.0.65535"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(VersionLine("Version", testCase.Major, testCase.Minor, testCase.Release,
                              testCase.Build),
                  testCase.Expected);
    }
}

TEST_F(AboutFormTest, LinksOpenTheBuiltInAddresses) {
    // With the German file the site label reads "Unsere Seite", so the address opened later cannot
    // have been taken from the label's text.
    LoadGerman();
    TUrlRecorder recorder;
    TTindrelAboutForm form(nullptr);
    form.show();
    auto* author = Control<QLabel>(form, "AuthorLabel");
    auto* site = Control<QLabel>(form, "SiteLabel");
    EXPECT_EQ(author->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(site->cursor().shape(), Qt::PointingHandCursor);

    // Both clicks that must do nothing come first, while the list is still empty; after a working
    // click the check could not tell them apart.
    QTest::mouseClick(author, Qt::RightButton);
    QTest::mouseClick(Control<QLabel>(form, "CommentLabel"), Qt::LeftButton);
    EXPECT_TRUE(recorder.Opened.isEmpty()) << "only a left click on a link opens it";

    QTest::mouseClick(author, Qt::LeftButton);
    QTest::mouseClick(site, Qt::LeftButton);
    EXPECT_EQ(recorder.Opened,
              QList<QUrl>({QUrl("mailto:team@tindrel.org"), QUrl("https://tindrel.org/")}));
}

TEST_F(AboutFormTest, LinksTakeTheHotTrackingColourUnderTheMouse) {
    TTindrelAboutForm form(nullptr);
    form.show();
    const QColor hot = form.palette().color(QPalette::Link);
    const QColor normal = form.palette().color(QPalette::WindowText);
    // If the palette gave links and plain text one colour, the checks in the loop would pass
    // without proving a change.
    ASSERT_NE(hot, normal);

    for (const char* name : {"AuthorLabel", "SiteLabel"}) {
        auto* link = Control<QLabel>(form, name);
        // The enter and leave events are sent directly to the label, so the result does not depend
        // on where the real pointer is.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(TextColour(link), hot) << name;
        EXPECT_EQ(TextColour(Control<QLabel>(form, "CommentLabel")), normal) << name;

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(TextColour(link), normal) << name;
    }
}

TEST_F(AboutFormTest, OkEnterEscAndCloseBoxEndTheModalLoop) {
    const struct {
        const char* Way;
        std::function<void(TTindrelAboutForm&)> Press;
        int Result;
    } cases[] = {
        {"OK button",
         [](TTindrelAboutForm& Form) {
             QTest::mouseClick(Control<QPushButton>(Form, "OKButton"), Qt::LeftButton);
         },
         QDialog::Accepted},
        {"Enter", [](TTindrelAboutForm& Form) { QTest::keyClick(&Form, Qt::Key_Return); },
         QDialog::Accepted},
        {"Esc", [](TTindrelAboutForm& Form) { QTest::keyClick(&Form, Qt::Key_Escape); },
         QDialog::Rejected},
        {"close box", [](TTindrelAboutForm& Form) { Form.close(); }, QDialog::Rejected},
    };
    // A way that fails to close would otherwise hang the test; -1 marks that.
    constexpr int GuardMilliseconds = 10000;
    // Each way of closing gets a fresh form, so no result or state is carried over from the way
    // before.
    for (const auto& testCase : cases) {
        TTindrelAboutForm form(nullptr);
        // Both timers are set before exec, which blocks, and fire inside its loop. The form is
        // their context object, so a pending guard ends with its form and cannot reach the next
        // one.
        QTimer::singleShot(0, &form, [&] { testCase.Press(form); });
        QTimer::singleShot(GuardMilliseconds, &form, [&] { form.done(-1); });
        EXPECT_EQ(form.exec(), testCase.Result) << testCase.Way;
    }
}

TEST_F(AboutFormTest, DesignOfTheBox) {
    TTindrelAboutForm form(nullptr);
    form.show();
    EXPECT_EQ(form.size(), QSize(369, 203));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a dialog has a fixed size";

    const QPixmap icon = Control<QLabel>(form, "ProgramIcon")->pixmap();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 48));

    const QFont product = Control<QLabel>(form, "ProductLabel")->font();
    EXPECT_EQ(product.family(), "Arial");
    EXPECT_TRUE(product.bold());
    EXPECT_EQ(product.pixelSize(), 24) << "keeps its own font over the message font";

    auto* ok = Control<QPushButton>(form, "OKButton");
    EXPECT_TRUE(ok->isDefault());
    // OK comes directly before the group box in the focus chain, which fixes the place of the
    // button in the tab order.
    EXPECT_EQ(ok->nextInFocusChain(), Control<QGroupBox>(form, "GroupBox"));
    EXPECT_TRUE(Control<QLabel>(form, "SiteLabel")->autoFillBackground());
    EXPECT_FALSE(Control<QLabel>(form, "AuthorLabel")->autoFillBackground());
}

#include "about_form_test.moc"
