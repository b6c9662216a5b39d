#include "frmTindrelAbout.h"

#include "../framework/language_folder.h"
#include "app_test_environment.h"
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
    TUrlRecorder() {
        QDesktopServices::setUrlHandler("mailto", this, "Open");
        QDesktopServices::setUrlHandler("https", this, "Open");
    }
    ~TUrlRecorder() override {
        QDesktopServices::unsetUrlHandler("mailto");
        QDesktopServices::unsetUrlHandler("https");
    }

    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& Url) { Opened.append(Url); }
};

namespace {

const QString MakerSuffix = " The Tindrel developers(team@tindrel.org)";

const char* const GermanFile = R"([TTindrelAboutForm]
Caption=Über...
VersionLabel.Caption=Fassung
AuthorLabel.Caption=Autor:
SiteLabel.Caption=Unsere Seite
)";

template <class T> T* Control(const QWidget& Form, const char* Name) {
    T* Found = Form.findChild<T*>(Name);
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
}

QString ProgramNumbers() {
    return QString::number(TINDREL_VERSION_MAJOR) + "." + QString::number(TINDREL_VERSION_MINOR) +
           "." + QString::number(TINDREL_VERSION_PATCH) + "." +
           QString::number(TINDREL_VERSION_BUILD);
}

QColor TextColour(const QLabel* Label) {
    return Label->palette().color(Label->foregroundRole());
}

class AboutFormTest : public TLanguageFolderTest {
protected:
    void LoadGerman() {
        WriteFile("0407.ini", GermanFile);
        ASSERT_TRUE(Load(0x0407));
    }
};

} // namespace

TEST_F(AboutFormTest, WithoutLanguageFileShowsBuiltInTexts) {
    TTindrelAboutForm Form(nullptr);
    EXPECT_EQ(Form.windowTitle(), "About...");
    EXPECT_EQ(Control<QLabel>(Form, "ProductLabel")->text(), "Tindrel");
    EXPECT_EQ(Control<QLabel>(Form, "SiteLabel")->text(), "https://tindrel.org/");
    EXPECT_EQ(Control<QLabel>(Form, "AuthorLabel")->text(), "Author:" + MakerSuffix);

    const auto* Version = Control<QLabel>(Form, "VersionLabel");
    EXPECT_EQ(Version->text(), "Version " + ProgramNumbers());
    EXPECT_TRUE(Version->isVisibleTo(&Form));
    EXPECT_GE(Version->width(), Version->sizeHint().width()) << "the line is not cut off";
}

TEST_F(AboutFormTest, LanguageFileReplacesOnlyTheTranslatedParts) {
    LoadGerman();
    TTindrelAboutForm Form(nullptr);
    EXPECT_EQ(Form.windowTitle(), "Über...");
    EXPECT_EQ(Control<QLabel>(Form, "VersionLabel")->text(), "Fassung " + ProgramNumbers());
    EXPECT_EQ(Control<QLabel>(Form, "AuthorLabel")->text(), "Autor:" + MakerSuffix);
    EXPECT_EQ(Control<QLabel>(Form, "SiteLabel")->text(), "Unsere Seite");
    EXPECT_EQ(Control<QLabel>(Form, "CommentLabel")->text(),
              "Smaller PNG files, the same picture.");
}

TEST(AboutVersionLine, NumbersAreUnsigned) {
    const struct {
        uint16_t Major, Minor, Release, Build;
        QString Expected;
    } Cases[] = {
        {3, 0, 1, 12, "Version 3.0.1.12"},
        {1, 40000, 0, 32768, "Version 1.40000.0.32768"},
        {65535, 0, 0, 65535, "Version 65535.0.0.65535"},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(VersionLine("Version", Case.Major, Case.Minor, Case.Release, Case.Build),
                  Case.Expected);
    }
}

TEST_F(AboutFormTest, LinksOpenTheBuiltInAddresses) {
    LoadGerman();
    TUrlRecorder Recorder;
    TTindrelAboutForm Form(nullptr);
    Form.show();
    auto* Author = Control<QLabel>(Form, "AuthorLabel");
    auto* Site = Control<QLabel>(Form, "SiteLabel");
    EXPECT_EQ(Author->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Site->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(Author, Qt::RightButton);
    QTest::mouseClick(Control<QLabel>(Form, "CommentLabel"), Qt::LeftButton);
    EXPECT_TRUE(Recorder.Opened.isEmpty()) << "only a left click on a link opens it";

    QTest::mouseClick(Author, Qt::LeftButton);
    QTest::mouseClick(Site, Qt::LeftButton);
    EXPECT_EQ(Recorder.Opened,
              QList<QUrl>({QUrl("mailto:team@tindrel.org"), QUrl("https://tindrel.org/")}));
}

TEST_F(AboutFormTest, LinksTakeTheHotTrackingColourUnderTheMouse) {
    TTindrelAboutForm Form(nullptr);
    Form.show();
    const QColor Hot = Form.palette().color(QPalette::Link);
    const QColor Normal = Form.palette().color(QPalette::WindowText);
    ASSERT_NE(Hot, Normal);

    for (const char* Name : {"AuthorLabel", "SiteLabel"}) {
        auto* Link = Control<QLabel>(Form, Name);
        QEnterEvent Enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(Link, &Enter);
        EXPECT_EQ(TextColour(Link), Hot) << Name;
        EXPECT_EQ(TextColour(Control<QLabel>(Form, "CommentLabel")), Normal) << Name;

        QEvent Leave(QEvent::Leave);
        QApplication::sendEvent(Link, &Leave);
        EXPECT_EQ(TextColour(Link), Normal) << Name;
    }
}

TEST_F(AboutFormTest, OkEnterEscAndCloseBoxEndTheModalLoop) {
    const struct {
        const char* Way;
        std::function<void(TTindrelAboutForm&)> Press;
        int Result;
    } Cases[] = {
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
    for (const auto& Case : Cases) {
        TTindrelAboutForm Form(nullptr);
        QTimer::singleShot(0, &Form, [&] { Case.Press(Form); });
        QTimer::singleShot(GuardMilliseconds, &Form, [&] { Form.done(-1); });
        EXPECT_EQ(Form.exec(), Case.Result) << Case.Way;
    }
}

TEST_F(AboutFormTest, DesignOfTheBox) {
    TTindrelAboutForm Form(nullptr);
    Form.show();
    EXPECT_EQ(Form.size(), QSize(369, 203));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize()) << "a dialog has a fixed size";

    const QPixmap Icon = Control<QLabel>(Form, "ProgramIcon")->pixmap();
    EXPECT_FALSE(Icon.isNull());
    EXPECT_EQ(Icon.size(), QSize(48, 48));

    const QFont Product = Control<QLabel>(Form, "ProductLabel")->font();
    EXPECT_EQ(Product.family(), "Arial");
    EXPECT_TRUE(Product.bold());
    EXPECT_EQ(Product.pixelSize(), 24) << "keeps its own font over the message font";

    auto* Ok = Control<QPushButton>(Form, "OKButton");
    EXPECT_TRUE(Ok->isDefault());
    EXPECT_EQ(Ok->nextInFocusChain(), Control<QGroupBox>(Form, "GroupBox"));
    EXPECT_TRUE(Control<QLabel>(Form, "SiteLabel")->autoFillBackground());
    EXPECT_FALSE(Control<QLabel>(Form, "AuthorLabel")->autoFillBackground());
}

#include "about_form_test.moc"
