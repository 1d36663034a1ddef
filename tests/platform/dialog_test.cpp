// Dialogs from templates: data exchange in both directions, answers by hook and by a person,
// the spin and edit notifications, and the message boxes of the toolkit.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "platform/ui/framework.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui_support.h"
#include "resources/resource.h"

namespace {

// Template and control ids that the library installed in SetUp provides; 4711, used below, names
// neither a template nor a control there.
constexpr unsigned IDD_TEST = 900;
constexpr unsigned IDC_TEST_NAME = 901, IDC_TEST_COUNT = 902, IDC_TEST_HOURS = 903,
                   IDC_TEST_CHECK = 904, IDC_TEST_COMBO = 905, IDC_TEST_SPIN = 906,
                   IDC_TEST_DIGITS = 907;

// Dialog over the test template whose members start at known values, so a test can tell the
// opening exchange (members into controls) from the closing one on OK (controls into members); its
// message map records two kinds of notification in notifications.
class CTestDlg : public CDialog {
public:
    explicit CTestDlg(UINT templateId = IDD_TEST) : CDialog(templateId) {}

    // Starting values the controls must show once the dialog is open: name first, count 12, hours
    // 2.5, box ticked, combo item 2.
    std::string m_name = "first";
    int m_count = 12;
    float m_hours = 2.5f;
    int m_check = 1;
    int m_port = 2;
    // Bound to the spin control by DDX_Control during the opening exchange; the spin test uses it
    // only from onInit, after that exchange has run.
    CSpinButtonCtrl m_spin;
    std::vector<UINT> notifications; // every EN_CHANGE of the count and CBN_CLOSEUP of the port
    // Optional hook run at the end of OnInitDialog, after the base call has filled the controls,
    // so a test can change controls before anyone sees the dialog.
    std::function<void(CTestDlg&)> onInit;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit)
            onInit(*this);
        return TRUE;
    }
    // One routine serves both directions: the framework calls it to fill the controls on open and
    // to read them back on OK. DDX_Control comes first so m_spin is bound before any value is
    // written; a count or hours text that is no number makes the exchange show a message and keeps
    // the dialog open, as the refusal test shows.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_TEST_SPIN, m_spin);
        DDX_Text(dx, IDC_TEST_NAME, m_name);
        DDX_Text(dx, IDC_TEST_COUNT, m_count);
        DDX_Text(dx, IDC_TEST_HOURS, m_hours);
        DDX_Check(dx, IDC_TEST_CHECK, m_check);
        DDX_CBIndex(dx, IDC_TEST_COMBO, m_port);
    }
    // Each handler only appends its notification code, so tests can check both how many arrived
    // and in which order.
    void OnChangeCount() { notifications.push_back(EN_CHANGE); }
    void OnCloseupPort() { notifications.push_back(CBN_CLOSEUP); }
    DECLARE_MESSAGE_MAP()
};

// Only EN_CHANGE of the count edit and CBN_CLOSEUP of the combo are routed; changes to the name
// edit reach no handler, which is why typing into it adds nothing to notifications.
BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
    ON_EN_CHANGE(IDC_TEST_COUNT, &CTestDlg::OnChangeCount)
    ON_CBN_CLOSEUP(IDC_TEST_COMBO, &CTestDlg::OnCloseupPort)
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
protected:
    // Installs the test resource library in a temporary program folder; every template here loads
    // from it, so a test without it stops at once.
    void SetUp() override {
        library = uitest::InstallTestLibrary(folder);
        ASSERT_TRUE(library);
    }
    // Removes the answer hook so no later test meets this one's answers, and drops the resource
    // handle while the library it points into still exists, since members are destroyed only after
    // TearDown.
    void TearDown() override {
        platform::SetDialogAnswer({});
        platform::AfxSetResourceHandle(nullptr);
    }
    uitest::ProgramFolder folder;
    // Collects the message boxes raised during a test, read through boxes and Texts().
    uitest::MessageLog messages;
    std::unique_ptr<platform::CResourceLibrary> library;
};

