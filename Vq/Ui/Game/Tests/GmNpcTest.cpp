// GmNpcTest.cpp: the talking windows over real frames, real coded texts and the fake clock, with the modules
// around them scripted: a dialogue bubble's time by its line and the lines queued behind it, its chat copy
// and its layout without a portrait; the NPC page's anchor lines, server options, bottom buttons and its one
// answer (a web page asked for first); the proximity tracker's radii and kinds and the window's selection.
#include "Vq/Ui/Game/GmNpc.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmNpcLocal.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_npcErrors;

unsigned GmNpcTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) {
        std::string line;
        for (const wchar* c = text; *c; ++c) line += (char)*c;
        if (line.rfind("Gm", 0) == 0) s_npcErrors.push_back(line);
    }
    return 0;
}

// What the talking windows did to the world around them.
struct GmNpcTestWorld {
    std::vector<uint32_t> sounds, answers59, answers83, urls;
};
GmNpcTestWorld s_npcWorld;

GmNpcCalls GmNpcTestCalls() {
    GmNpcCalls calls = {};
    calls.speakerComposite = [](uint32_t) -> HComposite { return nullptr; };
    calls.closeComposite = [](HComposite) {};
    calls.appearance = [](uint32_t) { return 0u; };
    calls.isPlayerChar = [](uint32_t) { return false; };
    calls.playSound = [](uint32_t fileId) { s_npcWorld.sounds.push_back(fileId); };
    calls.gadgetName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.charName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.sendMsg59 = [](uint32_t value) { s_npcWorld.answers59.push_back(value); };
    calls.sendMsg83 = [](uint32_t value) { s_npcWorld.answers83.push_back(value); };
    calls.openUrl = [](uint32_t urlId) { s_npcWorld.urls.push_back(urlId); };
    calls.avValidate = [](uint32_t) { return true; };
    calls.focusAgent = [] { return 0u; };
    calls.agentPosition = [](uint32_t) { return MathVec3{0, 0, 0}; };
    calls.agentsInRect = [](const MathRect&, uint32_t, TArray<uint32_t>*) {};
    calls.isObserver = [] { return false; };
    calls.defaultAction = [](uint32_t) { return 0u; };
    return calls;
}

// A chat line as broadcast, its texts copied (the sender frees them).
struct GmNpcTestChat {
    uint32_t kind;
    std::u16string text, name;
    uint32_t agent, flag;
};
std::vector<GmNpcTestChat> s_npcChatLines;

int32_t GmNpcTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_GAME_080 && msg) {
        const GmChatLineRecord& line = *(const GmChatLineRecord*)msg;
        s_npcChatLines.push_back({line.kind, line.text ? line.text : u"", line.name ? line.name : u"", line.agent,
                               line.flag});
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class GmNpcTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_npcErrors.clear();
        s_npcWorld = {};
        m_calls = GmNpcTestCalls();
        GmNpcSetCallsForTest(&m_calls);
        LogAddHandler(GmNpcTestLog);
        m_pack.AddStandard();
        InContext([this] { m_pack.Register(); });
        // Everything the windows broadcast to the chat log.
        s_npcChatLines.clear();
        InContext([this] {
            m_chat = FrameCreate(0, 0, 77, GmNpcTestListener, 0, nullptr);
            FrameSubscribeMsg(m_chat, UI_MSG_GAME_080);
        });
    }
    void TearDown() override {
        LogRemoveHandler(GmNpcTestLog);
        GmNpcSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // A coded text that decodes to text as it stands.
    std::u16string Coded(const std::u16string& text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, text.c_str()); });
        return coded;
    }
    // The string files arrive for the texts made so far; their controls decode in the pass after.
    void Decode() {
        RunPass(0);
        m_pack.CompleteDownloads();
        RunPass(0);
        RunPass(1);
    }
    static float Opacity(uint32_t frameId) { return FrameIsValid(frameId) ? FrameGetOpacity(frameId) : -1.0f; }

    GmNpcCalls m_calls;
    CTextTestPack m_pack{16, 1000}; // string files arrive when a test says so
    uint32_t m_chat = 0;
};

// ---- Dialogue bubble

class GmAgentDialogueTest : public GmNpcTest {
protected:
    void SetUp() override {
        GmNpcTest::SetUp();
        const UiFrameQueueCreate create = {3, 0}; // as the HUD makes its NPC dialogue queues
        m_queue = FrameCreate(0, 0, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
        FrameSetRect(m_queue, {312, 400}, {400, 200});
        m_name = Coded(u"Aldwyn");
    }
    uint32_t Say(const std::u16string& coded, uint32_t agent = 7, uint32_t displayMs = 0) {
        const GmAgentDialogueCreate record = {agent, m_name.c_str(), coded.c_str(), displayMs};
        uint32_t item = 0;
        InContext([&] { item = UiFrameQueueEnqueue(m_queue, {0, agent, GmAgentDialogueProc, (uintptr_t)&record}); });
        return item;
    }
    // Seconds until item stops being the active one, in steps of 50 ms (at most 20 s).
    float SecondsActive(uint32_t item) {
        float seconds = 0;
        while (UiFrameQueueGetSharedActive() == item && seconds < 20) {
            RunPass(50);
            seconds += 0.05f;
        }
        return seconds;
    }

    uint32_t m_queue = 0;
    std::u16string m_name;
};

} // namespace

