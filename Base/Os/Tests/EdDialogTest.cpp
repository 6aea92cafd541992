// EdDialogTest.cpp: the crash dialog driven through the window kit's pump with synthetic input on the
// dummy driver: sending with its countdown, success and failure, cancelling, the details box, the
// notes box, and the crash path leaving headless systems to the notice on stderr.
#include "Base/Os/Win32/Exe/ErrDump/EdDialog.h"

#include "Base/Os/Tests/EdMailTestSupport.h"
#include "Base/Os/Tests/OsDialogTestSupport.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/Exe/ErrDump/ErrDumpLocal.h"
#include "Base/Os/Win32/OsReg.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Registry/PlatRegistry.h"
#include "Platform/Registry/PlatRegistryLocal.h"

#include <string>
#include <vector>

namespace {

struct Shown {
    std::string title, text;
};
std::vector<Shown> s_shown;

bool RecordMessage(const char* title, const char* text) {
    s_shown.push_back({title, text});
    return true;
}

constexpr unsigned DIALOG_AREA_BYTES = 65536;

// The dialog's texts as the tests read them (other tests of the program change them).
const char* const TEXTS[ERROR_DUMP_TEXTS] = {
    "&Send report to Corvane",
    "Don't send",
    "A serious error has occurred.",
    "Your assistance is appreciated.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Corvane. Your help is appreciated!",
    "An error prevented your email from being sent to Corvane!",
    "Cancel send:%u",
    "Sho&w details >>",
};

class EdDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_windows.Ok());
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_machine.Native() + "/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_user.Native() + "/").c_str());
        EdSetMessageBox(RecordMessage);
        s_shown.clear();
        for (unsigned i = 0; i < ERROR_DUMP_TEXTS; ++i) ErrorDumpSetText(i, TEXTS[i]);
        PlatClockFakeStart(0xFFFFF000u, 0); // near the tick's wrap
        m_area.assign(DIALOG_AREA_BYTES, 0);
        const char text[] = "*--> Crash <--*\r\nAssertion: broken\r\nline 3\r\nline 4\r\n";
        memcpy(m_area.data(), text, sizeof(text));
    }
    void TearDown() override {
        m_dialog.reset();
        PlatClockFakeStop();
        EdSetMessageBox(nullptr);
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
    }

    void SetServer(const std::string& server) {
        HRegKey key = RegKeyCreate(RegKeyCurrentUser(), u"Software\\Corvane\\Tarnholm", REG_KEY_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        std::u16string wide(server.begin(), server.end());
        ASSERT_TRUE(RegSetString(key, u"CrashMailServer", wide.c_str()));
        RegKeyClose(key);
    }
    CEdDialog& Open() {
        m_dialog = std::make_unique<CEdDialog>("Vq", "Assertion", "Base/Os/Foo.cpp", 7, DIALOG_AREA_BYTES,
                                               m_area.data());
        EXPECT_TRUE(m_dialog->Create());
        Pump();
        return *m_dialog;
    }
    void Pump() {
        DialogPump([this] { return m_dialog->Step(false); });
    }
    void Click(unsigned id) {
        DialogClick(m_dialog->ControlRect(id));
        Pump();
    }
    // Moves the clock by ms and lets the dialog's timer run.
    void Advance(unsigned ms) {
        PlatClockFakeAdvance(ms);
        Pump();
    }
    // Ticks the dialog's timer until it has something to show (the mail thread runs on its own).
    void TickUntilShown() {
        for (unsigned i = 0; i < 100000 && s_shown.empty(); ++i) {
            std::this_thread::yield();
            Advance(i % 2 ? 0 : 1); // the deadline stays a minute away
        }
    }

    CDialogTestWindows m_windows;
    COsTestFolder m_machine, m_user;
    std::vector<char> m_area;
    std::unique_ptr<CEdDialog> m_dialog;
};

