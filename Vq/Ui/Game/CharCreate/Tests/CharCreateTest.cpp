// CharCreateTest.cpp: the creation screen over real frames with its neighbours scripted: which panes each
// step shows and keeps, the camera preset of each step, the create button following CanCreate, the create
// request and its refusal and retry, the created character's summary (a long one dropped) and the play
// transaction's three outcomes.
#include "Vq/Ui/Game/CharCreate/Tests/CrTestSupport.h"

#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Const/ConstImage.h"
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrMath.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct CrScreenWorld {
    std::vector<std::string> calls;   // "select <name>", "sound <file>", "create <name> <appearance> <flags>"
    std::vector<std::string> notices; // the parent's notifications: "9 <name>", "7", "8"
    std::vector<uint32_t> cameras;    // the model frame's camera presets
    float span[2] = {0, 0};           // the character's bottom and top on screen
};
CrScreenWorld* s_world = nullptr;

std::string CrNarrow(const wchar* text) {
    std::string out;
    for (; text && *text; ++text) out += (char)*text;
    return out;
}

int32_t CrParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && s_world) {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)msg;
        if (n->childCode == 3 && n->notifyId >= FRAME_NOTIFY_EX) {
            std::string line = std::to_string(n->notifyId);
            if (n->notifyId == CR_NOTIFY_PLAY && n->wparam) {
                const UiGameCharacter* c = (const UiGameCharacter*)n->wparam;
                line += " " + CrNarrow(c->name) + " " + std::to_string(c->id[0]) + " " + std::to_string(c->mission);
            }
            s_world->notices.push_back(line);
            return 0;
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t CrModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CR_MODEL_MSG_CAMERA && s_world) {
        s_world->cameras.push_back((uint32_t)msg);
        return 0;
    }
    if (hdr->msgId == CR_MODEL_MSG_SPAN && result && s_world) {
        std::memcpy(result, s_world->span, sizeof(s_world->span));
        return 0;
    }
    if (hdr->msgId == UI_CH_CREATE_MSG_GET_SLOT && result) {
        *(int32_t*)result = 2;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class CharCreateTest : public CrTest {
public:
    void SetUp() override {
        CrTest::SetUp();
        s_world = &m_world;
        GrDeviceSetCurrent(m_device);
        // The submission keeps the slot order and the created name in the preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"CharCreateTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        CharCreateCalls calls = {};
        calls.iconInit = [] {};
        calls.iconShutdown = [] {};
        calls.flushCache = [] {};
        calls.playSound = [](uint32_t file) { s_world->calls.push_back("sound " + std::to_string(file)); };
        calls.selectCharacter = [](const wchar* name) { s_world->calls.push_back("select " + CrNarrow(name)); };
        calls.isSteamDeck = [] { return false; };
        calls.playerAgent = []() -> uint32_t { return 40; };
        CharCreateSetCallsForTest(&calls);
        static const UiChCreateCalls s_create = {
            [](uint32_t file) { s_world->calls.push_back("sound " + std::to_string(file)); },
            [](const wchar* name, const uint8_t value[8], uint32_t flags) {
                uint32_t words[2];
                std::memcpy(words, value, sizeof(words));
                s_world->calls.push_back("create " + CrNarrow(name) + " " + std::to_string(words[0]) + " " +
                                         std::to_string(words[1]) + " " + std::to_string(flags));
                return true;
            }};
        UiChCreateSetCallsForTest(&s_create);
    }
    void TearDown() override {
        InContext([this] {
            if (m_parent) FrameDestroy(m_parent);
        });
        UiChCreateSetCallsForTest(nullptr);
        CharCreateSetCallsForTest(nullptr);
        s_world = nullptr;
        CrTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    void Open(bool pvp) {
        InContext([&] {
            RandomSeed(3, 4);
            m_parent = FrameCreate(0, 0, 0, CrParentProc, 0, nullptr);
            m_model = FrameCreate(0, 0, 0, CrModelProc, 0, nullptr);
            const CrCreateParam param = {pvp ? 1u : 0u, m_model};
            m_screen = FrameCreate(m_parent, 0, 3, CharCreateProc, (uintptr_t)&param, nullptr);
            // Why sizes: an empty frame is not drawn, and the forms that place the panes are not in the archive.
            FrameSetRect(m_parent, {0, 0}, {1024, 768});
            FrameSetRect(m_screen, {0, 0}, {1024, 768});
        });
        RunPass(16);
        // What the panes' art and texts log on a bare test archive, and the chapter pane's first preview.
        m_openErrors = ErrorTexts();
        ErrorLines();
        Sent();
    }
    // Opens creation at its body step with the body scale's pane placed and the character on screen; the
    // pane, or 0 where the step has none.
    uint32_t OpenBodyScaleOnScreen() {
        Open(false);
        for (int i = 0; i < 4; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
        const uint32_t pane = Pane(CR_PANE_BODY_SCALE);
        if (!pane) return 0;
        InContext([&] { FrameSetRect(pane, {100, 100}, {400, 600}); });
        m_span[0] = -0.5f;
        m_span[1] = 0.5f;
        return pane;
    }
    CrContext* Context() const { return (CrContext*)UiChCreateGetContext(); }
    uint32_t Pane(uint32_t code) {
        uint32_t id = 0;
        InContext([&] { id = FrameGetChild(m_screen, code); });
        return id;
    }
    bool Shown(uint32_t code) {
        bool shown = false;
        InContext([&] {
            const uint32_t id = FrameGetChild(m_screen, code);
            shown = id && FrameIsShown(id);
        });
        return shown;
    }
    bool Enabled(uint32_t code) {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(FrameGetChild(m_screen, code)) != 0; });
        return enabled;
    }
    // The screen's child code tells its parent notifyId, as the child itself would.
    void NotifyFrom(uint32_t code, unsigned notifyId, uintptr_t wparam = 0) {
        const uint32_t child = Pane(code);
        ASSERT_NE(child, 0u) << code;
        InContext([&] { FrameNotify(child, notifyId, wparam, 0); });
    }
    // A grandchild (a pane's child) tells the pane.
    void NotifyFromChild(uint32_t pane, uint32_t code, unsigned notifyId, uintptr_t wparam, uintptr_t lparam) {
        InContext([&] {
            const uint32_t child = FrameGetChild(pane, code);
            ASSERT_NE(child, 0u) << code;
            FrameNotify(child, notifyId, wparam, lparam);
        });
    }
    void Broadcast(unsigned msgId, const void* record) {
        InContext([&] {
            if (msgId >= FRAME_MSG_EX)
                FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr);
            else
                FrameMsgBroadcast(msgId, (uintptr_t)record, nullptr); // a toolkit broadcast (posted records)
        });
    }
    // The calls since the last look; the name entry's own sound (175334, on any change of its state) left out.
    std::string World() {
        std::vector<std::string> calls;
        for (const std::string& call : m_world.calls)
            if (call != "sound 175334") calls.push_back(call);
        m_world.calls.clear();
        return CrTestJoin(&calls);
    }
    std::string Notices() { return CrTestJoin(&m_world.notices); }

    CrScreenWorld m_world;
    PrefSeams m_prefSeams = {};
    float (&m_span)[2] = m_world.span;
    uint32_t m_parent = 0, m_model = 0, m_screen = 0;
    std::vector<std::string> m_openErrors; // the Error lines opening the creator wrote
};