TEST_F(GmAgentDialogueTest, ALineWaitsForItsTextThenStaysByItsLengthOrLessWhenAnotherWaits) {
    struct Case {
        bool another; // a second line queued behind it before it shows
        float seconds;
    };
    // 40 characters: 1 + 0.075 x 40 = 4 s, one more while alone; cut to 4 s with a line waiting.
    bool decoded = false; // the first line waits for the string files
    for (const Case c : {Case{false, 5}, Case{true, 4}}) {
        SCOPED_TRACE(c.another);
        const uint32_t item = Say(Coded(std::u16string(40, u'x')));
        const uint32_t next = c.another ? Say(Coded(u"next")) : 0;
        if (!decoded) {
            RunPass(2000);
            ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
            EXPECT_FLOAT_EQ(Opacity(item), 0.0f); // not shown before its text is decoded
            EXPECT_TRUE(s_npcWorld.sounds.empty());
            m_pack.CompleteDownloads();
            decoded = true;
        }
        RunPass(0);
        ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
        RunPass(500);
        EXPECT_GT(Opacity(item), 0.3f);
        EXPECT_NEAR(0.5f + SecondsActive(item), c.seconds, 0.06f);
        if (next) {
            EXPECT_EQ(UiFrameQueueGetSharedActive(), next);
        }
        RunPass(1100);
        RunPass(16);
        EXPECT_FALSE(FrameIsValid(item)); // faded out and gone
        InContext([&] { FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_CLEAR, 0, nullptr); });
        RunPass(0);
        s_npcWorld.sounds.clear();
    }
}

TEST_F(GmAgentDialogueTest, ANewerLineCutsTheBubbleToFourSecondsOrEndsItAfterFour) {
    m_pack.CompleteDownloads();
    struct Case {
        uint32_t newerAtMs; // after the bubble appeared
        float seconds;      // the bubble's whole time
    };
    // A given display time of 9 s: a newer line 1.5 s in leaves 4 s in all; after 4 s the bubble fades at once.
    for (const Case c : {Case{1500, 4}, Case{6000, 6}}) {
        SCOPED_TRACE(c.newerAtMs);
        const uint32_t item = Say(Coded(u"Stay a while."), 7, 9000);
        RunPass(0);
        ASSERT_EQ(UiFrameQueueGetSharedActive(), item);
        RunPass(c.newerAtMs);
        const uint32_t next = Say(Coded(u"Newer"));
        RunPass(0);
        const float shown = (float)c.newerAtMs / 1000.0f + SecondsActive(item);
        EXPECT_NEAR(shown, c.seconds, 0.06f);
        EXPECT_EQ(UiFrameQueueGetSharedActive(), next);
        InContext([&] { FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_CLEAR, 0, nullptr); });
        RunPass(1100);
    }
}

TEST_F(GmAgentDialogueTest, EachShownLineReachesTheChatOnceAndAnEmptyLineLeavesTheQueue) {
    const std::u16string line = Coded(u"Welcome, traveller.");
    const uint32_t first = Say(line, 7);
    const uint32_t second = Say(Coded(u"Farewell."), 9);
    Decode();
    EXPECT_EQ(UiFrameQueueGetSharedActive(), first);
    ASSERT_EQ(s_npcChatLines.size(), 1u);
    EXPECT_EQ(s_npcChatLines[0].kind, GM_DIALOGUE_CHAT_CHANNEL);
    EXPECT_EQ(s_npcChatLines[0].agent, 7u);
    EXPECT_EQ(s_npcChatLines[0].flag, 1u); // no speech bubble over the agent as well
    EXPECT_EQ(s_npcChatLines[0].text, line);
    EXPECT_EQ(s_npcChatLines[0].name, m_name);
    EXPECT_EQ(s_npcWorld.sounds, std::vector<uint32_t>{175322});
    RunPass(3000); // the newer line cut the first to 4 s
    RunPass(1100);
    EXPECT_EQ(UiFrameQueueGetSharedActive(), second);
    ASSERT_EQ(s_npcChatLines.size(), 2u);
    EXPECT_EQ(s_npcChatLines[1].agent, 9u);
    RunPass(8000);
    EXPECT_EQ(s_npcChatLines.size(), 2u);

    // A line without text (the server's) is logged and leaves at its turn, holding nothing up.
    const std::u16string empty;
    const uint32_t blank = Say(empty);
    const uint32_t after = Say(Coded(u"After"));
    RunPass(0);
    RunPass(16);
    EXPECT_NE(UiFrameQueueGetSharedActive(), blank);
    EXPECT_EQ(UiFrameQueueGetSharedActive(), after);
    EXPECT_EQ(s_npcErrors.size(), 1u);
}

TEST_F(GmAgentDialogueTest, ASpeakersNameIsShownAsItStandsNotAsMarkup) {
    m_name = Coded(u"<a=5>Sly</a> Fox");
    const uint32_t item = Say(Coded(u"Hello there."));
    Decode();
    const uint32_t name = FrameGetChild(item, GM_DIALOGUE_CHILD_NAME);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(FrameGetChild(name, 2), 0u); // no anchor button made of the name
    ASSERT_EQ(s_npcChatLines.size(), 1u);
    EXPECT_EQ(s_npcChatLines[0].name, m_name); // the chat gets the name as it came
}