TEST_F(DialogTest, MembersAppearInTheControlsAndOkReadsThemBack) {
    CTestDlg dlg;
    std::string shownName, shownCount, shownHours;
    int shownCheck = -1, shownPort = -1;
    // The hook runs instead of a modal run, on the dialog already filled by the opening exchange;
    // it first records what the controls show, then edits them as a user would, and its return
    // value is the button that ends the dialog.
    platform::SetDialogAnswer([&](CDialog& d) -> UINT {
        shownName = d.GetDlgItemText(IDC_TEST_NAME);
        shownCount = d.GetDlgItemText(IDC_TEST_COUNT);
        shownHours = d.GetDlgItemText(IDC_TEST_HOURS);
        shownCheck = static_cast<CButton*>(d.GetDlgItem(IDC_TEST_CHECK))->GetCheck();
        shownPort = static_cast<CComboBox*>(d.GetDlgItem(IDC_TEST_COMBO))->GetCurSel();
        d.SetDlgItemText(IDC_TEST_NAME, "second");
        d.SetDlgItemText(IDC_TEST_COUNT, "-40");
        d.SetDlgItemText(IDC_TEST_HOURS, "0.25");
        platform::ClickButton(d, IDC_TEST_CHECK); // the user unticks the box
        static_cast<CComboBox*>(d.GetDlgItem(IDC_TEST_COMBO))->SetCurSel(3);
        return IDOK;
    });
    // Returning IDOK runs the closing exchange before DoModal returns, so the members now hold the
    // edited texts converted: "-40" to -40, "0.25" to 0.25f, the unticked box to 0, the combo's
    // selection to 3.
    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDOK));
    EXPECT_EQ(shownName, "first");
    EXPECT_EQ(shownCount, "12");
    EXPECT_EQ(shownHours, "2.5");
    EXPECT_EQ(shownCheck, 1);
    EXPECT_EQ(shownPort, 2);
    EXPECT_EQ(dlg.m_name, "second");
    EXPECT_EQ(dlg.m_count, -40);
    EXPECT_FLOAT_EQ(dlg.m_hours, 0.25f);
    EXPECT_EQ(dlg.m_check, 0);
    EXPECT_EQ(dlg.m_port, 3);
}

// Cancel ends without the closing exchange, so text changed in a control never reaches its member.
TEST_F(DialogTest, CancelLeavesTheMembersAsTheyWere) {
    CTestDlg dlg;
    platform::SetDialogAnswer([](CDialog& d) -> UINT {
        d.SetDlgItemText(IDC_TEST_NAME, "changed");
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDCANCEL));
    EXPECT_EQ(dlg.m_name, "first");
}

// GetDlgItemInt cases: leading spaces are skipped; a minus is taken only when isSigned is TRUE;
// trailing letters, empty text, a lone minus and a value past the signed range fail with 0 and
// FALSE. Edges: "2147483648" is one past INT_MAX so it fails when signed, "-2147483648" is INT_MIN
// and comes back as the UINT 0x80000000, and unsigned "4294967295" is the largest UINT.
TEST_F(DialogTest, ItemTextReadAsAnInteger) {
    struct Case {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    const Case cases[] = {
        {"42", TRUE, 42, TRUE},
        {"  -17", TRUE, static_cast<UINT>(-17), TRUE},
        {"-17", FALSE, 0, FALSE},
        {"12a", TRUE, 0, FALSE},
        {"", TRUE, 0, FALSE},
        {"-", TRUE, 0, FALSE},
        {"2147483648", TRUE, 0, FALSE},
        {"-2147483648", TRUE, 0x80000000u, TRUE},
        {"4294967295", FALSE, 4294967295u, TRUE},
    };
    CTestDlg dlg;
    platform::SetDialogAnswer([&](CDialog& d) -> UINT {
        for (const Case& c : cases) {
            d.SetDlgItemText(IDC_TEST_NAME, c.text);
            // Starts as the opposite of the expected flag, so the check proves the call wrote the
            // flag rather than left it alone.
            BOOL translated = !c.translated;
            EXPECT_EQ(d.GetDlgItemInt(IDC_TEST_NAME, &translated, c.isSigned), c.value) << c.text;
            EXPECT_EQ(translated, c.translated) << c.text;
        }
        // Cancel keeps the last case's text in the name edit from reaching m_name through the
        // closing exchange.
        return IDCANCEL;
    });
    dlg.DoModal();
}

// Dark pixels of one character drawn in the font.
int Ink(const QFont& font, const QString& text) {
    // A 64 by 64 white canvas with the baseline at y 44 leaves room above for ascent and below for
    // descent; pixels darker than mid-grey count as ink, so 0 means the character drew as blank.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 44, text);
    painter.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

TEST(TemplateFont, DrawsEveryCharacterOfTheChineseScaleLabels) {
    // This test has no fixture, so it makes sure a GUI application exists before fonts are built
    // and text is drawn.
    platform::EnsureGuiApplication();
    // A face that is missing, one that Linux has whose degree sign is empty, and the English one.
    for (const char* face : {"宋体", "WenQuanYi Micro Hei", "MS Shell Dlg"}) {
        platform::DialogTemplate dialog;
        dialog.fontFace = face;
        dialog.fontPoints = 9;
        // TemplateFont turns the template's face and point size into a font; the test checks only
        // that the font draws each character, not which family it picked.
        const QFont font = platform::TemplateFont(dialog);
        // Each character is drawn on its own; a failure names the face and the character's code
        // point in hex.
        for (QChar ch : QString::fromUtf8("0.1℃下限(℃)°C"))
            EXPECT_GT(Ink(font, ch), 0)
                << face << " U+" << std::hex << static_cast<int>(ch.unicode());
    }
}

// Each case puts one bad text into a numeric control and presses OK: the count needs an integer,
// so letters, empty text and 99999999999 (past the int range) are refused, while the float hours
// refuse "x" with their own message.
TEST_F(DialogTest, TextThatIsNoNumberIsRefusedWithAMessage) {
    struct Case {
        unsigned id;
        const char* text;
        const char* message;
    };
    for (Case c : {Case{IDC_TEST_COUNT, "12a", "Please enter an integer."},
                   Case{IDC_TEST_COUNT, "", "Please enter an integer."},
                   Case{IDC_TEST_COUNT, "99999999999", "Please enter an integer."},
                   Case{IDC_TEST_HOURS, "x", "Please enter a number."}}) {
        // Cleared per case, so the check below sees only this case's box.
        messages.boxes.clear();
        CTestDlg dlg;
        platform::SetDialogAnswer([&](CDialog& d) -> UINT {
            d.SetDlgItemText(IDC_TEST_NAME, "changed");
            d.SetDlgItemText(c.id, c.text);
            return IDOK;
        });
        // OK does not end the dialog; an answer that leaves it open counts as Cancel.
        EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDCANCEL)) << c.text;
        // Exactly one box, with the text chosen by the member's type, while the numeric members
        // keep their starting values.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.text;
        EXPECT_EQ(dlg.m_count, 12);
        EXPECT_FLOAT_EQ(dlg.m_hours, 2.5f);
    }
}

