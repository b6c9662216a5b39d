#include "../support/qt_application_environment.h"
#include "frmTovuBase.h"
#include "frmTovuBaseDialog.h"
#include "language_folder.h"
#include "unitTovuLanguages.h"
#include "unitTovuLanguagesQt.h"
#include "unitTovuRadioGroup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace {

const auto* const Environment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment<QApplication>);

template <class T> T* Add(QWidget* Parent, const char* Name, const QString& Text = {}) {
    auto* Control = new T(Parent);
    Control->setObjectName(Name);
    if constexpr (std::is_base_of_v<QGroupBox, T>) {
        Control->setTitle(Text);
    } else if constexpr (requires { Control->setText(Text); }) {
        Control->setText(Text);
    }
    return Control;
}

} // namespace

// A small form with one control of every kind, as a derived form's design would build it.
class TTestForm : public TTovuBaseForm {
    Q_OBJECT

public:
    explicit TTestForm(QWidget* Parent = nullptr) : TTovuBaseForm(Parent) {
        setWindowTitle("Test form");
        setToolTip("Form hint");
        Add<QLabel>(this, "lblInfo", "Info");
        Add<QLabel>(this, "LBLTitle", "Title");
        Add<QLabel>(this, "lblTwo", "two\\nlines");
        Add<QLabel>(this, "", "nameless");
        auto* Icon = Add<QLabel>(this, "ProgramIcon");
        QPixmap Picture(4, 4);
        Picture.fill(Qt::red);
        Icon->setPixmap(Picture);
        Icon->setToolTip("icon");
        Add<QCheckBox>(this, "cbBackup", "Backup");
        Add<QCheckBox>(this, "AutoCheckBox", "Auto");
        Add<QPushButton>(this, "btnCompress", "Compress")->setToolTip("Start");
        Add<QPushButton>(this, "ExitButton", "E&xit");
        Add<QPushButton>(this, "KeepButton", "Keep");
        Add<QToolButton>(this, "AddButton")->setToolTip("Add");

        auto* Open = new QAction("Open", this);
        Open->setObjectName("actOpen");
        Open->setToolTip("Open a file");
        Add<QToolButton>(this, "btnOpen")->setDefaultAction(Open);

        auto* Panel = Add<QFrame>(this, "Panel1");
        Panel->setToolTip("panel");
        Add<QLabel>(Add<QWidget>(Panel, "Inner"), "lblDeep", "Deep");

        Add<QCheckBox>(Add<QGroupBox>(this, "gbOptions", "Options"), "cbDeep", "Deep");
        auto* Product = Add<QLabel>(Add<QGroupBox>(this, "GroupBox"), "ProductLabel", "Product");
        QFont Own = Product->font();
        Own.setPointSize(31);
        Product->setFont(Own);

        auto* Mode = Add<TTovuRadioGroup>(this, "rgMode", "Mode");
        Mode->SetItems({"One", "Two", ""});

        auto* Bar = Add<QMenuBar>(this, "MenuBar");
        auto* File = Bar->addMenu("File");
        File->setObjectName("mnuFile");
        File->addAction("Open item")->setObjectName("pmnuOpen");
        auto* Separator = File->addSeparator();
        Separator->setObjectName("N1");
        Separator->setToolTip("separator");
        File->addAction(Open);
        auto* More = File->addMenu("More");
        More->addAction("Deep item")->setObjectName("mnuDeep");

        auto* Popup = new QMenu(this);
        Popup->setObjectName("pmnuPopup");
        Popup->addAction("Copy")->setObjectName("pmnuCopy");
    }

    template <class T> T* Control(const char* Name) const {
        T* Found = findChild<T*>(Name);
        EXPECT_NE(Found, nullptr) << Name;
        return Found;
    }
};

class TDerivedTestForm : public TTestForm {
    Q_OBJECT
};

class TTestDialog : public TTovuBaseDialogForm {
    Q_OBJECT

public:
    TTestDialog() {
        setWindowTitle("Dialog");
        Add<QPushButton>(this, "OKButton", "&Ok");
    }
};

// A form whose own design sets a font.
class TOwnFontForm : public TTovuBaseForm {
    Q_OBJECT

public:
    TOwnFontForm() {
        QFont Own;
        Own.setPointSize(23);
        setFont(Own);
    }
};

