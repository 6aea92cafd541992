// CrDollTest.cpp: the doll pane over a scripted creation context, a recording model frame and a scripted
// archive and downloader (fake clock): an item whose files are stored goes on at once without an icon, one
// whose files are missing waits with its icon and goes on when they arrive, each file asked for once; which
// slots show on which step; a new profession empties the model first; nothing goes on while the screen waits
// for play; an unknown item; the colour pane's head pick dressing the head; the strip's icons sliding.
#include "Vq/Ui/Game/CharCreate/Tests/CrTestSupport.h"

#include "Vq/Ui/Game/CharCreate/CrDoll.h"
#include "Vq/Ui/Game/CharCreate/CrItemColor.h"

#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct CrDollWorld {
    std::map<uint32_t, std::vector<uint32_t>> itemFiles; // the known items and their model files
    std::set<uint32_t> archive;                          // files stored
    std::vector<uint32_t> queued;
    std::vector<std::string> model; // "89 word", "90 item slot", "91 shown"
    uint32_t waitingForPlay = 0;
    unsigned openHandles = 0;
    std::vector<std::string> errors; // the Error lines' texts
};
CrDollWorld* s_dollWorld = nullptr;

int32_t CrDollModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (s_dollWorld && hdr->msgId == CR_MODEL_MSG_APPEARANCE) {
        s_dollWorld->model.push_back("89 " + std::to_string(msg));
        return 0;
    }
    if (s_dollWorld && hdr->msgId == CR_MODEL_MSG_EQUIPMENT) {
        const uint32_t* equipment = (const uint32_t*)msg;
        s_dollWorld->model.push_back("90 " + std::to_string(equipment[0]) + " " + std::to_string(equipment[1]));
        return 0;
    }
    if (s_dollWorld && hdr->msgId == CR_MODEL_MSG_SHOWN) {
        s_dollWorld->model.push_back("91 " + std::to_string(msg));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Stands for the screen: answers whether it waits for the play transaction.
int32_t CrDollScreenProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_GAME_CLOSE_QUERY && msg && s_dollWorld) {
        *(uint32_t*)msg = s_dollWorld->waitingForPlay;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

CrDollCalls CrDollTestCalls() {
    CrDollCalls calls = {};
    calls.itemValid = [](uint32_t item) { return s_dollWorld->itemFiles.count(item) != 0; };
    calls.itemFiles = [](uint32_t item, TArray<uint32_t>* files) {
        const auto found = s_dollWorld->itemFiles.find(item);
        if (found == s_dollWorld->itemFiles.end()) return;
        for (uint32_t file : found->second) files->Add(file);
    };
    calls.fileInArchive = [](uint32_t file) { return s_dollWorld->archive.count(file) != 0; };
    calls.queueFile = [](uint32_t file) { s_dollWorld->queued.push_back(file); };
    calls.openFile = [](uint32_t file) {
        ++s_dollWorld->openHandles;
        return reinterpret_cast<HFile>((uintptr_t)file << 4);
    };
    calls.fileReady = [](HFile file) { return s_dollWorld->archive.count((uint32_t)((uintptr_t)file >> 4)) != 0; };
    calls.closeFile = [](HFile) { --s_dollWorld->openHandles; };
    calls.updatePending = [] {};
    calls.setTextureModifyLimit = [](unsigned) {};
    return calls;
}

// Equipment slots of the colour slots: head 4, torso 2, legs 3, hands 6, feet 5, weapons 0 and 1.
constexpr uint32_t CR_TEST_HEAD = 4, CR_TEST_TORSO = 2, CR_TEST_LEGS = 3, CR_TEST_MAIN_HAND = 0;

unsigned ErrorText(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR || !s_dollWorld) return 0;
    std::string line;
    for (; text && *text && *text != '\n'; ++text) line += (char)*text;
    // The test text pack has no caption for the strip.
    if (line.find("string 684 ") != std::string::npos) return 0;
    s_dollWorld->errors.push_back(line);
    return 0;
}