namespace {

// The portrait's messages as a doll receives them: id and, for the ones with a record, its words.
std::vector<std::vector<uint32_t>> s_dollMsgs;
unsigned s_dollClosed;

int32_t GmNpcTestDoll(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        std::vector<uint32_t> words = {hdr->msgId};
        const uint32_t* record = (const uint32_t*)msg;
        if (hdr->msgId == DOLL_MSG_MOUSE) words.insert(words.end(), record, record + 3);
        if (hdr->msgId == DOLL_MSG_VIEW) words.insert(words.end(), record, record + 2);
        if (hdr->msgId == DOLL_MSG_APPEARANCE) words.push_back(*record);
        if (hdr->msgId == DOLL_MSG_SHOW) words.push_back(msg ? (uint32_t)(uintptr_t)*(const HComposite*)msg : 0);
        s_dollMsgs.push_back(words);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

TEST_F(GmAgentDialogueTest, ASpeakerWithAModelShowsItsPortraitBesideTheTexts) {
    struct Case {
        bool player;
        uint32_t appearance; // the character module's word; 0 none
        uint32_t style;
        std::vector<std::vector<uint32_t>> msgs; // to the doll, in order, before any time step
    };
    const std::vector<Case> cases = {
        {false, 0, DOLL_STYLE_BACKGROUND_PASS,
         {{DOLL_MSG_MOUSE, 0, 0, 14}, {DOLL_MSG_SHOW, 0x40}, {DOLL_MSG_VIEW, 3, 1}, {DOLL_MSG_OPACITY}}},
        {true, 0x1234, DOLL_STYLE_BACKGROUND_PASS | DOLL_STYLE_NO_SLOTS,
         {{DOLL_MSG_MOUSE, 0, 0, 14}, {DOLL_MSG_SHOW, 0}, {DOLL_MSG_APPEARANCE, 0x1234}, {DOLL_MSG_VIEW, 3, 1},
          {DOLL_MSG_OPACITY}}},
    };
    static bool s_player;
    static uint32_t s_appearance;
    m_calls.dollProc = GmNpcTestDoll;
    m_calls.speakerComposite = [](uint32_t) { return (HComposite)(uintptr_t)0x40; };
    m_calls.closeComposite = [](HComposite composite) { s_dollClosed += composite == (HComposite)(uintptr_t)0x40; };
    m_calls.isPlayerChar = [](uint32_t) { return s_player; };
    m_calls.appearance = [](uint32_t) { return s_appearance; };
    for (const Case& c : cases) {
        s_player = c.player;
        s_appearance = c.appearance;
        s_dollMsgs.clear();
        s_dollClosed = 0;
        const uint32_t item = Say(Coded(u"A face to the voice"));
        const uint32_t doll = FrameGetChild(item, GM_DIALOGUE_CHILD_DOLL);
        ASSERT_NE(doll, 0u);
        EXPECT_EQ(FrameTestStyles(doll, 0xFFFF000), c.style);
        EXPECT_EQ(s_dollMsgs, c.msgs);
        EXPECT_EQ(s_dollClosed, 1u); // the bubble's reference goes at once
        Decode();
        RunPass(16);
        MathVec2 dollPos, dollSize, textPos, textSize;
        InContext([&] {
            FrameGetGeometry(doll, &dollPos, &dollSize, nullptr, nullptr);
            FrameGetGeometry(FrameGetChild(item, GM_DIALOGUE_CHILD_TEXT), &textPos, &textSize, nullptr, nullptr);
        });
        EXPECT_FLOAT_EQ(dollSize.x, GM_DIALOGUE_DOLL_SIZE);
        EXPECT_FLOAT_EQ(textPos.x, dollPos.x + GM_DIALOGUE_DOLL_SIZE + 4);
        // The portrait fades with the bubble: its opacity follows every time step.
        EXPECT_EQ(s_dollMsgs.back(), std::vector<uint32_t>{DOLL_MSG_OPACITY});
        InContext([&] { FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_CLEAR, 0, nullptr); });
        RunPass(16);
    }
}

TEST_F(GmAgentDialogueTest, ADoubleClickEndsTheBubbleAndTheNextLineShows) {
    const uint32_t first = Say(Coded(u"First words"), 7, 9000);
    const uint32_t second = Say(Coded(u"Second words"), 8, 9000);
    RunPass(0);
    ASSERT_EQ(UiFrameQueueGetSharedActive(), first);
    FrameMsgMouse mouse = {};
    mouse.buttonState = 1;
    InContext([&] { FrameMsgSend(FrameArg(first), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
    EXPECT_TRUE(FrameIsValid(first)); // a single click does nothing
    mouse.flags = FRAME_MOUSE_DOUBLE_CLICK;
    InContext([&] { FrameMsgSend(FrameArg(first), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
    RunPass(16);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(UiFrameQueueGetSharedActive(), second);
}

TEST_F(GmAgentDialogueTest, WithoutAModelNoPortraitAndTheTextsTakeTheWidth) {
    const uint32_t item = Say(Coded(u"A speaker seen by no one"));
    Decode();
    RunPass(16);
    RunPass(16);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_EQ(FrameGetChild(item, GM_DIALOGUE_CHILD_DOLL), 0u);
    MathVec2 textPos, textSize, client, namePos, nameSize;
    InContext([&] {
        FrameGetGeometry(FrameGetChild(item, GM_DIALOGUE_CHILD_TEXT), &textPos, &textSize, &client, nullptr);
        FrameGetGeometry(FrameGetChild(item, GM_DIALOGUE_CHILD_NAME), &namePos, &nameSize, nullptr, nullptr);
    });
    // Beside no portrait: both texts span the bubble's whole inner width, the name above the line.
    EXPECT_GT(client.x, 0);
    EXPECT_FLOAT_EQ(textSize.x, client.x);
    EXPECT_FLOAT_EQ(nameSize.x, client.x);
    EXPECT_FLOAT_EQ(textPos.x, 0);
    EXPECT_GT(namePos.y, textPos.y);
}

// ---- NPC interaction dialog

namespace {

class GmNpcInteractTest : public GmNpcTest {
protected:
    // Opens the dialog for body (kind 1 character, 0 gadget) and decodes it.
    uint32_t Open(const std::u16string& body, uint32_t kind = GM_NPC_KIND_CHAR) {
        m_body = Coded(body);
        const GmNpcInteractMsg msg = {kind, 12, m_body.c_str()};
        uint32_t dialog = 0;
        InContext([&] {
            dialog = FrameCreate(0, 0, 44, GmNpcInteractProc, (uintptr_t)&msg, nullptr);
            FrameSetRect(dialog, {100, 100}, {400, 500});
        });
        Decode();
        RunPass(16);
        return dialog;
    }
    static uint32_t Page(uint32_t dialog) { return GmNpcInteractGetPage(dialog); }
    // The page's option lines with childCode, in order.
    std::vector<uint32_t> Lines(uint32_t dialog, uint32_t childCode) {
        std::vector<uint32_t> lines;
        InContext([&] {
            const uint32_t page = Page(dialog);
            for (uint32_t c = FrameGetRelated(page, FRAME_REL_CHILD_FIRST, 0); c;
                 c = FrameGetRelated(page, FRAME_REL_CHILD_NEXT, c))
                if (FrameGetChildCode(c) == childCode) lines.push_back(c);
        });
        return lines;
    }
    void Option(uint32_t type, const std::u16string& text, uint32_t value, uint32_t skillOrUrl = 0) {
        const std::u16string coded = Coded(text);
        const GmNpcOptionRecord record = {type, coded.c_str(), value, skillOrUrl};
        InContext([&] { FrameBroadcastMsg(UI_MSG_NPC_INTERACT_OPTION, (uintptr_t)&record, nullptr); });
        RunPass(16);
    }
    // A press and release of the left button over the line.
    void Click(uint32_t line) {
        FrameMsgMouse mouse = {};
        mouse.buttonState = 1;
        mouse.over = 1;
        InContext([&] { FrameMsgSend(FrameArg(line), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
        mouse.buttonState = 0;
        InContext([&] { FrameMsgSend(FrameArg(line), FRAME_MSG_MOUSE_UP, (uintptr_t)&mouse, nullptr); });
        RunPass(16);
    }
    static int32_t IconIndex(uint32_t line) {
        const uint32_t icon = FrameGetChild(line, GM_NPC_OPTION_CHILD_ICON);
        return icon ? CtlImageListGetIndex(icon) : -1;
    }

    std::u16string m_body;
};

} // namespace

TEST_F(GmNpcInteractTest, BodyAnchorsBecomeLinesThatARedecodeReplacesWhileServerOptionsStay) {
    const uint32_t dialog = Open(u"Well met. <a=127>Show me</a> <a=128>Goodbye</a> <a=130>The task</a>");
    std::vector<uint32_t> anchors = Lines(dialog, GM_NPC_PAGE_CHILD_ANCHOR);
    ASSERT_EQ(anchors.size(), 3u);
    std::vector<int32_t> icons;
    for (const uint32_t line : anchors) icons.push_back(IconIndex(line));
    EXPECT_EQ(icons, (std::vector<int32_t>{14, 2, 6}));
    EXPECT_EQ(GmNpcOptionGetIcon(26).list, 2u); // the small list

    Option(1, u"Tell me more", 5);
    const std::vector<uint32_t> server = Lines(dialog, GM_NPC_PAGE_CHILD_OPTION);
    ASSERT_EQ(server.size(), 1u);
    uint32_t count = 0;
    InContext([&] { FrameSendMsg(Page(dialog), GM_NPC_PAGE_MSG_LINES, 0, &count); });
    EXPECT_EQ(count, 4u);

    // The body decoded again: its one anchor replaces the three, ahead of the server's option, which stays.
    const std::u16string again = Coded(u"Changed. <a=131>Other</a>");
    InContext([&] { CtlTextMlSetText(FrameGetChild(Page(dialog), GM_NPC_PAGE_CHILD_BODY), again.c_str()); });
    Decode();
    anchors = Lines(dialog, GM_NPC_PAGE_CHILD_ANCHOR);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(IconIndex(anchors[0]), 0); // id 131: type 11, small image 0
    EXPECT_EQ(Lines(dialog, GM_NPC_PAGE_CHILD_OPTION), server);
    InContext([&] {
        EXPECT_EQ(FrameGetRelated(Page(dialog), FRAME_REL_CHILD_NEXT, anchors[0]), server[0]);
    });
    EXPECT_TRUE(s_npcErrors.empty());
}

TEST_F(GmNpcInteractTest, TheCloseAnchorClosesWithoutAnAnswer) {
    const uint32_t dialog = Open(u"<a=127>Show me</a> <a=128>Goodbye</a>");
    const std::vector<uint32_t> anchors = Lines(dialog, GM_NPC_PAGE_CHILD_ANCHOR);
    ASSERT_EQ(anchors.size(), 2u);
    Click(anchors[1]);
    RunPass(16);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(s_npcWorld.answers59.empty());
    EXPECT_TRUE(s_npcWorld.answers83.empty());
}

TEST_F(GmNpcInteractTest, ThePageAnswersOnceByItsKindThroughLinesAndBottomButtons) {
    struct Case {
        uint32_t kind;
        bool button; // answer through a type-12 bottom button instead of a line
    };
    for (const Case c : {Case{GM_NPC_KIND_CHAR, false}, Case{GM_NPC_KIND_GADGET, false}, Case{GM_NPC_KIND_CHAR, true},
                         Case{7, false}}) {
        SCOPED_TRACE(c.kind * 10 + c.button);
        s_npcWorld = {};
        const uint32_t dialog = Open(u"Choose.", c.kind);
        Option(2, u"First", 21);
        Option(GM_NPC_TYPE_BUTTON, u"Accept", 22);
        const std::vector<uint32_t> lines = Lines(dialog, GM_NPC_PAGE_CHILD_OPTION);
        ASSERT_EQ(lines.size(), 1u); // the type-12 option is no line
        const uint32_t button = FrameGetChild(dialog, GM_NPC_CHILD_BUTTON);
        ASSERT_NE(button, 0u);
        EXPECT_EQ(FrameGetUserData(button), 22u);
        for (int i = 0; i < 2; ++i) { // the second click sends nothing
            if (c.button)
                InContext([&] { FrameNotify(button, 7, 0, 0); });
            else
                Click(lines[0]);
        }
        const uint32_t value = c.button ? 22 : 21;
        const std::vector<uint32_t> once = {value}, none;
        EXPECT_EQ(s_npcWorld.answers59, c.kind == GM_NPC_KIND_CHAR ? once : none);
        EXPECT_EQ(s_npcWorld.answers83, c.kind == GM_NPC_KIND_GADGET ? once : none);
        InContext([&] { FrameDestroy(dialog); });
        RunPass(16);
    }
}

TEST_F(GmNpcInteractTest, AWebOptionAsksFirstAndOnlyItsOwnDecisionAnswers) {
    // A decision about a page opened elsewhere sends nothing.
    uint32_t dialog = Open(u"Read on.");
    const uint32_t url = 5;
    InContext([&] { FrameBroadcastMsg(UI_MSG_URL_OPENED, (uintptr_t)&url, nullptr); });
    EXPECT_TRUE(s_npcWorld.answers59.empty());

    Option(GM_NPC_TYPE_URL, u"Open the page", 31, url);
    Option(GM_NPC_TYPE_URL, u"A page that is none", 32, 60);
    const std::vector<uint32_t> lines = Lines(dialog, GM_NPC_PAGE_CHILD_OPTION);
    ASSERT_EQ(lines.size(), 2u);
    Click(lines[1]);
    EXPECT_TRUE(s_npcWorld.urls.empty());
    EXPECT_EQ(s_npcErrors.size(), 1u);
    Click(lines[0]);
    EXPECT_EQ(s_npcWorld.urls, std::vector<uint32_t>{url});
    EXPECT_TRUE(s_npcWorld.answers59.empty()); // not before the player's choice
    for (const uint32_t msgId : {UI_MSG_URL_NOT_OPENED, UI_MSG_URL_OPENED})
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)&url, nullptr); });
    EXPECT_EQ(s_npcWorld.answers59, std::vector<uint32_t>{31});
}

TEST_F(GmNpcInteractTest, ASkillOptionShowsItsSkillAndALongBodyScrollsWithin350) {
    uint32_t dialog = Open(u"Learn this.");
    Option(GM_NPC_TYPE_SKILL, u"The skill", 41, 3);
    const std::vector<uint32_t> lines = Lines(dialog, GM_NPC_PAGE_CHILD_OPTION);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(FrameGetChild(lines[0], GM_NPC_OPTION_CHILD_SKILL), 0u);
    EXPECT_EQ(FrameGetChild(lines[0], GM_NPC_OPTION_CHILD_ICON), 0u);
    MathVec2 shortSize = {0, 0}, longSize = {0, 0};
    InContext([&] { FrameMeasure(&shortSize, dialog, {0, 0}); });
    InContext([&] { FrameDestroy(dialog); });

    std::u16string body;
    for (int i = 0; i < 200; ++i) body += u"A long account of the old days.\n";
    dialog = Open(body);
    InContext([&] { FrameMeasure(&longSize, dialog, {0, 0}); });
    EXPECT_LT(shortSize.y, 200);
    EXPECT_GT(longSize.y, GM_NPC_VIEW_MAX_HEIGHT);
    EXPECT_LT(longSize.y, GM_NPC_VIEW_MAX_HEIGHT + 100); // the view holds the rest behind its scroll bar
    EXPECT_GE(longSize.x, 272);
}

// ---- Proximity interactions

namespace {

// The agents around the focus agent 1, which stands at the origin.
struct GmProxTestAgent {
    uint32_t agent;
    float x;
    uint32_t action; // its default world action
    bool valid;
};
std::vector<GmProxTestAgent> s_proxAgents;
std::vector<std::pair<uint32_t, GmProximityEntry>> s_proxMsgs;

const GmProxTestAgent* GmProxTestFind(uint32_t agent) {
    for (const GmProxTestAgent& a : s_proxAgents)
        if (a.agent == agent) return &a;
    return nullptr;
}

int32_t GmProxTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (msg && (hdr->msgId == UI_MSG_PROXIMITY_ADDED || hdr->msgId == UI_MSG_PROXIMITY_REMOVED ||
                hdr->msgId == UI_MSG_PROXIMITY_SELECTED))
        s_proxMsgs.push_back({hdr->msgId, *(const GmProximityEntry*)msg});
    return FrameCallBaseProc(hdr, msg, result);
}

class GmProximityTest : public GmNpcTest {
protected:
    void SetUp() override {
        GmNpcTest::SetUp();
        s_proxAgents = {{1, 0, 0, true}};
        s_proxMsgs.clear();
        m_calls.focusAgent = [] { return 1u; };
        m_calls.avValidate = [](uint32_t agent) {
            const GmProxTestAgent* a = GmProxTestFind(agent);
            return a && a->valid;
        };
        m_calls.agentPosition = [](uint32_t agent) {
            const GmProxTestAgent* a = GmProxTestFind(agent);
            return MathVec3{a ? a->x : 0, 0, 0};
        };
        m_calls.agentsInRect = [](const MathRect& rect, uint32_t, TArray<uint32_t>* agents) {
            for (const GmProxTestAgent& a : s_proxAgents)
                if (a.valid && a.x >= rect.x0 && a.x <= rect.x1) agents->Add(a.agent);
        };
        m_calls.defaultAction = [](uint32_t agent) {
            const GmProxTestAgent* a = GmProxTestFind(agent);
            return a ? a->action : 0u;
        };
        InContext([this] {
            m_listener = FrameCreate(0, 0, 78, GmProxTestListener, 0, nullptr);
            for (const uint32_t msgId : {UI_MSG_PROXIMITY_ADDED, UI_MSG_PROXIMITY_REMOVED, UI_MSG_PROXIMITY_SELECTED})
                FrameSubscribeMsg(m_listener, msgId);
        });
    }
    void TearDown() override {
        InContext([] { GmProximityTracker::Reset(); });
        GmNpcTest::TearDown();
    }
    // Runs the tracker for seconds in steps of 50 ms.
    void Track(float seconds) {
        InContext([&] {
            for (float t = 0; t < seconds; t += 0.05f) GmProximityTracker::Step(0.05f);
        });
    }
    std::vector<uint32_t> Listed() {
        std::vector<uint32_t> agents;
        for (unsigned i = 0; i < GmProximityTracker::Count(); ++i) agents.push_back(GmProximityTracker::Get(i).agent);
        return agents;
    }
    bool IsListed(uint32_t agent) {
        const std::vector<uint32_t> listed = Listed();
        return std::count(listed.begin(), listed.end(), agent) == 1;
    }
    void Move(uint32_t agent, float x) {
        for (GmProxTestAgent& a : s_proxAgents)
            if (a.agent == agent) a.x = x;
    }
    std::vector<GmProximityEntry> Selections() const {
        std::vector<GmProximityEntry> selected;
        for (const auto& m : s_proxMsgs)
            if (m.first == UI_MSG_PROXIMITY_SELECTED) selected.push_back(m.second);
        return selected;
    }
    void Key(uint32_t window, uint32_t key) {
        const FrameMsgKey record = {key, 0, 0};
        InContext([&] { FrameMsgSend(FrameArg(window), FRAME_MSG_KEY_DOWN, (uintptr_t)&record, nullptr); });
    }
    void Announce(uint32_t msgId, uint32_t agent, uint32_t action = 2) {
        const GmProximityEntry entry = {agent, action};
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)&entry, nullptr); });
    }

    uint32_t m_listener = 0;
};

} // namespace

TEST_F(GmProximityTest, AgentsEnterWithin138ByTheirActionAndLeaveBeyond156) {
    // A character to talk to at 130, one at 140, an item at 100, a gadget at -120, a hostile character (whose
    // default action attacks) at 50.
    s_proxAgents.push_back({10, 130, 2, true});
    s_proxAgents.push_back({11, 140, 2, true});
    s_proxAgents.push_back({12, 100, 3, true});
    s_proxAgents.push_back({13, -120, 5, true});
    s_proxAgents.push_back({14, 50, 1, true});
    Track(0.15f);
    EXPECT_TRUE(Listed().empty()); // the first scan comes after 0.2 s
    Track(0.1f);
    std::vector<uint32_t> listed = Listed();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<uint32_t>{10, 12, 13}));
    ASSERT_EQ(s_proxMsgs.size(), 3u);
    EXPECT_EQ(s_proxMsgs[0].first, UI_MSG_PROXIMITY_ADDED);

    struct Case {
        float x;
        bool listed;
    };
    // Once in, agent 10 stays up to 156 and goes beyond it; coming back to 140 does not bring it in again.
    for (const Case c : {Case{150, true}, Case{156, true}, Case{157, false}, Case{140, false}, Case{137, true}}) {
        SCOPED_TRACE(c.x);
        Move(10, c.x);
        Track(0.5f);
        EXPECT_EQ(IsListed(10), c.listed);
    }
    // A gone agent leaves at the next step; observers add nothing.
    s_proxAgents[3].valid = false;
    Track(0.05f);
    EXPECT_FALSE(IsListed(12));
    m_calls.isObserver = [] { return true; };
    s_proxAgents[3].valid = true;
    Track(0.5f);
    EXPECT_FALSE(IsListed(12));
    InContext([] { GmProximityTracker::Clear(); });
    EXPECT_TRUE(Listed().empty());
}