// 4711 is in no template of the library, so DoModal fails with -1 before a window exists and the
// answer hook is never called.
TEST_F(DialogTest, MissingTemplateGivesMinusOneWithoutAWindow) {
    CTestDlg dlg(4711);
    bool answered = false;
    platform::SetDialogAnswer([&](CDialog&) -> UINT {
        answered = true;
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_FALSE(answered);
}

// SetPos writes the position into the spin's buddy, the count edit, clamped into the range: 500
// with range 1 to 60 shows 60. Each of the three SetPos calls raises EN_CHANGE for the buddy, even
// when its text stays the same. GetPos reads the buddy, so text typed there becomes the position.
TEST_F(DialogTest, SpinSetsItsBuddyAndEverySetIsReportedAsAnEditChange) {
    CTestDlg dlg;
    std::string afterSets, afterUp;
    int pos = 0;
    std::vector<UINT> seen;
    dlg.onInit = [&](CTestDlg& d) {
        // Drops whatever the opening exchange reported, so seen holds only what the three SetPos
        // calls raise.
        d.notifications.clear();
        d.m_spin.SetRange(1, 60);
        d.m_spin.SetPos(30);
        d.m_spin.SetPos(30); // unchanged text still reports
        d.m_spin.SetPos(500);
        afterSets = d.GetDlgItemText(IDC_TEST_COUNT);
        seen = d.notifications;
    };
    platform::SetDialogAnswer([&](CDialog& d) -> UINT {
        // The spin is reached through its toolkit widget by control id; its arrows are tool
        // buttons, and the down arrow lowers the position by one here: 60 becomes 59.
        QWidget* spin = uitest::Control(uitest::DialogWindow(), IDC_TEST_SPIN);
        auto buttons = spin->findChildren<QToolButton*>();
        for (QToolButton* b : buttons)
            if (b->arrowType() == Qt::DownArrow)
                b->click();
        afterUp = d.GetDlgItemText(IDC_TEST_COUNT);
        d.SetDlgItemText(IDC_TEST_COUNT, "17"); // typed into the buddy
        // The cast holds because this hook only sees dlg, a CTestDlg.
        pos = static_cast<CTestDlg&>(d).m_spin.GetPos();
        return IDCANCEL;
    });
    dlg.DoModal();
    EXPECT_EQ(afterSets, "60"); // clamped into the range
    EXPECT_EQ(seen, (std::vector<UINT>{EN_CHANGE, EN_CHANGE, EN_CHANGE}));
    EXPECT_EQ(afterUp, "59");
    EXPECT_EQ(pos, 17);
}

// Opening and closing the drop-down without choosing an item still reports one CBN_CLOSEUP.
TEST_F(DialogTest, ClosingTheDropDownIsReported) {
    CTestDlg dlg;
    platform::SetDialogAnswer([](CDialog& d) -> UINT {
        auto* combo =
            qobject_cast<QComboBox*>(uitest::Control(uitest::DialogWindow(), IDC_TEST_COMBO));
        // Clears what earlier steps may have reported, so only the drop-down's close is counted.
        static_cast<CTestDlg&>(d).notifications.clear();
        combo->showPopup();
        combo->hidePopup(); // closed without a choice: reported once the event loop runs
        // Runs the event loop once so the queued close-up reaches OnCloseupPort before the dialog
        // ends.
        QCoreApplication::processEvents();
        return IDCANCEL;
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.notifications, std::vector<UINT>{CBN_CLOSEUP});
}

// Without an answer hook DoModal opens the real dialog and runs its modal loop; OnDialog acts once
// the dialog is shown, and pressing its OK button runs the closing exchange just as an IDOK answer
// does. The caption comes from the template.
TEST_F(DialogTest, PersonPressingOkEndsTheRealModalRun) {
    CTestDlg dlg;
    QString caption;
    // Held in a local so the watcher lives through the DoModal call below.
    auto driver = uitest::OnDialog([&](QDialog* dialog) {
        caption = dialog->windowTitle();
        qobject_cast<QLineEdit*>(uitest::Control(dialog, IDC_TEST_NAME))->setText("typed");
        uitest::PressButton(dialog, "OK");
    });
    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDOK));
    EXPECT_EQ(caption.toStdString(), "Test dialog");
    EXPECT_EQ(dlg.m_name, "typed");
}

// Rejecting the dialog ends the real modal run with IDCANCEL.
TEST_F(DialogTest, EscapeCancelsTheRealModalRun) {
    CTestDlg dlg;
    auto driver = uitest::OnDialog([](QDialog* dialog) {
        dialog->reject(); // what Esc and the close box do
    });
    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDCANCEL));
}