namespace {

class FormsTest : public TLanguageFolderTest {
protected:
    void LoadFile(std::string_view Text) {
        WriteFile("0407.ini", Text);
        ASSERT_TRUE(Load(0x0407));
    }
};

const char* const TestFormFile = R"([TTestForm]
Caption=Translated form
Hint=Translated hint
InfoLabel.Caption=Information
TitleLabel.Caption=Heading
ProgramIcon.Hint=never
.Caption=Nameless
BackupCheckBox.Caption=Safety copy
cbBackup.Caption=never
AutoCheckBox.Caption=Automatic
CompressButton.Caption=Squeeze
CompressButton.Hint=Start\nnow
ExitButton.Caption=
AddButton.Caption=never
AddButton.Hint=Add files
OpenButton.Caption=never
OpenButton.Hint=never
OpenAction.Caption=Open it
OpenAction.Hint=Open one file
1Panel.Hint=Panel hint
Panel1.Hint=never
Inner.Caption=never
DeepLabel.Caption=Deep inside
OptionsGroup.Caption=Choices
DeepCheckBox.Caption=Deep box
GroupBox.Caption=never
ProductLabel.Caption=The product
ModeGroup.Caption=Way
ModeGroup.Item#0=First
ModeGroup.Item#2=Third
FileMenu.Caption=Archive
OpenMenu.Caption=Open entry
N1.Caption=never
N1.Hint=Divider
actOpen.Caption=never
DeepMenu.Caption=Deep entry
CopyMenu.Caption=Duplicate
StatusDone=Finished
[TDerivedTestForm]
InfoLabel.Caption=Derived information
[TTestDialog]
Caption=Translated dialog
OKButton.Caption=&Fine
)";

QString CaptionOf(const QObject* Control) {
    if (const auto* Label = qobject_cast<const QLabel*>(Control)) {
        return Label->text();
    }
    if (const auto* Button = qobject_cast<const QAbstractButton*>(Control)) {
        return Button->text();
    }
    return qobject_cast<const QGroupBox*>(Control)->title();
}

} // namespace

TEST_F(FormsTest, TranslateFormAppliesEveryRule) {
    LoadFile(TestFormFile);
    TTestForm Form;
    Form.TranslateForm();

    EXPECT_EQ(Form.windowTitle(), "Translated form");
    EXPECT_EQ(Form.toolTip(), "Translated hint");
    const struct {
        const char* Name;
        QString Caption;
        QString Hint;
    } Controls[] = {
        {"lblInfo", "Information", ""},
        {"LBLTitle", "Heading", ""},
        {"lblTwo", "two\r\nlines", ""},
        {"ProgramIcon", "", "icon"},
        {"cbBackup", "Safety copy", ""},
        {"AutoCheckBox", "Automatic", ""},
        {"btnCompress", "Squeeze", "Start\r\nnow"},
        {"ExitButton", "", ""},
        {"KeepButton", "Keep", ""},
        {"AddButton", "", "Add files"},
        {"btnOpen", "Open it", "Open one file"},
        {"lblDeep", "Deep inside", ""},
        {"gbOptions", "Choices", ""},
        {"cbDeep", "Deep box", ""},
        {"GroupBox", "", ""},
        {"ProductLabel", "The product", ""},
        {"rgMode", "Way", ""},
    };
    for (const auto& Expected : Controls) {
        const auto* Control = Form.Control<QWidget>(Expected.Name);
        ASSERT_NE(Control, nullptr);
        EXPECT_EQ(CaptionOf(Control), Expected.Caption) << Expected.Name;
        EXPECT_EQ(Control->toolTip(), Expected.Hint) << Expected.Name;
    }
    EXPECT_EQ(Form.Control<QFrame>("Panel1")->toolTip(), "Panel hint");
    EXPECT_EQ(Form.findChild<QLabel*>("")->text(), "Nameless");

    // Items from the last to the first, the empty one included; the radio buttons
    // themselves are not visited, so the nameless entry does not reach them.
    EXPECT_EQ(Form.Control<TTovuRadioGroup>("rgMode")->Items(),
              QStringList({"First", "Two", "Third"}));
}

TEST_F(FormsTest, MenusAndActions) {
    LoadFile(TestFormFile);
    TTestForm Form;
    Form.TranslateForm();

    auto* Open = Form.Control<QAction>("actOpen");
    EXPECT_EQ(Open->text(), "Open it") << "a linked item keeps its action's text";
    auto* File = Form.Control<QMenu>("mnuFile");
    EXPECT_EQ(File->title(), "Archive");
    const QList<QAction*> Items = File->actions();
    ASSERT_EQ(Items.size(), 4);
    EXPECT_EQ(Items[0]->text(), "Open entry");
    EXPECT_TRUE(Items[1]->text().isEmpty()) << "a separator's caption is not looked up";
    EXPECT_EQ(Items[1]->toolTip(), "Divider");
    EXPECT_EQ(Items[2], Open);
    EXPECT_EQ(Items[3]->text(), "More") << "an unnamed item is skipped";
    EXPECT_EQ(Items[3]->menu()->actions().at(0)->text(), "Deep entry")
        << "but its sub-items are translated";
    EXPECT_EQ(Form.Control<QAction>("pmnuCopy")->text(), "Duplicate");
}