TEST_F(GmProximityTest, TheWindowSelectsCyclesAndKeepsASelectionAsEntriesGo) {
    uint32_t window = 0;
    InContext([&] {
        window = FrameCreate(0, 0, 103, GmProximityProc, 0, nullptr);
        FrameSetRect(window, {0, 0}, {200, 120});
    });
    for (const uint32_t agent : {21u, 22u, 23u}) Announce(UI_MSG_PROXIMITY_ADDED, agent);
    ASSERT_EQ(Selections().size(), 1u);
    EXPECT_EQ(Selections().back().agent, 21u); // the first entry is selected as it comes

    // Key 312 cycles and wraps from the last to the first.
    std::vector<uint32_t> cycled;
    for (int i = 0; i < 3; ++i) {
        Key(window, GM_PROXIMITY_KEY_NEXT);
        cycled.push_back(Selections().back().agent);
    }
    EXPECT_EQ(cycled, (std::vector<uint32_t>{22, 23, 21}));
    Key(window, GM_PROXIMITY_KEY_NEXT);
    Key(window, GM_PROXIMITY_KEY_NEXT); // 23, the last, selected

    // Removing the selected last of three selects the new last; one before it keeps the same entry.
    Announce(UI_MSG_PROXIMITY_REMOVED, 23);
    EXPECT_EQ(Selections().back().agent, 22u);
    const size_t before = Selections().size();
    Announce(UI_MSG_PROXIMITY_REMOVED, 21);
    EXPECT_EQ(Selections().size(), before); // 22 stays selected, nothing announced
    Key(window, GM_PROXIMITY_KEY_ACT);
    Announce(UI_MSG_PROXIMITY_REMOVED, 22); // the only one
    EXPECT_EQ(Selections().back().agent, 0u);
    EXPECT_EQ(Selections().back().action, 0u);
    Key(window, GM_PROXIMITY_KEY_NEXT); // nothing to cycle
    EXPECT_EQ(Selections().back().agent, 0u);
    InContext([&] { FrameDestroy(window); });
}