// DialogAnswers queues answers: AnswerNext gives the next dialog shown a button and an action that
// runs inside DoModal with that dialog active, and shown records the template id of each dialog
// met, answered or not. The two keys of "17" give the two EN_CHANGE expected while the name edit
// reports nothing, and choosing a combo item closes its drop-down, giving one CBN_CLOSEUP.
TEST_F(DialogTest, TestsTypeClickAndPickInTheDialogInsideDoModal) {
    namespace t = platform::test;
    CTestDlg dlg;
    t::DialogAnswers answers;
    answers.AnswerNext(IDOK, [&] {
        EXPECT_EQ(t::ActiveWindow(), &dlg);
        EXPECT_EQ(t::ControlText(IDC_TEST_NAME), "first");
        dlg.notifications.clear();
        EXPECT_TRUE(t::TypeText(IDC_TEST_COUNT, "17")); // one change per key
        EXPECT_TRUE(t::TypeText(IDC_TEST_NAME, "炉 2"));
        EXPECT_TRUE(t::ClickControl(IDC_TEST_CHECK));
        EXPECT_EQ(t::CheckState(IDC_TEST_CHECK), 0);
        EXPECT_TRUE(t::ChooseComboItem(IDC_TEST_COMBO, 3));
    });
    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDOK));
    EXPECT_EQ(dlg.notifications, (std::vector<UINT>{EN_CHANGE, EN_CHANGE, CBN_CLOSEUP}));
    EXPECT_EQ(dlg.m_count, 17);
    EXPECT_EQ(dlg.m_name, "炉 2");
    EXPECT_EQ(dlg.m_check, 0);
    EXPECT_EQ(dlg.m_port, 3);

    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDCANCEL)); // no answer left: Cancel
    // Both DoModal calls are recorded, the second although nothing answered it.
    EXPECT_EQ(answers.shown, (std::vector<UINT>{IDD_TEST, IDD_TEST}));
}

