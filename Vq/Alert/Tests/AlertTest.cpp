// AlertTest.cpp: the alert's two forms driven with synthetic events: the default button, Tab through the
// buttons and the link in drawing order, the answers, and the link that minimises the device's window and
// opens the help page while the alert stays.
#include "Vq/Alert/AlertLocal.h"

#include "Base/Rtl/Handle.h"
#include "Base/Services/UrlLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Platform/Browser/PlatBrowserFake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the alert without its modal loop: the tests build a dialog with AlertBuildShow or
// AlertBuildAsk, feed OnEvent by hand and read done, answer and the controls' state. The fixture
// swaps in a fake browser and a recording minimiser, so a followed link leaves its traces in
// m_browser.opened and s_minimized. The last test goes through AlertShow and AlertAsk themselves,
// with an answer function installed so that neither blocks.
constexpr unsigned KEY_DOWN = 14, KEY_UP = 15, ENTER = 20, TAB = 22;
constexpr uint32_t URL_ID = 2;

// Outside the fixture because the minimiser is a plain function pointer, and a lambda converted to
// one cannot capture this.
std::vector<HPlatWindow> s_minimized;

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        UrlSetLanguage(URL_LANGUAGE_ENGLISH);
        UrlSetBrowser(&m_browser);
        s_minimized.clear();
        AlertSetMinimizeProc([](HPlatWindow window) {
            s_minimized.push_back(window);
            return true;
        });
    }
    // Both hooks go back to null before the fixture is destroyed, or the URL service would keep a
    // pointer to a dead m_browser.
    void TearDown() override {
        AlertSetMinimizeProc(nullptr);
        UrlSetBrowser(nullptr);
    }
    // 0 means no focus; the fill and the texts also have id 0, while the link and the buttons
    // start at 1.
    static uint32_t Focused(const CAlertDialog& dialog) {
        for (DnControl* c : dialog.Controls())
            if (c->state & DN_STATE_FOCUSED) return c->id;
        return 0;
    }
    // A full press, down then up. The tests send Tab as KEY_DOWN alone, since the focus moves on
    // that event.
    static void Key(CAlertDialog& dialog, unsigned key, bool shift = false) {
        dialog.OnEvent(KEY_DOWN, key, 0, 0, shift);
        dialog.OnEvent(KEY_UP, key, 0, 0, shift);
    }
    static void Click(CAlertDialog& dialog, int x, int y) {
        dialog.OnEvent(18, 0, x, y, false);
        dialog.OnEvent(21, 0, x, y, false);
    }

    CPlatBrowserFake m_browser;
};

TEST_F(AlertTest, TabFollowsTheDrawingOrderOfButtonsAndLink) {
    struct Case {
        bool ask;
        std::vector<uint32_t> forward; // focus after each Tab, starting from the default button
    };
    const Case cases[] = {
        {true, {ALERT_ID_YES, ALERT_ID_NO, ALERT_ID_LINK, ALERT_ID_YES}},
        {false, {ALERT_ID_YES, ALERT_ID_LINK, ALERT_ID_YES}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ask ? "ask" : "show");
        CAlertDialog dialog(URL_ID);
        c.ask ? AlertBuildAsk(&dialog, "message", "question") : AlertBuildShow(&dialog, "message");
        // The first entry is checked before any key: building the form already focuses the default
        // button.
        EXPECT_EQ(Focused(dialog), c.forward[0]);
        for (size_t i = 1; i < c.forward.size(); ++i) {
            dialog.OnEvent(KEY_DOWN, TAB, 0, 0, false);
            EXPECT_EQ(Focused(dialog), c.forward[i]);
        }
        dialog.OnEvent(KEY_DOWN, TAB, 0, 0, true); // Shift+Tab goes back
        // The loop ends back on the default button, so one step back must land on the entry before
        // the last: index 2 of 4 for the ask form, 1 of 3 for the show form, the link in both.
        EXPECT_EQ(Focused(dialog), c.forward[c.forward.size() - 2]);
    }
}

TEST_F(AlertTest, EnterIsYesAndEachButtonGivesItsAnswer) {
    struct Case {
        unsigned tabs; // before Enter
        uint32_t answer;
    };
    // No Tab leaves the focus on "Yes", answer 1; one Tab moves it to "No", answer 0.
    const Case cases[] = {{0, 1}, {1, 0}};
    for (const Case& c : cases) {
        CAlertDialog dialog(URL_ID);
        AlertBuildAsk(&dialog, "message", "question");
        for (unsigned i = 0; i < c.tabs; ++i) dialog.OnEvent(KEY_DOWN, TAB, 0, 0, false);
        Key(dialog, ENTER);
        EXPECT_EQ(dialog.done, 1u);
        EXPECT_EQ(dialog.answer, c.answer);
    }
    CAlertDialog dialog(URL_ID);
    AlertBuildShow(&dialog, "message");
    // The point lies inside the button's rectangle, 262 to 338 across and 167 to 190 down.
    Click(dialog, 300, 178); // "OK"
    EXPECT_EQ(dialog.done, 1u);
}