TEST_F(EdDialogTest, SendMailsTheNotesAndTellsOfSuccess) {
    CFakeSmtp server(SmtpScript{});
    ASSERT_TRUE(server.Bound());
    SetServer(server.Server());
    CEdDialog& dialog = Open();
    EXPECT_EQ(dialog.Focus(), (unsigned)ED_ID_NOTES);
    EXPECT_FALSE(dialog.IsVisible(ED_ID_DETAILS_BOX));
    EXPECT_STREQ(dialog.SendLabel(), "&Send report to Corvane");
    DialogType("It broke");
    Pump();
    Click(ED_ID_SEND);
    // Sending: the choices are read and locked, the button counts down.
    EXPECT_FALSE(dialog.IsVisible(ED_ID_INCLUDE_REPLY));
    EXPECT_FALSE(dialog.IsVisible(ED_ID_DONT_SEND));
    EXPECT_FALSE(dialog.IsEnabled(ED_ID_NOTES));
    EXPECT_STREQ(dialog.SendLabel(), "Cancel send:60");
    server.Wait();
    TickUntilShown();
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].title, "Vq");
    EXPECT_EQ(s_shown[0].text, "Your error log has been sent to Corvane. Your help is appreciated!");
    EXPECT_FALSE(dialog.Step(false));
    EXPECT_EQ(dialog.Result(), (unsigned)ED_RESULT_SENT);
    EXPECT_NE(server.data.find("Subject: Error:Assertion Vq (Foo.cpp:7) (notes)"), std::string::npos);
    EXPECT_NE(server.data.find("User notes:\r\nIt broke\r\n"), std::string::npos);
    EXPECT_NE(server.data.find("Assertion: broken"), std::string::npos);
}

TEST_F(EdDialogTest, TheCheckBoxDecidesTheReplyAddress) {
    ErrorDumpSetReplyAddress(u"player@example.org");
    CFakeSmtp server(SmtpScript{});
    ASSERT_TRUE(server.Bound());
    SetServer(server.Server());
    Open();
    Click(ED_ID_INCLUDE_REPLY);
    DialogKey(SDL_SCANCODE_RETURN); // the default button, from the check box
    Pump();
    server.Wait();
    TickUntilShown();
    EXPECT_NE(server.data.find("*--> Email from <--*\r\nnoreply@corvane.invalid\r\n"), std::string::npos);
    EXPECT_EQ(server.data.find("player@example.org"), std::string::npos);
}

TEST_F(EdDialogTest, APassedDeadlineShowsTheFailureAndTheDialogStaysOpen) {
    SmtpScript script;
    script.stall = true;
    CFakeSmtp server(script);
    ASSERT_TRUE(server.Bound());
    SetServer(server.Server());
    CEdDialog& dialog = Open();
    Click(ED_ID_SEND);
    // Why: the mail thread's deadline counts on the fake tick; it connects before the tick moves on.
    ASSERT_TRUE(server.WaitAccepted());
    Advance(1000);
    EXPECT_STREQ(dialog.SendLabel(), "Cancel send:59");
    EXPECT_TRUE(s_shown.empty());
    Advance(59000);
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].text, "An error prevented your email from being sent to Corvane!");
    EXPECT_FALSE(dialog.IsVisible(ED_ID_SEND));
    Advance(1000);
    EXPECT_TRUE(dialog.Step(false));
    EXPECT_EQ(s_shown.size(), 1u);
    // The mail thread still waits on the silent server; the dialog's end stops it, so that the server sees
    // the client hang up long before the mail's own wait (or the server's) would end.
    dialog.Destroy();
    server.Wait();
    EXPECT_TRUE(server.clientHungUp);
}

TEST_F(EdDialogTest, AMailThatFailsShowsTheFailure) {
    uint16_t port;
    {
        CFakeSmtp closed(SmtpScript{}); // its port, then nobody listens there
        port = closed.Port();
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in name = {};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        name.sin_port = htons(port);
        connect(fd, (sockaddr*)&name, sizeof(name)); // lets the fake server's session end
        close(fd);
    }
    SetServer("127.0.0.1:" + std::to_string(port));
    CEdDialog& dialog = Open();
    Click(ED_ID_SEND);
    TickUntilShown();
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].text, "An error prevented your email from being sent to Corvane!");
    EXPECT_TRUE(dialog.Step(false));
}