// The test helpers refuse what the shown dialog refuses a person: a read-only or disabled edit
// keeps its text, the digits edit drops non-digit characters ("12a" keeps 12, "-5" keeps 5) and
// reports FALSE, clearing it is allowed, a disabled box cannot be clicked, id 4711 names no
// control and combo item 4 is refused.
TEST_F(DialogTest, TestsCannotTypeOrClickWhereAPersonCouldNot) {
    namespace t = platform::test;
    CTestDlg dlg;
    // The restrictions are set in onInit, after the opening exchange, so the controls still show
    // their starting values.
    dlg.onInit = [](CTestDlg& d) {
        static_cast<CEdit*>(d.GetDlgItem(IDC_TEST_NAME))->SetReadOnly();
        d.GetDlgItem(IDC_TEST_HOURS)->EnableWindow(FALSE);
        d.GetDlgItem(IDC_TEST_CHECK)->EnableWindow(FALSE);
    };
    t::DialogAnswers answers;
    answers.AnswerNext(IDCANCEL, [] {
        struct Case {
            UINT id;
            const char* typed;
            const char* shown;
        };
        for (Case c : {Case{IDC_TEST_NAME, "x", "first"}, Case{IDC_TEST_HOURS, "3", "2.5"},
                       Case{IDC_TEST_DIGITS, "12a", "12"}, Case{IDC_TEST_DIGITS, "-5", "5"}}) {
            EXPECT_FALSE(t::TypeText(c.id, c.typed)) << c.typed;
            EXPECT_EQ(t::ControlText(c.id), c.shown) << c.typed;
        }
        EXPECT_TRUE(t::TypeText(IDC_TEST_DIGITS, ""));
        EXPECT_EQ(t::ControlText(IDC_TEST_DIGITS), "");
        EXPECT_FALSE(t::ClickControl(IDC_TEST_CHECK));
        EXPECT_EQ(t::CheckState(IDC_TEST_CHECK), 1);
        EXPECT_FALSE(t::ClickControl(4711));
        EXPECT_FALSE(t::ChooseComboItem(IDC_TEST_COMBO, 4));
    });
    EXPECT_EQ(dlg.DoModal(), static_cast<int>(IDCANCEL));
    // The refused click leaves the box ticked, and Cancel skips the closing exchange, so m_check
    // keeps 1.
    EXPECT_EQ(dlg.m_check, 1);
}

// MessageBoxLog answers each box with its standing answer unless one is queued with AnswerNext; a
// log made later takes over while it lives, and the outer log does not record what it answers,
// which is why "b" is missing. FileDialogAnswers works the same for file dialogs: the queued path
// answers the open dialog, the save dialog with nothing queued gets IDCANCEL, and shown keeps what
// each dialog was asked with.
TEST(ModalAnswers, QueuedAnswersComeFirstThenTheStandingOne) {
    platform::test::MessageBoxLog boxes(IDNO);
    boxes.AnswerNext(IDYES);
    EXPECT_EQ(AfxMessageBox("a", MB_YESNO), IDYES);
    {
        platform::test::MessageBoxLog inner(IDCANCEL); // answers while it lives
        EXPECT_EQ(AfxMessageBox("b", MB_OKCANCEL), static_cast<int>(IDCANCEL));
    }
    EXPECT_EQ(AfxMessageBox("c", MB_YESNO), IDNO);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"a", "c"}));

    platform::test::FileDialogAnswers files;
    files.AnswerNext("/tmp/run.qmx");
    CFileDialog open(TRUE, "qmx", nullptr, OFN_HIDEREADONLY, "Runs (*.qmx)|*.qmx||");
    EXPECT_EQ(open.DoModal(), static_cast<int>(IDOK));
    EXPECT_EQ(open.GetPathName(), "/tmp/run.qmx");
    CFileDialog save(FALSE, "xls", "run.xls");
    EXPECT_EQ(save.DoModal(), static_cast<int>(IDCANCEL));
    ASSERT_EQ(files.shown.size(), 2u);
    EXPECT_TRUE(files.shown[0].open);
    EXPECT_EQ(files.shown[0].filter, "Runs (*.qmx)|*.qmx||");
    EXPECT_FALSE(files.shown[1].open);
    EXPECT_EQ(files.shown[1].defaultExt, "xls");
    EXPECT_EQ(files.shown[1].fileName, "run.xls");
}