TEST_F(AlertTest, TheLinkShowsTheHelpPageAddress) {
    char url[260];
    UrlGet(URL_ID, sizeof(url), url);
    CAlertDialog dialog(URL_ID);
    AlertBuildAsk(&dialog, "message", "question");
    // Relies on the builders adding the link last; the id check stops the test if that order
    // changes.
    const DnControl* link = dialog.Controls().back();
    ASSERT_EQ(link->id, (uint32_t)ALERT_ID_LINK);
    EXPECT_STREQ((const char*)link->data.data(), url);
    EXPECT_TRUE(link->state & DN_STATE_HOVERABLE);
}

TEST_F(AlertTest, TheLinkMinimisesTheDevicesWindowOpensThePageAndTheAlertStays) {
    char url[260];
    UrlGet(URL_ID, sizeof(url), url);
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "with a device" : "without a device");
        s_minimized.clear();
        m_browser.opened.clear();
        HGrDevice grDevice = nullptr;
        if (device) {
            // The recording back end has to be in place before the device is created, and is taken
            // out only after the device's handle is closed.
            DdiRecordInstall();
            grDevice = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
            ASSERT_TRUE(grDevice);
        }
        CAlertDialog dialog(URL_ID);
        AlertBuildShow(&dialog, "message");
        // In the show form one Tab goes from "OK" to the link, so Enter follows the link instead
        // of closing the alert.
        dialog.OnEvent(KEY_DOWN, TAB, 0, 0, false);
        Key(dialog, ENTER);
        EXPECT_EQ(dialog.done, 0u);
        EXPECT_EQ(m_browser.opened, std::vector<std::string>{url});
        if (device) {
            ASSERT_EQ(s_minimized.size(), 1u);
            EXPECT_EQ((uint64_t)s_minimized[0], GrDeviceGetWindow(nullptr));
            // Rules out the comparison above passing because both sides are zero.
            EXPECT_NE((uint64_t)s_minimized[0], 0u);
            HandleClose(grDevice);
            DdiRecordUninstall();
        } else {
            EXPECT_TRUE(s_minimized.empty());
        }
    }
}

TEST_F(AlertTest, DrawsItsFaceAndTheDefaultButtonsOutline) {
    CAlertDialog dialog(URL_ID);
    AlertBuildShow(&dialog, "message");
    std::vector<uint8_t> pixels(600 * 200 * 3, 0);
    dialog.Draw(pixels.data(), 600, 200);
    // Pixels are three bytes in blue, green, red order; at() joins them as 0xRRGGBB, so the face
    // colour compares without its alpha byte.
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[((size_t)y * 600 + (size_t)x) * 3];
        return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    };
    EXPECT_EQ(at(5, 5), 0xECE9D8u);
    EXPECT_EQ(at(262, 178), 0u); // the focused default button's black outline
}

// Holds copies of the texts, so the records do not depend on the caller's pointers after the call.
struct AlertAnswerCall {
    std::string message;
    std::string question; // "-" for the show form
    uint32_t urlId;
};
std::vector<AlertAnswerCall> s_alertAnswerCalls;
uint32_t s_alertAnswer;

uint32_t AlertTestAnswer(const char* message, const char* question, uint32_t urlId) {
    // A std::string cannot be made from null, so the show form's missing question is stored as
    // "-".
    s_alertAnswerCalls.push_back({message, question ? question : "-", urlId});
    return s_alertAnswer;
}

TEST(AlertAnswerSeam, AnswersBothFormsWithoutADialogUntilTakenBack) {
    s_alertAnswerCalls.clear();
    AlertSetAnswerProc(AlertTestAnswer);
    AlertShow("gone", 1);
    s_alertAnswer = 7; // any nonzero answer is "Yes"
    EXPECT_EQ(AlertAsk("warned", "go on?", 2), 1u);
    s_alertAnswer = 0;
    EXPECT_EQ(AlertAsk("warned", "go on?", 2), 0u);
    // Taken back before the ASSERT below, which returns early on failure and would otherwise leave
    // the answer function installed for later tests.
    AlertSetAnswerProc(nullptr);
    ASSERT_EQ(s_alertAnswerCalls.size(), 3u);
    EXPECT_EQ(s_alertAnswerCalls[0].message, "gone");
    EXPECT_EQ(s_alertAnswerCalls[0].question, "-");
    EXPECT_EQ(s_alertAnswerCalls[0].urlId, 1u);
    EXPECT_EQ(s_alertAnswerCalls[1].question, "go on?");
    EXPECT_EQ(s_alertAnswerCalls[2].urlId, 2u);
}

} // namespace