TEST_F(EdDialogTest, TheDialogClosesWithoutSending) {
    struct Case {
        const char* name;
        bool sendFirst;
        unsigned click; // 0: the Escape key
    };
    const Case cases[] = {
        {"Don't send", false, ED_ID_DONT_SEND},
        {"Escape", false, 0},
        {"Send pressed twice", true, ED_ID_SEND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpScript script;
        script.stall = true;
        std::unique_ptr<CFakeSmtp> server;
        if (c.sendFirst) {
            server = std::make_unique<CFakeSmtp>(script);
            SetServer(server->Server());
        }
        CEdDialog& dialog = Open();
        if (c.sendFirst) {
            Click(ED_ID_SEND);
            ASSERT_TRUE(server->WaitAccepted()); // the mail thread is connected before the dialog closes
        }
        if (c.click)
            Click(c.click);
        else
            DialogKey(SDL_SCANCODE_ESCAPE);
        Pump();
        EXPECT_FALSE(dialog.Step(false));
        EXPECT_EQ(dialog.Result(), (unsigned)ED_RESULT_CLOSED);
        EXPECT_TRUE(s_shown.empty());
        m_dialog.reset(); // stops the mail, so that the fake server's session ends
        if (server) {
            server->Wait();
            EXPECT_TRUE(server->accepted);
        }
    }
}

TEST_F(EdDialogTest, AQuitRequestClosesItAsDontSend) {
    EXPECT_EXIT(DialogExitAfterQuitRequest([this] {
                    return ErrorDumpDialog("Vq", "Assertion", "Base/Os/Foo.cpp", 7, DIALOG_AREA_BYTES,
                                           m_area.data());
                }),
                testing::ExitedWithCode(ED_RESULT_CLOSED), "");
}

TEST_F(EdDialogTest, DetailsGrowTheDialogAndShowTheReport) {
    CEdDialog& dialog = Open();
    unsigned width, height;
    ASSERT_TRUE(PlatWindowGetClientSize(dialog.Window(), &width, &height));
    EXPECT_EQ(width, 630u);
    EXPECT_EQ(height, 198u);
    Click(ED_ID_DETAILS);
    EXPECT_FALSE(dialog.IsVisible(ED_ID_DETAILS));
    EXPECT_TRUE(dialog.IsVisible(ED_ID_DETAILS_BOX));
    ASSERT_TRUE(PlatWindowGetClientSize(dialog.Window(), &width, &height));
    EXPECT_EQ(width, 630u);
    EXPECT_EQ(height, 409u); // grown by the distance from the notes box's bottom to the details box's
    EXPECT_TRUE(dialog.Step(false));
}

TEST_F(EdDialogTest, TheNotesBoxTakesTextUpToItsLimit) {
    CEdDialog& dialog = Open();
    DialogType("ab");
    DialogKey(SDL_SCANCODE_RETURN);
    DialogType("c");
    DialogKey(SDL_SCANCODE_BACKSPACE);
    DialogType("d");
    Pump();
    EXPECT_EQ(std::u16string(dialog.Notes()), u"ab\nd");
    const std::string many(31, 'x');
    for (unsigned i = 0; i < 20; ++i) DialogType(many.c_str());
    Pump();
    EXPECT_EQ(std::u16string(dialog.Notes()).size(), 512u);
    // Tab leaves the notes for the next control that can take the focus.
    DialogKey(SDL_SCANCODE_TAB);
    Pump();
    EXPECT_EQ(dialog.Focus(), (unsigned)ED_ID_DETAILS);
    DialogType("y");
    Pump();
    EXPECT_EQ(std::u16string(dialog.Notes()).size(), 512u);
}

TEST(EdDialogCrashPath, AHeadlessWindowSystemGetsTheNoticeInstead) {
    setenv("DISPLAY", ":99", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EdBlock* block = EdBlockTake();
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(EdShowDialog(block, "Assertion", "x.cpp", 1));
    EXPECT_FALSE(EdShowDialog(nullptr, "Assertion", "x.cpp", 1));
    EdBlockRelease(block);
    unsetenv("DISPLAY");
}

} // namespace