TEST_F(CharCreateTest, EachStepShowsItsPanesAndButtons) {
    Open(false);
    ASSERT_NE(Context(), nullptr);
    struct Case {
        unsigned step;
        std::vector<uint32_t> shown;
        std::vector<uint32_t> notShown;
    };
    const Case cases[] = {
        {0, {CR_PANE_CHAPTER, CR_PANE_STATE, CR_PANE_CANCEL, CR_PANE_NEXT, CR_PANE_TITLE},
         {CR_PANE_PREV, CR_PANE_CREATE, CR_PANE_PROFESSION, CR_PANE_DOLL}},
        {1, {CR_PANE_PROFESSION, CR_PANE_PREV, CR_PANE_NEXT}, {CR_PANE_CANCEL, CR_PANE_CHAPTER, CR_PANE_CREATE}},
        {2, {CR_PANE_SEX, CR_PANE_PREV, CR_PANE_NEXT}, {CR_PANE_PROFESSION}},
        {3, {CR_PANE_APPEARANCE, CR_PANE_DOLL, CR_PANE_PREV, CR_PANE_NEXT}, {CR_PANE_SEX}},
        {4, {CR_PANE_BODY_SCALE, CR_PANE_ITEM_COLOR, CR_PANE_DOLL}, {CR_PANE_APPEARANCE, CR_PANE_CREATE}},
        {5, {CR_PANE_NAME, CR_PANE_MODES, CR_PANE_CAMERA_HELP, CR_PANE_CREATE, CR_PANE_PREV, CR_PANE_DOLL},
         {CR_PANE_NEXT, CR_PANE_CANCEL, CR_PANE_BODY_SCALE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(Context()->GetState(), c.step);
        for (uint32_t code : c.shown) EXPECT_TRUE(Shown(code)) << code;
        for (uint32_t code : c.notShown) EXPECT_FALSE(Shown(code)) << code;
        NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    }
    EXPECT_EQ(Context()->GetState(), 5u); // nothing past the last step
    // Back from 5 to 3: the panes of steps 4 and 5 stay, hidden, with their frames.
    const uint32_t name = Pane(CR_PANE_NAME), body = Pane(CR_PANE_BODY_SCALE);
    NotifyFrom(CR_PANE_PREV, CTL_BTN_NOTIFY_CLICKED);
    NotifyFrom(CR_PANE_PREV, CTL_BTN_NOTIFY_CLICKED);
    EXPECT_EQ(Context()->GetState(), 3u);
    EXPECT_EQ(Pane(CR_PANE_NAME), name);
    EXPECT_EQ(Pane(CR_PANE_BODY_SCALE), body);
    EXPECT_FALSE(Shown(CR_PANE_NAME));
    EXPECT_FALSE(Shown(CR_PANE_BODY_SCALE));
    EXPECT_TRUE(Shown(CR_PANE_APPEARANCE));
    // The cancel button on step 0 leaves for character select.
    for (int i = 0; i < 3; ++i) NotifyFrom(CR_PANE_PREV, CTL_BTN_NOTIFY_CLICKED);
    EXPECT_EQ(Context()->GetState(), 0u);
    NotifyFrom(CR_PANE_CANCEL, CTL_BTN_NOTIFY_CLICKED);
    EXPECT_EQ(Notices(), "8");
    uint32_t cancelled = 0;
    Broadcast(UI_MSG_CHAR_CREATE_LEAVE_QUERY, &cancelled);
    EXPECT_EQ(cancelled, 1u);
}

// Every string the creator's panes ask for is a text of the client's (none above the tables' "no text"), not
// a pointer or a context read as a coded string.
TEST_F(CharCreateTest, OpeningAsksForNoStrayString) {
    Open(false);
    const std::string lead = "Text: string ";
    unsigned asked = 0;
    for (const std::string& line : m_openErrors) {
        if (line.rfind(lead, 0) != 0) continue;
        ++asked;
        EXPECT_LE(std::stoul(line.substr(lead.size())), CONST_NO_TEXT) << line;
    }
    EXPECT_GT(asked, 0u) << "the bare archive has no string files, so each text asked for logs its id";
}

// Back and Next wear the buttons' body, as on the play-style page, where a bare caption would read as a
// label; Escape clicks Back and Enter Next.
TEST_F(CharCreateTest, TheStepButtonsAreBodiedBackAndNextButtons) {
    Open(false);
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED); // step 1 makes the previous-step button
    constexpr uint32_t LOOK = CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_CANCEL | CTL_BTN_STYLE_DEFAULT;
    const std::pair<uint32_t, uint32_t> cases[] = {
        {CR_PANE_CANCEL, CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_CANCEL},
        {CR_PANE_PREV, CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_CANCEL},
        {CR_PANE_NEXT, CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_DEFAULT},
    };
    for (const auto& entry : cases) {
        // Why not a structured binding: a lambda cannot capture one in this compiler.
        const uint32_t pane = Pane(entry.first), look = entry.second;
        SCOPED_TRACE(entry.first);
        ASSERT_NE(pane, 0u);
        InContext([&] { EXPECT_EQ(FrameTestStyles(pane, LOOK), look); });
    }
}

// The title over every step is the title text control: white text of style 8 over its 512 x 32 art.
TEST_F(CharCreateTest, TheTitleIsTheTitleTextControl) {
    Open(false);
    const uint32_t title = Pane(CR_PANE_TITLE);
    ASSERT_NE(title, 0u);
    InContext([&] {
        EXPECT_TRUE(FrameHasClass(title, UiCtlTextSkinProc));
        EXPECT_EQ(CtlTextGetColor(title), 0xFFFFFFFFu);
        EXPECT_EQ(FrameFromId(title)->textStyle, 8);
    });
}

TEST_F(CharCreateTest, TheStepBarChoosesTheCameraOfEachStep) {
    Open(false);
    EXPECT_EQ(m_world.cameras, (std::vector<uint32_t>{0}));
    m_world.cameras.clear();
    const unsigned steps[] = {1, 2, 3, 4, 5, 2, 0};
    for (unsigned step : steps) InContext([&] { Context()->SetState(step); });
    EXPECT_EQ(m_world.cameras, (std::vector<uint32_t>{0, 0, 2, 1, 3, 3, 3}));
    EXPECT_EQ(CrStateCameraPreset(1, false), 0u);
    EXPECT_EQ(CrStateCameraPreset(1, true), 3u);
}

TEST_F(CharCreateTest, TheCreateButtonFollowsCanCreateAndSendsTheRequestWithTheWireFlags) {
    Open(false);
    EXPECT_TRUE(Context()->IsRequestPending()); // the chapter pane asked for chapter 3's profession 1
    InContext([&] { Context()->OnProfessionChanged(1); });
    for (int i = 0; i < 5; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    RunPass(100);
    EXPECT_FALSE(Enabled(CR_PANE_CREATE));
    InContext([&] { Context()->SetNameValid(true); });
    EXPECT_TRUE(Enabled(CR_PANE_CREATE));
    // A pending preview keeps it disabled even with a valid name.
    InContext([&] { Context()->RequestProfession(2); });
    EXPECT_FALSE(Enabled(CR_PANE_CREATE));
    InContext([&] { Context()->OnProfessionChanged(2); });
    EXPECT_TRUE(Enabled(CR_PANE_CREATE));
    InContext([&] { Context()->SetFlags(CR_FLAG_MODE_A | CR_FLAG_MODE_SELF_FOUND | CR_FLAG_SHOW_HELM); });
    World();
    NotifyFrom(CR_PANE_CREATE, CTL_BTN_NOTIFY_CLICKED);
    const std::string word = std::to_string(Context()->GetWord());
    EXPECT_EQ(World(), "sound 175328, create  " + word + " 0 6"); // bit 1 mode A, bit 2 self-found
    EXPECT_FALSE(Enabled(CR_PANE_CREATE));
    EXPECT_FALSE(Enabled(CR_PANE_NAME));

    // Refused with code 25: the panes come back; the box's retry sends the same request again.
    const uint32_t code = 25;
    Broadcast(UI_MSG_MISSION_097, &code);
    EXPECT_NE(Pane(CR_CHILD_REFUSED), 0u);
    EXPECT_TRUE(Enabled(CR_PANE_NAME));
    NotifyFrom(CR_CHILD_REFUSED, 8);
    EXPECT_EQ(World(), "sound 175328, create  " + word + " 0 6");
    NotifyFrom(CR_CHILD_REFUSED, 7);
    EXPECT_TRUE(Enabled(CR_PANE_NAME));
}

TEST_F(CharCreateTest, TheCreatedCharacterIsPlayedAndALongSummaryDropped) {
    Open(false);
    uint8_t summary[65] = {1, 2, 3};
    MissionUiCharCreate created = {{7, 8, 9, 10}, u"Maker", 44, 65, summary};
    Broadcast(UI_MSG_CHAR_CREATE_DATA, &created);
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_EQ(Pane(CR_CHILD_WAIT), 0u);
    EXPECT_FALSE(Context()->IsDone());
    EXPECT_EQ(World(), "");

    created.count = 64;
    Broadcast(UI_MSG_CHAR_CREATE_DATA, &created);
    EXPECT_TRUE(Context()->IsDone());
    EXPECT_NE(Pane(CR_CHILD_WAIT), 0u);
    EXPECT_EQ(World(), "select Maker");
    uint32_t waiting = 0;
    Broadcast(UI_MSG_GAME_CLOSE_QUERY, &waiting);
    EXPECT_EQ(waiting, 1u);
    // The done context sends nothing more.
    InContext([&] { Context()->RequestProfession(3); });
    RunPass(100);
    EXPECT_EQ(Sent(), "");

    // A record of another type, then the play's success.
    const uint32_t ok[1] = {0};
    const FrameMsgPosted other = {34, 0, sizeof(ok), ok};
    Broadcast(FRAME_MSG_POSTED, &other);
    EXPECT_EQ(Notices(), "");
    const FrameMsgPosted played = {35, 0, sizeof(ok), ok};
    Broadcast(FRAME_MSG_POSTED, &played);
    EXPECT_EQ(Notices(), "9 Maker 7 880");
    EXPECT_EQ(Pane(CR_CHILD_WAIT), 0u);
}

TEST_F(CharCreateTest, APlayThatFailsLeavesTheCreator) {
    struct Case {
        std::vector<uint32_t> record;
        const char* notices;
        bool box;
    };
    const Case cases[] = {
        {{1}, "7", false},   // backed out
        {{12}, "", true},    // an error: box 19, whose buttons leave
        {{}, "", true},      // a short record is a failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notices);
        Open(false);
        MissionUiCharCreate created = {{1, 2, 3, 4}, u"Maker", 0, 0, nullptr};
        Broadcast(UI_MSG_CHAR_CREATE_DATA, &created);
        const FrameMsgPosted played = {35, 0, (uint32_t)(c.record.size() * 4), c.record.data()};
        Broadcast(FRAME_MSG_POSTED, &played);
        EXPECT_EQ(Notices(), c.notices);
        EXPECT_EQ(Pane(CR_CHILD_PLAY_FAILED) != 0, c.box);
        if (c.box) {
            NotifyFrom(CR_CHILD_PLAY_FAILED, 8);
            EXPECT_EQ(Notices(), "7");
        }
        InContext([&] { FrameDestroy(m_parent); });
        ErrorLines();
    }
}

// ---- The panes ----

TEST_F(CharCreateTest, TheProfessionCardsHoldWhatTheChapterOffers) {
    struct Case {
        unsigned chapter;
        std::vector<unsigned> professions;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6}},
        {2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {3, {1, 2, 3, 4, 5, 6, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapter);
        Open(false);
        NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED); // step 1 makes the profession pane
        InContext([&] { Context()->SetChapter(c.chapter); });
        // Settle the chapter pane's first request, then the one the chapter change left waiting.
        for (int i = 0; i < 2; ++i) {
            InContext([&] { Context()->OnProfessionChanged(1); });
            RunPass(100);
        }
        Sent();
        std::vector<unsigned> chosen;
        const uint32_t pane = Pane(CR_PANE_PROFESSION);
        for (uint32_t index = 0; index < 11; ++index) {
            NotifyFromChild(pane, 0, 8, 0, index);
            const std::string sent = Sent();
            if (sent.empty()) continue;
            chosen.push_back((unsigned)std::stoul(sent.substr(3 + std::to_string(c.chapter).size() + 1)));
            InContext([&] { Context()->OnProfessionChanged(chosen.back()); });
            RunPass(100);
        }
        EXPECT_EQ(chosen, c.professions);
        // A confirming choice moves the screen on.
        NotifyFromChild(pane, 0, 8, 1, 0);
        EXPECT_EQ(Context()->GetState(), 2u);
        InContext([&] { FrameDestroy(m_parent); });
    }
}

TEST_F(CharCreateTest, TheChapterPaneStartsOnChapterThree) {
    Open(false);
    EXPECT_EQ(Context()->GetChosenChapter(), 3u);
    EXPECT_EQ(Context()->GetChapterIndex(), 2u);
}

// No form places a pane's own children: each card carousel (the pane's child 0) fills its pane, on the step
// that shows it and after the pane changed size.
TEST_F(CharCreateTest, EachCardCarouselFillsItsPane) {
    Open(false);
    const struct {
        unsigned step;
        uint32_t pane;
    } cases[] = {{0, CR_PANE_CHAPTER}, {1, CR_PANE_PROFESSION}, {2, CR_PANE_SEX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        InContext([&] { Context()->SetState(c.step); });
        for (const MathVec2 size : {MathVec2{600, 400}, MathVec2{300, 200}}) {
            InContext([&] { FrameSetRect(Pane(c.pane), {100, 100}, size); });
            RunPass(16);
            InContext([&] {
                const uint32_t cards = FrameGetChild(Pane(c.pane), 0);
                ASSERT_NE(cards, 0u);
                MathVec2 position = {-1, -1}, got = {};
                FrameGetGeometry(cards, &position, &got, nullptr, nullptr);
                EXPECT_EQ(position.x, 0);
                EXPECT_EQ(position.y, 0);
                EXPECT_EQ(got.x, size.x);
                EXPECT_EQ(got.y, size.y);
            });
        }
    }
}

TEST_F(CharCreateTest, ArrowKeysWalkTheGridAndWrap) {
    struct Case {
        uint32_t key;
        int32_t from, count, to;
    };
    const Case cases[] = {
        {31, 1, 10, 9}, {28, 9, 10, 1}, {28, 2, 10, 6}, {31, 6, 10, 2}, {29, 0, 10, 9}, {30, 9, 10, 0},
        {31, 0, 8, 4},  {31, 3, 4, 3},  {28, 0, 1, 0},  {30, 0, 0, -1}, {31, 0, 0, -1}, {27, 1, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " from " + std::to_string(c.from) + " of " + std::to_string(c.count));
        EXPECT_EQ(CrPickArrow(c.key, c.from, c.count), c.to);
    }
}

TEST_F(CharCreateTest, OpeningOnePickerClosesTheOtherThree) {
    Open(false);
    for (int i = 0; i < 3; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    RunPass(16);
    const uint32_t group = Pane(CR_PANE_APPEARANCE);
    ASSERT_NE(group, 0u);
    auto cellOpacity = [&](uint32_t pick, uint32_t cell) {
        float opacity = -1;
        InContext([&] { opacity = FrameGetOpacity(FrameGetChild(FrameGetChild(group, pick), 3 + cell)); });
        return opacity;
    };
    auto cellShown = [&](uint32_t pick, uint32_t cell) {
        bool shown = false;
        InContext([&] { shown = FrameIsShown(FrameGetChild(FrameGetChild(group, pick), 3 + cell)) != 0; });
        return shown;
    };
    for (int i = 0; i < 40; ++i) RunPass(16);
    EXPECT_TRUE(cellShown(0, 0));
    EXPECT_FLOAT_EQ(cellOpacity(0, 0), 1.0f);
    // Hair styles: 4 values, cells 4 to 15 hidden.
    EXPECT_FALSE(cellShown(0, 4));
    InContext([&] {
        const FrameMsgMouseFocus focus = {FrameGetChild(FrameGetChild(group, 2), 3), 0};
        FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&focus, nullptr);
    });
    for (int i = 0; i < 40; ++i) RunPass(16);
    EXPECT_FLOAT_EQ(cellOpacity(2, 0), 1.0f);
    EXPECT_TRUE(cellShown(2, 0));
    EXPECT_FLOAT_EQ(cellOpacity(0, 0), 0.0f);
    // A click on a cell sets its value.
    InContext([&] {
        const uint32_t cell = FrameGetChild(FrameGetChild(group, 2), 3 + 1);
        FrameMsgSend(FrameFromId(cell), FRAME_MSG_MOUSE_DOWN, 0, nullptr);
    });
    const unsigned k = Context()->GetChapterIndex();
    EXPECT_EQ(CrIndexOf(CR_PROPERTY_FACE, Context()->GetProperty(CR_PROPERTY_FACE), k, Context()->GetSex(), 1), 1u);
}

TEST_F(CharCreateTest, ModeBoxesFollowTheChapterAndTheFlags) {
    struct Case {
        bool pvp;
        unsigned chapter;
        uint32_t feature;
        std::vector<uint32_t> boxes;
    };
    const Case cases[] = {
        {false, 1, 1, {0, 1, 2}},
        {false, 2, 1, {0, 1}},
        {false, 1, 0, {0, 2}},
        {true, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pvp) + " " + std::to_string(c.chapter));
        m_feature = c.feature;
        Open(c.pvp);
        InContext([&] { Context()->SetChapter(c.chapter); });
        for (int i = 0; i < 5; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
        const uint32_t modes = Pane(CR_PANE_MODES);
        ASSERT_NE(modes, 0u);
        std::vector<uint32_t> boxes;
        InContext([&] {
            for (uint32_t code = 0; code < 3; ++code)
                if (FrameGetChild(modes, code)) boxes.push_back(code);
        });
        EXPECT_EQ(boxes, c.boxes);
        // Each box explains its mode in a tooltip.
        InContext([&] {
            for (uint32_t code : boxes) EXPECT_EQ(FrameHasTooltip(FrameGetChild(modes, code)), 1u) << code;
        });
        // Each box shows its mode's icon beside the caption, and the icon (as wide as the box is tall) widens
        // the box.
        InContext([&] {
            for (uint32_t code : boxes) {
                const uint32_t box = FrameGetChild(modes, code);
                const uint32_t icon = FrameGetChild(box, 0);
                ASSERT_NE(icon, 0u) << code;
                EXPECT_NE(FrameHasClass(icon, UiCtlModeIconProc), 0u) << code;
                // A caption wide enough that the frame's least width does not hide the difference.
                CtlBtnSetLiteral(box, u"A caption of some width");
                MathVec2 withIcon = {}, without = {};
                FrameGetPreferredSize(&withIcon, box);
                FrameDestroy(icon);
                FrameGetPreferredSize(&without, box);
                MathRect insets = {};
                FrameGetInsets(&insets, box);
                const float side = withIcon.y - insets.y0 - insets.y1;
                EXPECT_GT(side, 0.0f) << code;
                EXPECT_FLOAT_EQ(withIcon.x, without.x + side) << code;
                FrameSendMsg(box, CR_MODE_BOX_MSG_ICON, code, nullptr);
            }
        });
        // Laid out, the icon stands square after the check image and its gap, where the caption began.
        RunPass(16);
        InContext([&] {
            for (uint32_t code : boxes) {
                const uint32_t box = FrameGetChild(modes, code);
                CtlBtnMetrics metrics = {};
                FrameSendMsg(box, CTL_BTN_MSG_GET_METRICS, 0, &metrics);
                MathVec2 position = {}, size = {}, boxSize = {};
                FrameGetGeometry(FrameGetChild(box, 0), &position, &size, &boxSize, nullptr);
                EXPECT_FLOAT_EQ(position.x, metrics.boxWidth + metrics.textGap) << code;
                EXPECT_GT(size.x, 0.0f) << code;
                EXPECT_FLOAT_EQ(size.x, size.y) << code;
                EXPECT_FLOAT_EQ(size.y, boxSize.y) << code;
            }
        });
        if (!boxes.empty()) {
            // A value past the icons is refused with an Error line and the box keeps its icon; the "none"
            // value re-creates the icon child.
            uint32_t box = 0, icon = 0, after = 0;
            ErrorLines();
            InContext([&] {
                box = FrameGetChild(modes, boxes[0]);
                icon = FrameGetChild(box, 0);
                FrameSendMsg(box, CR_MODE_BOX_MSG_ICON, UI_MODE_ICONS + 1, nullptr);
                after = FrameGetChild(box, 0);
            });
            EXPECT_EQ(after, icon);
            EXPECT_EQ(ErrorLines(), 1u);
            InContext([&] {
                FrameSendMsg(box, CR_MODE_BOX_MSG_ICON, UI_MODE_ICONS, nullptr);
                after = FrameGetChild(box, 0);
            });
            EXPECT_NE(after, 0u);
            EXPECT_NE(after, icon);
        }
        if (!c.pvp && c.chapter == 1) {
            // Ticking a box sets the flag without rebuilding; a rebuild shows the flags the context keeps.
            uint32_t box = 0;
            InContext([&] { box = FrameGetChild(modes, 0); });
            NotifyFromChild(modes, 0, CTL_BTN_NOTIFY_CHECKED, 0, 0);
            EXPECT_TRUE(Context()->TestFlags(CR_FLAG_MODE_A));
            InContext([&] { EXPECT_EQ(FrameGetChild(modes, 0), box); });
            InContext([&] { Context()->SetFlags(CR_FLAG_MODE_CHAPTER1); });
            uint32_t checked = 0, checked2 = 0;
            InContext([&] {
                FrameSendMsg(FrameGetChild(modes, 0), CTL_BTN_MSG_IS_CHECKED, 0, &checked);
                FrameSendMsg(FrameGetChild(modes, 2), CTL_BTN_MSG_IS_CHECKED, 0, &checked2);
            });
            EXPECT_EQ(checked, 1u);
            EXPECT_EQ(checked2, 1u);
        }
        InContext([&] { FrameDestroy(m_parent); });
    }
}

TEST_F(CharCreateTest, TheBodySliderFadesOutWhileTheCharacterIsOffScreen) {
    Open(false);
    for (int i = 0; i < 4; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    const uint32_t pane = Pane(CR_PANE_BODY_SCALE);
    ASSERT_NE(pane, 0u);
    auto sliderOpacity = [&] {
        float opacity = -1;
        InContext([&] { opacity = FrameGetOpacity(FrameGetChild(pane, 1)); });
        return opacity;
    };
    m_span[0] = -0.5f;
    m_span[1] = 0.5f;
    for (int i = 0; i < 80; ++i) RunPass(16);
    EXPECT_FLOAT_EQ(sliderOpacity(), 1.0f);
    m_span[0] = m_span[1] = 0; // off screen
    for (int i = 0; i < 80; ++i) RunPass(16);
    EXPECT_FLOAT_EQ(sliderOpacity(), 0.0f);
    m_span[0] = -0.4f;
    m_span[1] = 0.6f;
    for (int i = 0; i < 80; ++i) RunPass(16);
    EXPECT_FLOAT_EQ(sliderOpacity(), 1.0f);
    // The slider sets the height; a stored 12 reads -4.
    NotifyFromChild(pane, 1, 8, (uintptr_t)(int32_t)-4, 0);
    EXPECT_EQ(Context()->GetProperty(CR_PROPERTY_HEIGHT), 12u);
    EXPECT_EQ(CrHeightOf(Context()->GetWord()), -4);
}

// The art models of a frame's content layer: the art file each draws (its texels' colour is its file id) and
// the rectangle it covers.
struct CrArtModel {
    uint32_t art;
    MathRect rect;
};
std::vector<CrArtModel> CrLayerArt(uint32_t frameId, unsigned layer) {
    std::vector<CrArtModel> out;
    const CFrameContent& content = FrameFromId(frameId)->content;
    if (layer >= content.m_layers.Count()) return out;
    for (unsigned i = 0; i < content.m_layers[layer].Count(); ++i) {
        const HGrModel model = content.m_layers[layer][i];
        const unsigned count = GrNullModelGetVertices(model, 0, nullptr, 0);
        std::vector<float> v(count * 5);
        GrNullModelGetVertices(model, 0, v.data(), count);
        MathRect r = {1e9f, 1e9f, -1e9f, -1e9f};
        for (unsigned k = 0; k < count; ++k)
            r = {std::min(r.x0, v[k * 5]), std::min(r.y0, v[k * 5 + 1]), std::max(r.x1, v[k * 5]),
                 std::max(r.y1, v[k * 5 + 1])};
        out.push_back({GrNullModelTexel(model, 0, 0, 0) & 0xffffff, r});
    }
    return out;
}

// The art models of every content layer of a frame.
std::vector<CrArtModel> CrFrameArt(uint32_t frameId) {
    std::vector<CrArtModel> out;
    for (unsigned layer = 0; layer < FrameFromId(frameId)->content.m_layers.Count(); ++layer)
        for (const CrArtModel& art : CrLayerArt(frameId, layer)) out.push_back(art);
    return out;
}

// Each picker stands on the framed box's art over its whole rectangle, and the open picker's selection shows
// the selected highlight over the selected cell.
TEST_F(CharCreateTest, ThePickersStandOnTheirBoxWithTheSelectionHighlighted) {
    for (uint32_t id : {UI_ART_BOX, UI_ART_HIGHLIGHT_SELECTED})
        m_files.Put(CGrTestFiles::IdPath(id), CGrTestFiles::Image(32, 32, 0xff000000 | id));
    Open(false);
    for (int i = 0; i < 3; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    const uint32_t group = Pane(CR_PANE_APPEARANCE);
    ASSERT_NE(group, 0u);
    InContext([&] { FrameSetRect(group, {0, 0}, {1024, 768}); });
    for (int i = 0; i < 40; ++i) RunPass(16);
    InContext([&] {
        FrameContentUpdate(0);
        for (uint32_t code = 0; code < 4; ++code) {
            const uint32_t pick = FrameGetChild(group, code);
            MathVec2 pickSize = {}, boxSize = {};
            FrameGetGeometry(pick, nullptr, &pickSize, nullptr, nullptr);
            FrameGetGeometry(FrameGetChild(pick, 0), nullptr, &boxSize, nullptr, nullptr);
            EXPECT_GT(pickSize.x, 0.0f) << code;
            EXPECT_FLOAT_EQ(boxSize.x, pickSize.x) << code;
            EXPECT_FLOAT_EQ(boxSize.y, pickSize.y) << code;
            const std::vector<CrArtModel> box = CrFrameArt(FrameGetChild(pick, 0));
            ASSERT_EQ(box.size(), 1u) << code;
            EXPECT_EQ(box[0].art, UI_ART_BOX) << code;
        }
        // The open picker (hair style) highlights the cell of the current value.
        const uint32_t pick = FrameGetChild(group, 0);
        const std::vector<CrArtModel> selection = CrFrameArt(FrameGetChild(pick, 2));
        ASSERT_EQ(selection.size(), 1u);
        EXPECT_EQ(selection[0].art, UI_ART_HIGHLIGHT_SELECTED);
        const unsigned k = Context()->GetChapterIndex();
        const unsigned selected = CrIndexOf(CR_PROPERTY_HAIR_STYLE, Context()->GetProperty(CR_PROPERTY_HAIR_STYLE),
                                            k, Context()->GetSex(), Context()->GetProfession());
        ASSERT_LT(selected, 16u);
        MathVec2 cellAt = {}, selectionAt = {}, selectionSize = {};
        FrameGetGeometry(FrameGetChild(pick, 3 + selected), &cellAt, nullptr, nullptr, nullptr);
        FrameGetGeometry(FrameGetChild(pick, 2), &selectionAt, &selectionSize, nullptr, nullptr);
        EXPECT_LT(selectionAt.x, cellAt.x);
        EXPECT_LT(selectionAt.y, cellAt.y);
        EXPECT_GT(selectionAt.x + selectionSize.x, cellAt.x + 68);
        EXPECT_GT(selectionAt.y + selectionSize.y, cellAt.y + 68);
    });
}

// A marked cell (the first at the start, then the one of the value set) and the cell under the pointer come
// forward and grow about their slots' centres (68 to 78.2 units, 5.1 out of the slot on each side), easing
// there; a cell the pointer leaves eases back unless it is marked.
TEST_F(CharCreateTest, TheMarkedAndTheHoveredCellsComeForwardAndGrow) {
    Open(false);
    for (int i = 0; i < 3; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    const uint32_t group = Pane(CR_PANE_APPEARANCE);
    ASSERT_NE(group, 0u);
    InContext([&] { FrameSetRect(group, {0, 0}, {1024, 768}); });
    for (int i = 0; i < 40; ++i) RunPass(16);
    ASSERT_GE(m_tables.styles, 4u);
    uint32_t pick = 0;
    InContext([&] { pick = FrameGetChild(group, 0); });
    struct Stand {
        float side, x;
        int32_t layer;
        bool resting;
    };
    const auto stand = [&](unsigned cell) {
        Stand out = {};
        InContext([&] {
            const uint32_t frame = FrameGetChild(pick, 3 + cell);
            MathVec2 at = {}, size = {};
            FrameGetGeometry(frame, &at, &size, nullptr, nullptr);
            CrCellGrowth growth = {};
            FrameSendMsg(frame, CR_CELL_MSG_GET_GROWTH, 0, &growth);
            const float target = growth.hover || growth.selected ? 78.2f : 68.0f;
            out = {size.x, at.x, FrameGetDepthLayer(FrameFromId(frame)), std::fabs(growth.size - target) < 0.001f};
        });
        return out;
    };
    // Passes until the cell rests where it is going (and one more to lay it out there).
    const auto settle = [&](unsigned cell) {
        for (int i = 0; i < 500 && !stand(cell).resting; ++i) RunPass(16);
        RunPass(16);
        return stand(cell).resting;
    };
    // Why half a unit: the laid-out rectangle may trail the springs' last small step.
    constexpr float unit = 0.5f;
    const unsigned hovered = 1, chosen = 3;
    const float slotX = stand(hovered).x; // at rest the cell fills its slot
    EXPECT_NEAR(stand(hovered).side, 68.0f, unit);
    EXPECT_EQ(stand(hovered).layer, 1);
    ASSERT_TRUE(settle(0));
    EXPECT_NEAR(stand(0).side, 78.2f, unit) << "the first cell starts marked";
    EXPECT_EQ(stand(0).layer, 2);

    const auto hover = [&](uintptr_t on) {
        InContext([&] { FrameMsgSend(FrameFromId(FrameGetChild(pick, 3 + hovered)), FRAME_MSG_MOUSE_HOVER, on, nullptr); });
    };
    hover(1);
    EXPECT_EQ(stand(hovered).layer, 2) << "forward at once";
    RunPass(16);
    RunPass(16);
    EXPECT_GT(stand(hovered).side, 68.0f);
    EXPECT_LT(stand(hovered).side, 78.2f) << "eases, not jumps";
    ASSERT_TRUE(settle(hovered));
    EXPECT_NEAR(stand(hovered).side, 78.2f, unit);
    EXPECT_NEAR(stand(hovered).x, slotX - 5.1f, unit) << "grown about the slot's centre";
    hover(0);
    ASSERT_TRUE(settle(hovered));
    EXPECT_NEAR(stand(hovered).side, 68.0f, unit);
    EXPECT_NEAR(stand(hovered).x, slotX, unit);
    EXPECT_EQ(stand(hovered).layer, 1);

    InContext([&] { Context()->SetProperty(CR_PROPERTY_HAIR_STYLE, chosen); });
    ASSERT_TRUE(settle(chosen));
    ASSERT_TRUE(settle(0));
    EXPECT_NEAR(stand(chosen).side, 78.2f, unit) << "the chosen value's cell is marked";
    EXPECT_NEAR(stand(0).side, 68.0f, unit) << "the first goes back";
    EXPECT_EQ(stand(0).layer, 1);
}

// A picker with no values for the figure shows no cell and no highlight, which would otherwise hang over the
// picker below it.
TEST_F(CharCreateTest, APickerWithoutValuesHighlightsNothing) {
    m_tables.styles = 0;
    Open(false);
    for (int i = 0; i < 3; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    const uint32_t group = Pane(CR_PANE_APPEARANCE);
    ASSERT_NE(group, 0u);
    InContext([&] { FrameSetRect(group, {0, 0}, {1024, 768}); });
    for (int i = 0; i < 40; ++i) RunPass(16);
    InContext([&] {
        const uint32_t styles = FrameGetChild(group, 0), colours = FrameGetChild(group, 1);
        for (uint32_t cell = 0; cell < 16; ++cell) EXPECT_FALSE(FrameIsShown(FrameGetChild(styles, 3 + cell)));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(styles, 2)));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(colours, 2))); // the colours have values: their highlight stays
    });
}

// Every shown doll cell of the open picker carries its frame art (file 164435) over the cell grown by 2.5 units
// on each side.
TEST_F(CharCreateTest, EachDollCellStandsInItsFrameArt) {
    constexpr uint32_t frameArt = 164435;
    m_files.Put(CGrTestFiles::IdPath(frameArt), CGrTestFiles::Image(32, 32, 0xff000000 | frameArt));
    Open(false);
    for (int i = 0; i < 3; ++i) NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    const uint32_t group = Pane(CR_PANE_APPEARANCE);
    ASSERT_NE(group, 0u);
    InContext([&] { FrameSetRect(group, {0, 0}, {1024, 768}); });
    for (int i = 0; i < 40; ++i) RunPass(16);
    InContext([&] {
        FrameContentUpdate(0);
        const uint32_t pick = FrameGetChild(group, 0);
        unsigned shown = 0;
        for (uint32_t cell = 0; cell < 16; ++cell) {
            const uint32_t frame = FrameGetChild(pick, 3 + cell);
            if (!frame || !FrameIsShown(frame)) continue;
            ++shown;
            MathVec2 size = {};
            FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
            const std::vector<CrArtModel> art = CrFrameArt(frame);
            ASSERT_EQ(art.size(), 1u) << cell;
            EXPECT_EQ(art[0].art, frameArt) << cell;
            // Within the half unit the content's snapping to whole pixels moves an edge.
            EXPECT_NEAR(art[0].rect.x0, -2.5f, 0.5f) << cell;
            EXPECT_NEAR(art[0].rect.y0, -2.5f, 0.5f) << cell;
            EXPECT_NEAR(art[0].rect.x1, size.x + 2.5f, 0.5f) << cell;
            EXPECT_NEAR(art[0].rect.y1, size.y + 2.5f, 0.5f) << cell;
        }
        EXPECT_EQ(shown, m_tables.styles);
    });
}

// The slider stands on its scale strip (drawn by the pane over the slider's whole rectangle) with the marker's
// art over the marker; the strip goes with the character off screen.
TEST_F(CharCreateTest, TheHeightSliderStandsOnItsScaleStripUnderItsMarker) {
    constexpr uint32_t strip = 164461, marker = 164463;
    for (uint32_t id : {strip, marker})
        m_files.Put(CGrTestFiles::IdPath(id), CGrTestFiles::Image(32, 32, 0xff000000 | id));
    const uint32_t pane = OpenBodyScaleOnScreen();
    ASSERT_NE(pane, 0u);
    for (int i = 0; i < 80; ++i) RunPass(16);
    InContext([&] {
        FrameContentUpdate(0);
        MathVec2 at = {}, size = {};
        FrameGetGeometry(FrameGetChild(pane, 1), &at, &size, nullptr, nullptr);
        ASSERT_GT(size.y, 32.0f);
        const std::vector<CrArtModel> strips = CrLayerArt(pane, 0);
        ASSERT_EQ(strips.size(), 1u);
        EXPECT_EQ(strips[0].art, strip);
        EXPECT_FLOAT_EQ(strips[0].rect.x0, at.x);
        EXPECT_FLOAT_EQ(strips[0].rect.x1, at.x + size.x);
        EXPECT_FLOAT_EQ(strips[0].rect.y1 - strips[0].rect.y0, size.y);
        const uint32_t markerFrame = FrameGetChild(pane, 2);
        const std::vector<CrArtModel> marks = CrLayerArt(markerFrame, 0);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].art, marker);
        EXPECT_FLOAT_EQ(marks[0].rect.x1 - marks[0].rect.x0, 32.0f);
        EXPECT_FLOAT_EQ(marks[0].rect.y1 - marks[0].rect.y0, 32.0f);
    });
    m_span[0] = m_span[1] = 0; // off screen
    for (int i = 0; i < 80; ++i) RunPass(16);
    InContext([&] {
        FrameContentUpdate(0);
        EXPECT_TRUE(CrLayerArt(pane, 0).empty());
    });
}