TEST_F(GmProximityTest, WithKeyboardAndMouseTheHintStaysHidden) {
    uint32_t window = 0;
    InContext([&] { window = FrameCreate(0, 0, 103, GmProximityProc, 0, nullptr); });
    for (uint32_t agent = 30; agent < 36; ++agent) Announce(UI_MSG_PROXIMITY_ADDED, agent);
    RunPass(16);
    const uint32_t hint = FrameGetChild(window, GM_PROXIMITY_CHILD_HINT);
    ASSERT_NE(hint, 0u);
    EXPECT_FALSE(FrameIsShown(hint));
    // The window's going ends the selection.
    InContext([&] { FrameDestroy(window); });
    EXPECT_EQ(Selections().back().agent, 0u);
}

// ---- Announcement and blurb panel

namespace {

// A queue item that holds its queue until the test lets it go.
int32_t GmBlurbTestBlocker(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

std::vector<std::pair<std::u16string, uint32_t>> s_blurbHeld;

class GmBlurbTest : public GmNpcTest {
protected:
    void SetUp() override {
        GmNpcTest::SetUp();
        s_blurbHeld.clear();
        m_calls.blurbLine = [](unsigned* iterator, const wchar** text, uint32_t* flags) -> uint32_t {
            if (*iterator >= s_blurbHeld.size()) return 0;
            *text = s_blurbHeld[*iterator].first.c_str();
            *flags = s_blurbHeld[*iterator].second;
            ++*iterator;
            return 1;
        };
        const UiFrameQueueCreate create = {0, 0};
        m_queue = FrameCreate(0, 0, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
        FrameSetRect(m_queue, {300, 300}, {600, 300});
    }
    uint32_t Enqueue(FrameProc proc) {
        uint32_t item = 0;
        InContext([&] { item = UiFrameQueueEnqueue(m_queue, {0, 0, proc, 0}); });
        RunPass(16);
        return item;
    }
    void Line(const std::u16string& text, uint32_t flags = 0) {
        const std::u16string coded = Coded(text);
        const GmBlurbLineRecord record = {coded.c_str(), flags};
        InContext([&] { FrameBroadcastMsg(UI_MSG_BLURB_LINE, (uintptr_t)&record, nullptr); });
        RunPass(16);
    }
    static unsigned Lines(uint32_t panel) {
        unsigned lines = 0;
        const uint32_t list = FrameGetChild(panel, 0);
        for (uint32_t c = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, c))
            ++lines;
        return lines;
    }

    uint32_t m_queue = 0;
};

} // namespace

TEST_F(GmBlurbTest, ALineQueuedBehindAnotherPanelSoundsOnlyWhenShown) {
    const uint32_t blocker = Enqueue(GmBlurbTestBlocker);
    const uint32_t panel = Enqueue(GmBlurbProc); // nothing held: it asks to be hidden
    ASSERT_EQ(UiFrameQueueGetSharedActive(), blocker);
    Line(u"Quest added", GM_BLURB_LINE_HEADING | GM_BLURB_LINE_NEW);
    EXPECT_TRUE(s_npcWorld.sounds.empty());
    EXPECT_FLOAT_EQ(Opacity(panel), 0.0f);
    InContext([&] { FrameNotify(blocker, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0); });
    RunPass(16);
    RunPass(16);
    EXPECT_EQ(UiFrameQueueGetSharedActive(), panel);
    EXPECT_EQ(s_npcWorld.sounds, std::vector<uint32_t>{144773});
    // A second line of the same blurb while shown: no second sound, a bullet this time.
    Line(u"Find the ferryman");
    EXPECT_EQ(s_npcWorld.sounds.size(), 1u);
    EXPECT_EQ(Lines(panel), 2u);
}

TEST_F(GmBlurbTest, ThePanelStays21SecondsAClearFadesItAtOnceAndEmptiesTheNextBlurb) {
    s_blurbHeld = {{Coded(u"Held heading"), GM_BLURB_LINE_HEADING}, {Coded(u"Held line"), 0}};
    const uint32_t panel = Enqueue(GmBlurbProc);
    EXPECT_EQ(Lines(panel), 2u); // the lines the character module holds
    Line(u"Another line");
    RunPass(1000);
    EXPECT_FLOAT_EQ(Opacity(panel), 1.0f);
    RunPass(19000);
    EXPECT_FLOAT_EQ(Opacity(panel), 1.0f);
    RunPass(1500);
    EXPECT_LT(Opacity(panel), 0.6f); // 21 s after its show it fades

    Line(u"Back again");
    RunPass(5000);
    EXPECT_FLOAT_EQ(Opacity(panel), 1.0f);
    InContext([&] { FrameBroadcastMsg(UI_MSG_BLURB_CLEAR, 0, nullptr); });
    RunPass(500);
    EXPECT_LT(Opacity(panel), 0.6f);
    RunPass(600);
    EXPECT_FLOAT_EQ(Opacity(panel), 0.0f);
    Line(u"A new start"); // after a clear the list starts over
    EXPECT_EQ(Lines(panel), 1u);

    // A line without text is the server's fault: logged, nothing added.
    const GmBlurbLineRecord empty = {u"", 0};
    InContext([&] { FrameBroadcastMsg(UI_MSG_BLURB_LINE, (uintptr_t)&empty, nullptr); });
    EXPECT_EQ(Lines(panel), 1u);
    EXPECT_EQ(s_npcErrors.size(), 1u);
}

TEST_F(GmBlurbTest, ThePlayersCloseOrDoubleClickHidesThePanelAndKeepsIt) {
    const uint32_t panel = Enqueue(GmBlurbProc);
    Line(u"Something happened", GM_BLURB_LINE_NEW);
    RunPass(1000);
    ASSERT_FLOAT_EQ(Opacity(panel), 1.0f);
    uint32_t refuse = 0;
    InContext([&] { FrameMsgSend(FrameArg(panel), FRAME_MSG_CLOSE_QUERY, 0, &refuse); });
    EXPECT_NE(refuse, 0u); // the toolkit does not close it: the queue hides it
    EXPECT_FLOAT_EQ(Opacity(panel), 0.0f);
    RunPass(16);
    EXPECT_TRUE(FrameIsValid(panel));
    Line(u"Something else");
    RunPass(1000);
    EXPECT_FLOAT_EQ(Opacity(panel), 1.0f);
    FrameMsgMouse mouse = {};
    mouse.buttonState = 1;
    mouse.flags = FRAME_MOUSE_DOUBLE_CLICK;
    InContext([&] { FrameMsgSend(FrameArg(panel), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
    EXPECT_FLOAT_EQ(Opacity(panel), 0.0f);
    EXPECT_TRUE(FrameIsValid(panel));
}

TEST_F(GmBlurbTest, ThePanelNeverGrowsPast500) {
    const uint32_t panel = Enqueue(GmBlurbProc);
    std::u16string words;
    for (int i = 0; i < 60; ++i) words += u"onward ";
    Line(words, GM_BLURB_LINE_NEW);
    Line(u"short");
    Decode();
    RunPass(16);
    MathVec2 wide = {0, 0}, narrow = {0, 0};
    MathRect insets = {};
    InContext([&] {
        FrameMeasure(&wide, panel, {2000, 0});
        FrameMeasure(&narrow, panel, {300, 0});
        FrameGetInsets(&insets, panel);
    });
    EXPECT_GT(wide.x, 300);
    EXPECT_LE(wide.x, GM_BLURB_MAX_WIDTH + insets.x0 + insets.x1);
    EXPECT_LE(narrow.x, 300);
    EXPECT_GT(wide.y, 0);
}

TEST_F(GmNpcTest, AnAnnouncementShowsItsTextInAViewAndWithoutTextNothing) {
    const std::u16string coded = Coded(u"The festival begins at dusk.");
    const GmAnnouncementRecord good = {coded.c_str()}, empty = {u""};
    uint32_t shown = 0, blank = 0;
    InContext([&] {
        shown = FrameCreate(0, 0, 26, GmAnnouncementProc, (uintptr_t)&good, nullptr);
        blank = FrameCreate(0, 0, 27, GmAnnouncementProc, (uintptr_t)&empty, nullptr);
    });
    EXPECT_NE(FrameGetChild(shown, 0), 0u);
    EXPECT_EQ(FrameGetChild(blank, 0), 0u);
    EXPECT_EQ(s_npcErrors.size(), 1u);
}

TEST_F(GmNpcInteractTest, TheGamepadGoesToAButtonThenThePageThenBesideTheTitle) {
    const auto target = [&](uint32_t dialog) {
        FrameGamepadTarget result = {0, GAMEPAD_TARGET_NONE, GAMEPAD_TARGET_NONE, 0, 0, 0};
        const MathVec2 hot = {0, 0};
        InContext([&] { FrameMsgSend(FrameArg(dialog), FRAME_MSG_GAMEPAD_TARGET, (uintptr_t)&hot, &result); });
        return result;
    };
    // A speaker that is no longer valid gets no title: the cursor stays.
    m_calls.avValidate = [](uint32_t) { return false; };
    uint32_t dialog = Open(u"Nobody here.");
    EXPECT_EQ(FrameGetChild(dialog, GM_NPC_CHILD_TITLE), 0u);
    EXPECT_NE(target(dialog).abort, 0u);
    InContext([&] { FrameDestroy(dialog); });

    m_calls.avValidate = [](uint32_t) { return true; };
    static std::u16string s_title;
    s_title = Coded(u"Mara the ferrywoman");
    m_calls.charName = [](uint32_t) -> const wchar* { return s_title.c_str(); };
    dialog = Open(u"Speak.");
    FrameGamepadTarget t = target(dialog);
    EXPECT_EQ(t.abort, 0u);
    EXPECT_EQ(t.frameId, 0u);
    EXPECT_GT(t.x, 20.0f); // right of the title
    Option(4, u"A line", 1);
    EXPECT_EQ(target(dialog).frameId, FrameGetChild(dialog, GM_NPC_CHILD_VIEW));
    Option(GM_NPC_TYPE_BUTTON, u"Done", 2);
    EXPECT_EQ(target(dialog).frameId, FrameGetChild(dialog, GM_NPC_CHILD_BUTTON));
}