class CrDollTest : public CrTest {
public:
    void SetUp() override {
        CrTest::SetUp();
        s_dollWorld = &m_world;
        m_calls = CrDollTestCalls();
        CrDollSetCallsForTest(&m_calls);
        LogAddHandler(ErrorText);
        InContext([this] {
            m_model = FrameCreate(0, 0, 0, CrDollModelProc, 0, nullptr);
            m_screen = FrameCreate(0, 0, 0, CrDollScreenProc, 0, nullptr);
            FrameSetRect(m_screen, {0, 0}, {400, 400});
            FrameSubscribeMsg(m_screen, UI_MSG_GAME_CLOSE_QUERY);
        });
    }
    void TearDown() override {
        InContext([this] {
            FrameDestroy(m_screen);
            FrameDestroy(m_model);
            m_context.reset();
        });
        EXPECT_EQ(m_world.openHandles, 0u) << "every file opened was closed";
        CrDollSetCallsForTest(nullptr);
        LogRemoveHandler(ErrorText);
        s_dollWorld = nullptr;
        CrTest::TearDown();
    }
    // A context on step (its model frame the recorder) and its doll pane on the screen.
    void Open(unsigned step, uint32_t flags = 0) {
        InContext([&] {
            m_context = std::make_unique<CrContext>(CrCreateParam{0, m_model});
            m_context->SetNormal();
            m_context->SetState(step);
            if (flags) m_context->SetFlags(flags);
            m_doll = FrameCreate(m_screen, 0, CR_PANE_DOLL, CrDollProc, (uintptr_t)m_context.get(), u"Doll");
            FrameSetRect(m_doll, {0, 0}, {400, 400});
        });
    }
    // The model frame's messages since the last call, without the look.
    std::string Model(bool withLook = false) {
        std::vector<std::string> lines;
        for (const std::string& line : m_world.model)
            if (withLook || line.compare(0, 3, "89 ") != 0) lines.push_back(line);
        m_world.model.clear();
        return CrTestJoin(&lines);
    }
    std::string Queued() {
        std::string out;
        for (uint32_t file : m_world.queued) out += (out.empty() ? "" : " ") + std::to_string(file);
        m_world.queued.clear();
        return out;
    }
    // The strip's icon of an equipment slot (0 when there is none).
    uint32_t Icon(uint32_t equipSlot) {
        uint32_t icon = 0;
        InContext([&] { icon = FrameGetChild(FrameGetChild(m_doll, CR_DOLL_CHILD_DOWNLOAD), equipSlot + 1); });
        return icon;
    }
    // The item arrives in the player's inventory in equipSlot, as the screen reports it to the context.
    void Arrive(uint32_t equipSlot, uint32_t item) {
        m_equipped[equipSlot] = item;
        Do([&] { m_context->OnItemAdded(item); });
    }
    // Items of the scripted context sit in equipment slot item - 500.
    static uint32_t ItemFor(uint32_t equipSlot) { return 500 + equipSlot; }

    // The Error lines since the last call.
    std::string Errors() { return CrTestJoin(&m_world.errors); }
    // Passes of 20 ms for ms, so that the toolkit's smoothed frame time follows the clock.
    void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 20) Pass(20);
    }

    CrDollWorld m_world;
    CrDollCalls m_calls = {};
    uint32_t m_model = 0, m_screen = 0, m_doll = 0;
};