// Clearing the handler and installing the toolkit's boxes makes the box calls show a real
// QMessageBox; the previous handler is restored at the end. Each case pairs a type with the icon
// it must show and a button to press: plain OK shows no icon, and the pressed button is what the
// call returns.
TEST(MessageBoxes, ToolkitBoxShowsTextCaptionIconAndGivesThePressedButton) {
    platform::EnsureGuiApplication();
    platform::MessageBoxHandler saved = platform::SetMessageBoxHandler({});
    platform::InstallMessageBoxes();
    struct Case {
        unsigned type;
        QMessageBox::Icon icon;
        UINT press;
    };
    for (Case c :
         {Case{MB_OK, QMessageBox::NoIcon, IDOK}, Case{MB_ICONSTOP, QMessageBox::Critical, IDOK},
          Case{MB_ICONEXCLAMATION, QMessageBox::Warning, IDOK},
          Case{MB_ICONINFORMATION, QMessageBox::Information, IDOK},
          Case{MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, IDNO},
          Case{MB_OKCANCEL, QMessageBox::NoIcon, IDCANCEL}}) {
        std::string text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The callback is called while modal windows are up; returning false leaves the window
        // open for a later call, so windows of other kinds are passed over.
        platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
            if (window.GetKind() != platform::test::ModalWindow::Kind::MessageBox)
                return false;
            text = window.Text();
            caption = window.Caption();
            icon = static_cast<QMessageBox*>(window.NativeWidget())->icon();
            return window.Press(c.press);
        });
        EXPECT_EQ(MessageBoxWithCaption("读取配置信息出错！", "错误", c.type), c.press) << c.type;
        EXPECT_EQ(text, "读取配置信息出错！");
        EXPECT_EQ(caption, "错误");
        EXPECT_EQ(icon, c.icon) << c.type;
    }
    platform::SetMessageBoxHandler(saved);
}

// Enter presses the first button unless the box names another: a question whose safe answer is
// not the first must not be answered the other way by one key.
TEST(MessageBoxes, EnterPressesTheDefaultButtonTheBoxNames) {
    platform::EnsureGuiApplication();
    platform::MessageBoxHandler saved = platform::SetMessageBoxHandler({});
    platform::InstallMessageBoxes();
    struct Case {
        unsigned type;
        int enter;
    };
    // MB_DEFBUTTON2 and 3 pick the second and third button in the order Yes, No, Cancel. A box
    // with one button has no third, so MB_OK with MB_DEFBUTTON3 still gives OK.
    for (Case c :
         {Case{MB_YESNO, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
          Case{MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
          Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, Case{MB_OK | MB_DEFBUTTON3, IDOK}}) {
        platform::test::PersonAtModals person([](platform::test::ModalWindow& window) {
            return window.GetKind() == platform::test::ModalWindow::Kind::MessageBox &&
                   window.PressEnter();
        });
        EXPECT_EQ(AfxMessageBox("End the test?", c.type), c.enter) << c.type;
    }
    platform::SetMessageBoxHandler(saved);
}

// A notice needs no answer and never lands on an open question: it waits for the question to
// close, then shows without a modal run of its own.
TEST(Notices, WaitForAnOpenQuestionAndNeedNoAnswer) {
    platform::EnsureGuiApplication();
    platform::MessageBoxHandler saved = platform::SetMessageBoxHandler({});
    platform::InstallMessageBoxes();
    // Starts true, so the test fails if the person never reaches the fifth look where it is set.
    bool shownDuringQuestion = true;
    int looks = 0;
    // On the first look the question is open and a notice is requested; the first four looks
    // return false, keeping the question open, and the fifth checks the notice is still off
    // screen, then answers No. The notice shows only once events run after the question, and
    // hiding it clears its text.
    platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
        if (window.GetKind() != platform::test::ModalWindow::Kind::MessageBox)
            return false;
        if (++looks == 1)
            AfxShowNotice("Auto-save failed");
        if (looks < 5) // the question stays open a while
            return false;
        shownDuringQuestion = platform::test::NoticeOnScreen();
        return window.Press(IDNO);
    });
    EXPECT_EQ(AfxMessageBox("Keep the test?", MB_YESNO), IDNO);
    EXPECT_FALSE(shownDuringQuestion);
    EXPECT_EQ(platform::test::NoticeText(), "Auto-save failed");
    EXPECT_TRUE(platform::test::RunEventsUntil([] { return platform::test::NoticeOnScreen(); }));
    AfxHideNotice();
    EXPECT_TRUE(platform::test::RunEventsUntil([] { return !platform::test::NoticeOnScreen(); }));
    EXPECT_EQ(platform::test::NoticeText(), "");
    platform::SetMessageBoxHandler(saved);
}

} // namespace