TEST_F(FormsTest, TranslateTextUsesTheFormsSection) {
    LoadFile(TestFormFile);
    TTestForm Form;
    EXPECT_EQ(Form.TranslateText("StatusDone", "Done"), "Finished");
    EXPECT_EQ(Form.TranslateText("statusdone", "Done"), "Finished");
    EXPECT_EQ(Form.TranslateText("StatusSkipped", "Skipped"), "Skipped");
    EXPECT_EQ(Form.TranslateText("Column#1.Caption", "a\\nb"), "a\r\nb");

    TTestDialog Dialog;
    EXPECT_EQ(Dialog.TranslateText("StatusDone", "Done"), "Done");
}

TEST_F(FormsTest, DerivedFormUsesItsOwnSectionOnly) {
    LoadFile(TestFormFile);
    TDerivedTestForm Form;
    Form.TranslateForm();
    EXPECT_EQ(Form.Control<QLabel>("lblInfo")->text(), "Derived information");
    EXPECT_EQ(Form.Control<QLabel>("LBLTitle")->text(), "Title");
    EXPECT_EQ(Form.windowTitle(), "Test form");
    EXPECT_EQ(Form.TranslateText("StatusDone", "Done"), "Done");
}

TEST_F(FormsTest, WithoutLanguageFileEveryTextKeepsItsDefault) {
    TTestForm Form;
    Form.TranslateForm();
    EXPECT_EQ(Form.windowTitle(), "Test form");
    EXPECT_EQ(Form.Control<QLabel>("lblInfo")->text(), "Info");
    EXPECT_EQ(Form.Control<QLabel>("lblTwo")->text(), "two\r\nlines");
    EXPECT_EQ(Form.Control<QPushButton>("ExitButton")->text(), "E&xit");
    EXPECT_EQ(Form.Control<TTovuRadioGroup>("rgMode")->Items(), QStringList({"One", "Two", ""}));
}

TEST_F(FormsTest, DialogTranslatesUnderItsClassName) {
    LoadFile(TestFormFile);
    TTestDialog Dialog;
    Dialog.TranslateForm();
    EXPECT_EQ(Dialog.windowTitle(), "Translated dialog");
    EXPECT_EQ(Dialog.findChild<QPushButton*>("OKButton")->text(), "&Fine");
}

TEST(BaseForms, DesignValues) {
    TTovuBaseForm Form;
    EXPECT_EQ(Form.windowTitle(), "TovuBaseForm");
    EXPECT_EQ(Form.size(), QSize(426, 216));
    TTovuBaseDialogForm Dialog;
    EXPECT_EQ(Dialog.windowTitle(), "TovuBaseDialogForm");
    EXPECT_EQ(Dialog.size(), QSize(428, 218));
    Dialog.show();
    EXPECT_EQ(Dialog.minimumSize(), Dialog.maximumSize()) << "a dialog has a fixed size";
}

TEST(BaseForms, TakeTheMessageFont) {
    const QFont Original = QApplication::font("QMessageBox");
    QFont Message = QApplication::font();
    Message.setPointSize(17);
    Message.setItalic(true);
    QApplication::setFont(Message, "QMessageBox");

    TTestForm Form;
    EXPECT_EQ(Form.font().pointSize(), 17);
    EXPECT_TRUE(Form.font().italic());
    EXPECT_EQ(Form.Control<QLabel>("lblInfo")->font().pointSize(), 17);
    EXPECT_EQ(Form.Control<QCheckBox>("cbDeep")->font().pointSize(), 17);
    EXPECT_EQ(Form.Control<QLabel>("ProductLabel")->font().pointSize(), 31)
        << "a control with a font of its own keeps it";

    TTestDialog Dialog;
    EXPECT_EQ(Dialog.findChild<QPushButton*>("OKButton")->font().pointSize(), 17);

    TOwnFontForm OwnFont;
    EXPECT_EQ(OwnFont.font().pointSize(), 23) << "a form with its own font keeps it";
    EXPECT_FALSE(OwnFont.font().italic());

    QApplication::setFont(Original, "QMessageBox");
}

TEST(RadioGroup, ItemsAndSelection) {
    TTovuRadioGroup Group;
    Group.SetItems({"a", "b"});
    EXPECT_EQ(Group.ItemCount(), 2);
    EXPECT_EQ(Group.ItemIndex(), -1);
    Group.SetItemIndex(1);
    EXPECT_EQ(Group.ItemIndex(), 1);
    Group.SetItem(0, "A");
    EXPECT_EQ(Group.Item(0), "A");
    EXPECT_EQ(Group.Item(5), "");
    Group.SetItemIndex(-1);
    EXPECT_EQ(Group.ItemIndex(), -1);
    Group.SetItems({"x", "y", "z"});
    EXPECT_EQ(Group.Items(), QStringList({"x", "y", "z"}));
    EXPECT_EQ(Group.findChildren<QAbstractButton*>().size(), 3) << "old items are gone";
}

#include "forms_test.moc"