// The slider's thumb is the marker model, drawn from its own art; the pane sways that model's texture sideways,
// never further than the sway's reach.
TEST_F(CharCreateTest, TheHeightSlidersThumbIsTheMarkerModelSwayingSideways) {
    constexpr uint32_t thumb = 164459;
    constexpr float reach = 0.011021f;
    m_files.Put(CGrTestFiles::IdPath(thumb), CGrTestFiles::Image(32, 32, 0xff000000 | thumb));
    const uint32_t pane = OpenBodyScaleOnScreen();
    ASSERT_NE(pane, 0u);
    for (int i = 0; i < 10; ++i) RunPass(16);
    // How far the thumb model's texture transform is from none.
    auto sway = [&] {
        float far = -1;
        InContext([&] {
            FrameContentUpdate(0);
            const uint32_t slider = FrameGetChild(pane, 1);
            const std::vector<CrArtModel> art = CrLayerArt(slider, 5);
            ASSERT_EQ(art.size(), 1u);
            EXPECT_EQ(art[0].art, thumb);
            const CIGrModel* model = IGrModelFromHandle(FrameFromId(slider)->content.m_layers[5][0]);
            ASSERT_GT(model->m_texTransform.Count(), 0u);
            GrMatrix none = {};
            GrMatrixIdentity(&none);
            far = 0;
            for (unsigned r = 0; r < 3; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    far = std::max(far, std::fabs(model->m_texTransform[0].m[r][c] - none.m[r][c]));
        });
        return far;
    };
    float widest = 0;
    for (int i = 0; i < 20; ++i) {
        RunPass(16);
        const float far = sway();
        ASSERT_GE(far, 0.0f);
        EXPECT_LE(far, reach * 1.001f);
        widest = std::max(widest, far);
    }
    EXPECT_GT(widest, reach / 4);
}

// The step buttons' art: the band behind the current step's label, the step image elsewhere, with the done
// mark over the steps before the current one (none before the first step is set).
TEST(CrStateButtonLookTest, TheCurrentStepHasTheBandAndEarlierStepsTheDoneMark) {
    struct Case {
        unsigned step, current;
        bool band, done;
    };
    const Case cases[] = {
        {2, 2, true, false}, {0, 2, false, true},  {1, 2, false, true},           {3, 2, false, false},
        {5, 5, true, false}, {4, 5, false, true},  {0, CR_STATE_NONE, false, false}, {5, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " current " << c.current);
        const CrStateLook look = CrStateButtonLook(c.step, c.current);
        EXPECT_EQ(look.band, c.band);
        EXPECT_EQ(look.done, c.done);
        if (!c.band) EXPECT_EQ(look.image, 2u);
        if (c.done) EXPECT_EQ(look.doneImage, 1u);
    }
}

// Lines of the device's records since the calls were cleared that hold what.
unsigned CrRecorded(const char* what) {
    unsigned count = 0;
    for (unsigned i = 0; i < DdiRecordCallCount(); ++i) {
        uint32_t bytes = 0;
        const uint8_t* call = DdiRecordGetCall(i, nullptr, &bytes);
        TArray<char> text;
        DdiRecordFormat(call, bytes, &text);
        for (const char* at = text.Ptr(); (at = strstr(at, what)); ++at) ++count;
    }
    return count;
}

TEST_F(CharCreateTest, WithoutRenderTargetsTheSexCardsShowTheirArt) {
    Open(false);
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    const uint32_t pane = Pane(CR_PANE_SEX);
    ASSERT_NE(pane, 0u);
    RunPass(16);
    EXPECT_EQ(CrSexPortraitMaterial(0), nullptr);
    EXPECT_EQ(CrSexPortraitMaterial(1), nullptr);
    // Nothing is drawn into a texture per frame.
    InContext([] { DdiRecordClearCalls(); });
    RunPass(16);
    EXPECT_EQ(CrRecorded("SET_RENDER_TARGET"), 0u);
    // A confirming choice of the other sex sets it and moves on.
    const unsigned other = Context()->GetSex() ^ 1;
    NotifyFromChild(pane, 0, 8, 1, other);
    EXPECT_EQ(Context()->GetSex(), other);
    EXPECT_EQ(Context()->GetState(), 3u);
}

// A device that reports render targets (bit 20 of its capability word), made after the capability is set.
class CharCreateCapsTest : public CharCreateTest {
public:
    void SetUp() override {
        if (!DdiRecordIsInstalled()) DdiRecordInstall();
        DdiRecordSetCaps(1u << 20);
        CharCreateTest::SetUp();
    }
    void TearDown() override {
        CharCreateTest::TearDown();
        DdiRecordSetCaps(0);
    }
};

TEST_F(CharCreateCapsTest, SexPortraitsAreMadeAgainAfterADeviceReset) {
    Open(false);
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    InContext([&] { FrameSetRect(Pane(CR_PANE_SEX), {100, 100}, {600, 400}); });
    RunPass(16);
    const HGrMaterial first = CrSexPortraitMaterial(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(CrSexPortraitMaterial(1), nullptr);
    RunPass(16);
    EXPECT_EQ(CrSexPortraitMaterial(0), first);
    InContext([&] { GrDeviceRecreate(m_device); });
    RunPass(16);
    RunPass(16);
    EXPECT_NE(CrSexPortraitMaterial(0), nullptr);
    EXPECT_NE(CrSexPortraitMaterial(0), first);
    InContext([&] { FrameDestroy(m_parent); });
    EXPECT_EQ(CrSexPortraitMaterial(0), nullptr);
}

// While the pane shows, each frame draws both portraits: each target is set, cleared and the default target
// restored; once the next step hides the pane nothing is drawn into them.
TEST_F(CharCreateCapsTest, BothPortraitsAreDrawnEveryFrameOnlyWhileThePaneShows) {
    Open(false);
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    InContext([&] { FrameSetRect(Pane(CR_PANE_SEX), {100, 100}, {600, 400}); });
    RunPass(16);
    ASSERT_NE(CrSexPortraitMaterial(1), nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        InContext([] { DdiRecordClearCalls(); });
        RunPass(16);
        EXPECT_EQ(CrRecorded("SET_RENDER_TARGET"), 2u * CR_SEXES);
        EXPECT_GE(CrRecorded("CLEAR"), (unsigned)CR_SEXES);
    }
    NotifyFrom(CR_PANE_NEXT, CTL_BTN_NOTIFY_CLICKED);
    RunPass(16);
    InContext([] { DdiRecordClearCalls(); });
    RunPass(16);
    EXPECT_EQ(CrRecorded("SET_RENDER_TARGET"), 0u);
}

} // namespace