TEST_F(CrDollTest, StoredFilesGoOnAtOnceAndEachSlotShowsOnItsSteps) {
    // Which equipment slots the model wears by step and the head box: weapons on step 4 only, the head on
    // step 4 with the head shown only, the body on every step.
    struct Case {
        unsigned step;
        uint32_t flags;
        const char* worn;
    } cases[] = {
        {3, 0, "90 0 4, 90 502 2, 90 0 3, 90 0 6, 90 0 5, 90 0 0, 90 0 1"},
        {4, 0, "90 0 4, 90 502 2, 90 0 3, 90 0 6, 90 0 5, 90 500 0, 90 0 1"},
        {4, CR_FLAG_SHOW_HELM, "90 504 4, 90 502 2, 90 0 3, 90 0 6, 90 0 5, 90 500 0, 90 0 1"},
        {5, CR_FLAG_SHOW_HELM, "90 0 4, 90 502 2, 90 0 3, 90 0 6, 90 0 5, 90 0 0, 90 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        m_world = {};
        for (uint32_t slot : {CR_TEST_HEAD, CR_TEST_TORSO, CR_TEST_MAIN_HAND}) {
            m_equipped[slot] = ItemFor(slot);
            m_world.itemFiles[ItemFor(slot)] = {9000 + slot};
            m_world.archive.insert(9000 + slot);
        }
        Open(c.step, c.flags);
        EXPECT_EQ(Model(), c.worn);
        EXPECT_EQ(Queued(), "");
        EXPECT_EQ(Icon(CR_TEST_HEAD) | Icon(CR_TEST_TORSO), 0u) << "no icon for files already stored";
        Do([&] { FrameDestroy(m_doll); });
        for (uint32_t& item : m_equipped) item = 0;
    }
}

TEST_F(CrDollTest, MissingFilesWaitWithTheStripIconAndAreAskedForOnce) {
    m_world.itemFiles[ItemFor(CR_TEST_LEGS)] = {9100, 9101};
    m_world.itemFiles[ItemFor(CR_TEST_TORSO)] = {9101};
    Open(4);
    Model();
    Arrive(CR_TEST_LEGS, ItemFor(CR_TEST_LEGS));
    EXPECT_EQ(Model(), "90 0 3");
    EXPECT_EQ(Queued(), "9100 9101");
    EXPECT_NE(Icon(CR_TEST_LEGS), 0u);
    // The torso item shares a file already asked for: not queued again.
    Arrive(CR_TEST_TORSO, ItemFor(CR_TEST_TORSO));
    EXPECT_EQ(Queued(), "");
    EXPECT_NE(Icon(CR_TEST_TORSO), 0u);
    Pass(16);
    Pass(16);
    EXPECT_EQ(Model(), "90 0 2") << "the waiting slots stay empty";
    // One file arrives: the torso goes on, the legs still wait.
    m_world.archive.insert(9101);
    Pass(16);
    EXPECT_EQ(Model(), "90 502 2");
    EXPECT_NE(Icon(CR_TEST_LEGS), 0u);
    m_world.archive.insert(9100);
    Pass(16);
    EXPECT_EQ(Model(), "90 503 3");
    Run(600);
    EXPECT_EQ(Icon(CR_TEST_LEGS) | Icon(CR_TEST_TORSO), 0u) << "the icons faded out";
    // A second doll of the process asks for nothing again.
    Do([&] { FrameDestroy(m_doll); });
    Open(4);
    EXPECT_EQ(Model(), "90 0 4, 90 502 2, 90 503 3, 90 0 6, 90 0 5, 90 0 0, 90 0 1");
    EXPECT_EQ(Queued(), "");
    EXPECT_EQ(CrDollRequestedFileCount(), 2u);
    EXPECT_EQ(Errors(), "");
}

TEST_F(CrDollTest, AnItemLeavingWhileItsFilesComeDropsItsIcon) {
    m_world.itemFiles[ItemFor(CR_TEST_TORSO)] = {9200};
    Open(4);
    Arrive(CR_TEST_TORSO, ItemFor(CR_TEST_TORSO));
    ASSERT_NE(Icon(CR_TEST_TORSO), 0u);
    m_equipped[CR_TEST_TORSO] = 0;
    Do([&] { m_context->OnItemRemoved(ItemFor(CR_TEST_TORSO)); });
    Run(600);
    EXPECT_EQ(Icon(CR_TEST_TORSO), 0u);
    Model();
    m_world.archive.insert(9200);
    Pass(16);
    EXPECT_EQ(Model(), "") << "nothing goes on for the item that left";
}

TEST_F(CrDollTest, ANewProfessionEmptiesEveryModelSlotBeforeItsItems) {
    m_world.itemFiles[ItemFor(CR_TEST_TORSO)] = {9300};
    m_world.archive.insert(9300);
    m_equipped[CR_TEST_TORSO] = ItemFor(CR_TEST_TORSO);
    Open(3);
    Model();
    // The first change after creation finds nothing remembered and dresses the model anew; a face change
    // after it sends only the look.
    Do([&] { m_context->SetProperty(CR_PROPERTY_FACE, 1); });
    Model();
    Do([&] { m_context->SetProperty(CR_PROPERTY_FACE, 2); });
    const std::string look = Model(true);
    EXPECT_EQ(look.compare(0, 3, "89 "), 0);
    EXPECT_EQ(look.find(','), std::string::npos) << look;
    Do([&] { m_context->OnProfessionChanged(2); });
    EXPECT_EQ(Model(),
              "90 0 0, 90 0 1, 90 0 2, 90 0 3, 90 0 4, 90 0 5, 90 0 6, 90 0 7, 90 0 8, "
              "90 0 4, 90 502 2, 90 0 3, 90 0 6, 90 0 5, 90 0 0, 90 0 1");
}

TEST_F(CrDollTest, NothingGoesOnWhileTheScreenWaitsForPlay) {
    m_world.itemFiles[ItemFor(CR_TEST_TORSO)] = {9400};
    m_world.archive.insert(9400);
    Open(5);
    Model();
    m_world.waitingForPlay = 1;
    Arrive(CR_TEST_TORSO, ItemFor(CR_TEST_TORSO));
    Pass(16);
    Pass(16);
    EXPECT_EQ(Model(), "90 0 2");
    EXPECT_EQ(Queued(), "") << "not even asked for";
    m_world.waitingForPlay = 0;
    Pass(16);
    EXPECT_EQ(Model(), "90 502 2");
}

TEST_F(CrDollTest, AnUnknownItemIsLoggedAndItsSlotCleared) {
    m_equipped[CR_TEST_TORSO] = ItemFor(CR_TEST_TORSO); // not among the known items
    Open(4);
    EXPECT_EQ(Model(), "90 0 4, 90 0 2, 90 0 3, 90 0 6, 90 0 5, 90 0 0, 90 0 1");
    EXPECT_EQ(Errors(), "Invalid item id 502 set on slot 2");
    EXPECT_EQ(Icon(CR_TEST_TORSO), 0u);
}

TEST_F(CrDollTest, ShownAndHiddenReachTheModel) {
    Open(3);
    Model();
    Do([&] { FrameShow(m_doll, 0); });
    Do([&] { FrameShow(m_doll, 1); });
    EXPECT_EQ(Model(), "91 0, 91 1");
}

// The colour pane's head pick beside the doll: the "ShowHead" tick reaches the doll, which dresses the head.
TEST_F(CrDollTest, APickInTheHeadRowPutsTheHeadItemOn) {
    GmCtlItemImageCalls itemCalls = GmCtlItemImageQuietCalls();
    GmCtlItemImageSetCallsForTest(&itemCalls);
    CharCreateCalls screen = {};
    screen.iconInit = screen.iconShutdown = screen.flushCache = [] {};
    screen.playSound = [](uint32_t) {};
    screen.selectCharacter = [](const wchar*) {};
    screen.isSteamDeck = [] { return false; };
    screen.playerAgent = []() -> uint32_t { return 0; };
    CharCreateSetCallsForTest(&screen);
    m_world.itemFiles[ItemFor(CR_TEST_HEAD)] = {9500};
    m_world.archive.insert(9500);
    m_equipped[CR_TEST_HEAD] = ItemFor(CR_TEST_HEAD);
    Open(4);
    EXPECT_EQ(Model().compare(0, 6, "90 0 4"), 0);
    Do([&] {
        const uint32_t pane =
            FrameCreate(m_screen, 0, CR_PANE_ITEM_COLOR, CrItemColorProc, (uintptr_t)m_context.get(), nullptr);
        const uint32_t picker = FrameGetChild(FrameGetChild(pane, 0), CR_ITEM_COLOR_CHILD_COLORS);
        FrameNotify(picker, GM_CTL_COLOR_PICK_NOTIFY_PICKED, 3, 0);
    });
    EXPECT_TRUE(m_context->TestFlags(CR_FLAG_SHOW_HELM));
    EXPECT_EQ(Sent(), "132 4 " + std::to_string(CR_DYE_COLOR_IDS[3]));
    EXPECT_EQ(Model(), "") << "the head waits for the dyed item";
    // The server's answer: the dyed preview item.
    Arrive(CR_TEST_HEAD, ItemFor(CR_TEST_HEAD));
    EXPECT_EQ(Model(), "90 504 4");
    CharCreateSetCallsForTest(nullptr);
    GmCtlItemImageSetCallsForTest(nullptr);
}

// The strip alone: icons in arrival order after the caption, slots without an icon ignored, and removing the
// middle of three sliding the third into its place over one second.
TEST_F(CrDollTest, TheStripSlidesTheIconsAfterARemoval) {
    uint32_t strip = 0;
    Do([&] {
        strip = FrameCreate(m_screen, 0, 0, CrDownloadProc, 0, nullptr);
        FrameSetRect(strip, {0, 0}, {300, 32});
    });
    Pass(16);
    auto x = [&](uint32_t equipSlot) {
        MathVec2 position = {-1, -1};
        Do([&] {
            if (const uint32_t icon = FrameGetChild(strip, equipSlot + 1))
                FrameGetGeometry(icon, &position, nullptr, nullptr, nullptr);
        });
        return position.x;
    };
    auto send = [&](unsigned msgId, uint32_t equipSlot) { Do([&] { FrameSendMsg(strip, msgId, equipSlot, nullptr); }); };
    for (uint32_t equipSlot : {0u, 1u, 2u, 3u, 3u, 5u}) send(CR_DOWNLOAD_MSG_ADD, equipSlot);
    // Long enough for the toolkit's smoothed frame time to settle on the passes' 20 ms.
    Run(2000);
    EXPECT_EQ(x(0), -1.0f);
    EXPECT_EQ(x(1), -1.0f);
    const float first = x(2);
    EXPECT_GE(first, CR_DOWNLOAD_TEXT_GAP);
    EXPECT_NEAR(x(3), first + CR_DOWNLOAD_ICON_STEP, 0.01f);
    EXPECT_NEAR(x(5), first + 2 * CR_DOWNLOAD_ICON_STEP, 0.01f) << "a new icon starts at its place";
    send(CR_DOWNLOAD_MSG_REMOVE, 3);
    Run(500);
    EXPECT_NEAR(x(5), first + 1.5f * CR_DOWNLOAD_ICON_STEP, 1.0f);
    EXPECT_EQ(x(2), first);
    Run(600);
    EXPECT_NEAR(x(5), first + CR_DOWNLOAD_ICON_STEP, 0.01f);
    EXPECT_EQ(x(3), -1.0f) << "the removed icon faded out and went";
    // The caption shows while icons wait and fades when the last goes.
    uint32_t text = 0;
    Do([&] { text = FrameGetChild(strip, CR_DOWNLOAD_CHILD_TEXT); });
    Do([&] { EXPECT_EQ(FrameGetOpacity(text), 1.0f); });
    send(CR_DOWNLOAD_MSG_REMOVE, 2);
    send(CR_DOWNLOAD_MSG_REMOVE, 5);
    Run(600);
    Do([&] { EXPECT_EQ(FrameGetOpacity(text), 0.0f); });
}

} // namespace
