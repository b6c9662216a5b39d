// The base forms: every kind of control translated from a language file,
// menus, derived forms and dialogs, design values, fonts and the radio group.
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

// The environment is registered while static objects are initialised, before the tests start,
// because widgets need a QApplication to exist first. Google Test takes ownership of the object,
// so nothing here deletes it.
const auto* const Environment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment<QApplication>);

// Creates a control as a child of Parent, which then owns and deletes it. The text becomes the
// title of a group box, or goes to setText where the type has one; for other types, such as QFrame
// or QMenuBar, both branches drop out at compile time and Text is ignored.
template <class T> T* Add(QWidget* Parent, const char* Name, const QString& Text = {}) {
    auto* control = new T(Parent);
    control->setObjectName(Name);
    if constexpr (std::is_base_of_v<QGroupBox, T>) {
        control->setTitle(Text);
    } else if constexpr (requires { control->setText(Text); }) {
        control->setText(Text);
    }
    return control;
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
        // The text holds a backslash and an n, not a line break. The tests expect translation to
        // turn the pair into "\r\n", even for a default text without an entry in the language
        // file.
        Add<QLabel>(this, "lblTwo", "two\\nlines");
        Add<QLabel>(this, "", "nameless");
        auto* icon = Add<QLabel>(this, "ProgramIcon");
        QPixmap picture(4, 4);
        picture.fill(Qt::red);
        icon->setPixmap(picture);
        icon->setToolTip("icon");
        Add<QCheckBox>(this, "cbBackup", "Backup");
        Add<QCheckBox>(this, "AutoCheckBox", "Auto");
        Add<QPushButton>(this, "btnCompress", "Compress")->setToolTip("Start");
        Add<QPushButton>(this, "ExitButton", "E&xit");
        Add<QPushButton>(this, "KeepButton", "Keep");
        Add<QToolButton>(this, "AddButton")->setToolTip("Add");

        auto* open = new QAction("Open", this);
        open->setObjectName("actOpen");
        open->setToolTip("Open a file");
        // The button takes its text and hint from the action, so translating actOpen must change
        // both; the tests expect the OpenButton entries to have no effect.
        Add<QToolButton>(this, "btnOpen")->setDefaultAction(open);

        auto* panel = Add<QFrame>(this, "Panel1");
        panel->setToolTip("panel");
        // lblDeep sits below a frame and a plain widget, so its entry is applied only if
        // translation descends through nested children.
        Add<QLabel>(Add<QWidget>(panel, "Inner"), "lblDeep", "Deep");

        Add<QCheckBox>(Add<QGroupBox>(this, "gbOptions", "Options"), "cbDeep", "Deep");
        auto* product = Add<QLabel>(Add<QGroupBox>(this, "GroupBox"), "ProductLabel", "Product");
        QFont own = product->font();
        // A size set on the control itself outranks the one inherited from its parents, so 31 must
        // survive when the form takes size 17 in TakeTheMessageFont.
        own.setPointSize(31);
        product->setFont(own);

        auto* mode = Add<TTovuRadioGroup>(this, "rgMode", "Mode");
        mode->SetItems({"One", "Two", ""});

        auto* bar = Add<QMenuBar>(this, "MenuBar");
        auto* file = bar->addMenu("File");
        file->setObjectName("mnuFile");
        file->addAction("Open item")->setObjectName("pmnuOpen");
        auto* separator = file->addSeparator();
        separator->setObjectName("N1");
        separator->setToolTip("separator");
        file->addAction(open);
        auto* more = file->addMenu("More");
        more->addAction("Deep item")->setObjectName("mnuDeep");

        auto* popup = new QMenu(this);
        popup->setObjectName("pmnuPopup");
        popup->addAction("Copy")->setObjectName("pmnuCopy");
    }

    // Searches nested children too. A missing control is a non-fatal failure and null is still
    // returned, so a caller that dereferences the result directly relies on the name and type
    // being in the design.
    template <class T> T* Control(const char* Name) const {
        T* found = findChild<T*>(Name);
        EXPECT_NE(found, nullptr) << Name;
        return found;
    }
};

// Inherits the whole design, but Q_OBJECT gives it a class name of its own, and with it the
// section [TDerivedTestForm].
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
    // The base constructor has already run at this point, so this font is set last.
    TOwnFontForm() {
        QFont own;
        own.setPointSize(23);
        setFont(own);
    }
};

namespace {

class FormsTest : public TLanguageFolderTest {
protected:
    // The file name is the language number in four hexadecimal digits, matching the argument of
    // Load. A failed assertion returns from this method only, not from the test that called it.
    void LoadFile(std::string_view Text) {
        WriteFile("0407.ini", Text);
        ASSERT_TRUE(Load(0x0407));
    }
};

// Entry names differ from object names: a type prefix moves to the end as a word, whatever its
// case, so lblInfo is InfoLabel, LBLTitle is TitleLabel and mnuFile is FileMenu, while
// AutoCheckBox stays as it is and Panel1 becomes 1Panel. The value "never" marks entries that must
// not be applied, such as cbBackup, which uses the untranslated object name. In this raw string \n
// stays two characters, so the line break in a hint comes from the translation.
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

// Check boxes and tool buttons count as buttons. Whatever is neither label nor button must be a
// QGroupBox, because the result of the last cast is used without a check.
QString CaptionOf(const QObject* Control) {
    if (const auto* label = qobject_cast<const QLabel*>(Control)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(Control)) {
        return button->text();
    }
    return qobject_cast<const QGroupBox*>(Control)->title();
}

} // namespace

TEST_F(FormsTest, TranslateFormAppliesEveryRule) {
    LoadFile(TestFormFile);
    TTestForm form;
    form.TranslateForm();

    EXPECT_EQ(form.windowTitle(), "Translated form");
    EXPECT_EQ(form.toolTip(), "Translated hint");
    const struct {
        const char* Name;
        QString Caption;
        QString Hint;
    } controls[] = {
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
    for (const auto& expected : controls) {
        // Asking for a plain QWidget finds the control by name whatever its kind, so one loop
        // covers labels, buttons and group boxes.
        const auto* control = form.Control<QWidget>(expected.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(CaptionOf(control), expected.Caption) << expected.Name;
        EXPECT_EQ(control->toolTip(), expected.Hint) << expected.Name;
    }
    EXPECT_EQ(form.Control<QFrame>("Panel1")->toolTip(), "Panel hint");
    // An empty but non-null name matches objects that have no name, here the label placed directly
    // on the form.
    EXPECT_EQ(form.findChild<QLabel*>("")->text(), "Nameless");

    // Items from the last to the first, the empty one included; the radio buttons
    // themselves are not visited, so the nameless entry does not reach them.
    EXPECT_EQ(form.Control<TTovuRadioGroup>("rgMode")->Items(),
              QStringList({"First", "Two", "Third"}));
}

TEST_F(FormsTest, MenusAndActions) {
    LoadFile(TestFormFile);
    TTestForm form;
    form.TranslateForm();

    auto* open = form.Control<QAction>("actOpen");
    EXPECT_EQ(open->text(), "Open it") << "a linked item keeps its action's text";
    auto* file = form.Control<QMenu>("mnuFile");
    EXPECT_EQ(file->title(), "Archive");
    // The submenu counts as one action, so the four are the item "Open item", the separator, the
    // shared action and "More".
    const QList<QAction*> items = file->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Open entry");
    EXPECT_TRUE(items[1]->text().isEmpty()) << "a separator's caption is not looked up";
    EXPECT_EQ(items[1]->toolTip(), "Divider");
    EXPECT_EQ(items[2], open);
    EXPECT_EQ(items[3]->text(), "More") << "an unnamed item is skipped";
    EXPECT_EQ(items[3]->menu()->actions().at(0)->text(), "Deep entry")
        << "but its sub-items are translated";
    EXPECT_EQ(form.Control<QAction>("pmnuCopy")->text(), "Duplicate");
}

TEST_F(FormsTest, TranslateTextUsesTheFormsSection) {
    LoadFile(TestFormFile);
    TTestForm form;
    EXPECT_EQ(form.TranslateText("StatusDone", "Done"), "Finished");
    // Entry names are matched without regard to case.
    EXPECT_EQ(form.TranslateText("statusdone", "Done"), "Finished");
    EXPECT_EQ(form.TranslateText("StatusSkipped", "Skipped"), "Skipped");
    // No entry exists for this name, yet the default still has its escape turned into a line
    // break.
    EXPECT_EQ(form.TranslateText("Column#1.Caption", "a\\nb"), "a\r\nb");

    TTestDialog dialog;
    // StatusDone stands only in [TTestForm]; the dialog does not look there and falls back to the
    // default.
    EXPECT_EQ(dialog.TranslateText("StatusDone", "Done"), "Done");
}

TEST_F(FormsTest, DerivedFormUsesItsOwnSectionOnly) {
    LoadFile(TestFormFile);
    TDerivedTestForm form;
    form.TranslateForm();
    EXPECT_EQ(form.Control<QLabel>("lblInfo")->text(), "Derived information");
    // TitleLabel has an entry only in the base class's section, so the default stays: sections do
    // not follow C++ inheritance.
    EXPECT_EQ(form.Control<QLabel>("LBLTitle")->text(), "Title");
    EXPECT_EQ(form.windowTitle(), "Test form");
    EXPECT_EQ(form.TranslateText("StatusDone", "Done"), "Done");
}

TEST_F(FormsTest, WithoutLanguageFileEveryTextKeepsItsDefault) {
    TTestForm form;
    form.TranslateForm();
    EXPECT_EQ(form.windowTitle(), "Test form");
    EXPECT_EQ(form.Control<QLabel>("lblInfo")->text(), "Info");
    EXPECT_EQ(form.Control<QLabel>("lblTwo")->text(), "two\r\nlines");
    // With the file loaded, the empty ExitButton.Caption entry clears this text; a missing entry
    // leaves it alone.
    EXPECT_EQ(form.Control<QPushButton>("ExitButton")->text(), "E&xit");
    EXPECT_EQ(form.Control<TTovuRadioGroup>("rgMode")->Items(), QStringList({"One", "Two", ""}));
}

TEST_F(FormsTest, DialogTranslatesUnderItsClassName) {
    LoadFile(TestFormFile);
    TTestDialog dialog;
    dialog.TranslateForm();
    EXPECT_EQ(dialog.windowTitle(), "Translated dialog");
    EXPECT_EQ(dialog.findChild<QPushButton*>("OKButton")->text(), "&Fine");
}

TEST(BaseForms, DesignValues) {
    TTovuBaseForm form;
    EXPECT_EQ(form.windowTitle(), "TovuBaseForm");
    EXPECT_EQ(form.size(), QSize(426, 216));
    TTovuBaseDialogForm dialog;
    EXPECT_EQ(dialog.windowTitle(), "TovuBaseDialogForm");
    EXPECT_EQ(dialog.size(), QSize(428, 218));
    dialog.show();
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a dialog has a fixed size";
}

TEST(BaseForms, TakeTheMessageFont) {
    // The message font is application-wide state, so it is kept here and put back at the end, or
    // later tests would see size 17 in italics. The checks in between are EXPECTs, which let a
    // failing test still reach that last line.
    const QFont original = QApplication::font("QMessageBox");
    QFont message = QApplication::font();
    message.setPointSize(17);
    message.setItalic(true);
    QApplication::setFont(message, "QMessageBox");

    TTestForm form;
    EXPECT_EQ(form.font().pointSize(), 17);
    EXPECT_TRUE(form.font().italic());
    EXPECT_EQ(form.Control<QLabel>("lblInfo")->font().pointSize(), 17);
    // The check box lies inside a group box, so the size has to pass down through more than one
    // level.
    EXPECT_EQ(form.Control<QCheckBox>("cbDeep")->font().pointSize(), 17);
    EXPECT_EQ(form.Control<QLabel>("ProductLabel")->font().pointSize(), 31)
        << "a control with a font of its own keeps it";

    TTestDialog dialog;
    EXPECT_EQ(dialog.findChild<QPushButton*>("OKButton")->font().pointSize(), 17);

    TOwnFontForm ownFont;
    EXPECT_EQ(ownFont.font().pointSize(), 23) << "a form with its own font keeps it";
    // The form's own font sets only a size; italic must stay off as well, so the form does not end
    // up with a mix of both fonts.
    EXPECT_FALSE(ownFont.font().italic());

    QApplication::setFont(original, "QMessageBox");
}

TEST(RadioGroup, ItemsAndSelection) {
    TTovuRadioGroup group;
    group.SetItems({"a", "b"});
    EXPECT_EQ(group.ItemCount(), 2);
    // An index of -1 means that nothing is selected, which is the state after the items are first
    // set.
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItemIndex(1);
    EXPECT_EQ(group.ItemIndex(), 1);
    group.SetItem(0, "A");
    EXPECT_EQ(group.Item(0), "A");
    // An index past the end gives an empty text instead of failing; the group has two items here.
    EXPECT_EQ(group.Item(5), "");
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItems({"x", "y", "z"});
    EXPECT_EQ(group.Items(), QStringList({"x", "y", "z"}));
    // The two earlier buttons must be gone as soon as SetItems returns, since no event loop runs
    // in between: left as children, they would make the count 5.
    EXPECT_EQ(group.findChildren<QAbstractButton*>().size(), 3) << "old items are gone";
}

#include "forms_test.moc"
