// GmDyeTest.cpp: the dye window over a scripted item world, with a recording stand-in for the doll control:
// the warning rules as a table of mixes (plain, premixed, one colour twice, the same colours again), a stack
// filling at most as many slots as it holds, Apply's request in slot order, the tint, the preview's dressing
// (a target without an equipment slot included), what the slots and the preview take when dropped on, the
// preview's border, and items that leave the inventory while the window is open.
#include "Vq/Ui/Game/GmDye.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmDyeLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr uint32_t DYE_CONTROLLED = 7, DYE_HERO = 8;
constexpr uint32_t DYE_TYPE_HELM = 20, DYE_TYPE_CHEST = 21, DYE_TYPE_TROPHY = 22; // equipment slots 4, 2 and none

struct DyeTestItem {
    uint32_t type, flags, dyeWord, content, quantity, agent;
};

// One message the doll control received: its id and its argument's words.
struct DyeDollRecord {
    uint32_t msgId;
    std::vector<uint32_t> words;
    bool operator==(const DyeDollRecord&) const = default;
};

struct DyeWorld {
    std::map<uint32_t, DyeTestItem> items;
    std::map<uint32_t, uint32_t> equipped; // slot -> item
    uint32_t displayFlags = 0;
    std::vector<std::vector<uint32_t>> applied; // {target, dyes...}
    std::vector<uint32_t> sounds;
    std::vector<DyeDollRecord> doll;
    bool refuse = false; // the item module sends nothing
};
DyeWorld* s_dyeWorld;

// Display colours: 3 red, 5 blue, 7 a grey, others white.
uint32_t DyeRgb(uint32_t color) {
    switch (color) {
    case 3: return 0xFF0000;
    case 5: return 0x0000FF;
    case 7: return 0x404040;
    default: return 0xFFFFFF;
    }
}

GmDyeCalls DyeTestCalls() {
    GmDyeCalls calls = {};
    calls.itemInfo = [](uint32_t item, uint32_t* type, uint32_t* flags, uint32_t* dyeWord) {
        const auto it = s_dyeWorld->items.find(item);
        if (it == s_dyeWorld->items.end()) return false;
        *type = it->second.type;
        *flags = it->second.flags;
        *dyeWord = it->second.dyeWord;
        return true;
    };
    calls.itemComponents = [](uint32_t item, uint32_t* content) {
        const auto it = s_dyeWorld->items.find(item);
        *content = it == s_dyeWorld->items.end() ? 0 : it->second.content;
        if (it == s_dyeWorld->items.end()) return 0u;
        return it->second.content ? it->second.content : 14u;
    };
    calls.itemQuantity = [](uint32_t item) {
        const auto it = s_dyeWorld->items.find(item);
        return it == s_dyeWorld->items.end() ? 0u : it->second.quantity;
    };
    calls.typeEquipSlot = [](uint32_t type) { return type == DYE_TYPE_HELM ? 4u : type == DYE_TYPE_CHEST ? 2u : 9u; };
    calls.itemInventoryAgent = [](uint32_t item) {
        const auto it = s_dyeWorld->items.find(item);
        return it == s_dyeWorld->items.end() ? 0u : it->second.agent;
    };
    calls.controlledAgent = [] { return DYE_CONTROLLED; };
    calls.controlledAppearance = [] { return 0x1234u; };
    calls.displayFlags = [] { return s_dyeWorld->displayFlags; };
    calls.equipped = [](uint32_t slot) { return s_dyeWorld->equipped.count(slot) ? s_dyeWorld->equipped[slot] : 0u; };
    calls.colorRgb = DyeRgb;
    calls.colorNameText = [](uint32_t color) { return 500 + color; };
    calls.applyDye = [](uint32_t target, unsigned count, const uint32_t* dyes) {
        if (s_dyeWorld->refuse) return false;
        std::vector<uint32_t> sent = {target};
        sent.insert(sent.end(), dyes, dyes + count);
        s_dyeWorld->applied.push_back(sent);
        return true;
    };
    calls.playSound = [](uint32_t fileId) { s_dyeWorld->sounds.push_back(fileId); };
    return calls;
}

int32_t DyeDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    if (hdr->msgId < FRAME_MSG_EX || !s_dyeWorld) return 0;
    DyeDollRecord record = {hdr->msgId, {}};
    unsigned words = 0;
    switch (hdr->msgId) {
    case DOLL_MSG_APPEARANCE: words = 1; break;
    case DOLL_MSG_SLOT:
    case DOLL_MSG_MOUSE: words = 3; break;
    case DOLL_MSG_VIEW:
    case DOLL_MSG_BACKGROUND: words = 2; break;
    default: break;
    }
    if (msg)
        for (unsigned i = 0; i < words; ++i) record.words.push_back(((const uint32_t*)msg)[i]);
    s_dyeWorld->doll.push_back(record);
    return 0;
}

using DyeDoll = std::vector<DyeDollRecord>;

class GmDyeTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_dyeWorld = &m_world;
        m_calls = DyeTestCalls();
        GmDyeSetCallsForTest(&m_calls);
        m_dollCalls = GmAgentDollDefaultCalls();
        m_dollCalls.dollProc = DyeDollProc;
        GmAgentDollSetCallsForTest(&m_dollCalls);
        // The slots' pictures: no icons, the world's quantities.
        m_imageCalls = GmCtlItemImageQuietCalls(
            [](uint32_t item) { return s_dyeWorld->items.count(item) ? s_dyeWorld->items[item].quantity : 0u; });
        GmCtlItemImageSetCallsForTest(&m_imageCalls);
        // Dyes (type 10): plain red, blue and grey, a second red, a stack of two blues, premixed red-blue and
        // red-red; things to dye: a helm, a dyed chest (blue and red), a trophy without a slot, a hero's helm,
        // an undyeable helm.
        m_world.items = {
            {31, {10, 0, 0, 3, 1, DYE_CONTROLLED}},      {32, {10, 0, 0, 5, 1, DYE_CONTROLLED}},
            {33, {10, 0, 0, 7, 1, DYE_CONTROLLED}},      {34, {10, 0, 0, 3, 1, DYE_CONTROLLED}},
            {35, {10, 0, 0, 5, 2, DYE_CONTROLLED}},      {36, {10, 0, 0, 0x53, 1, DYE_CONTROLLED}},
            {37, {10, 0, 0, 0x33, 1, DYE_CONTROLLED}},   {38, {10, 0, 0, 0, 1, DYE_CONTROLLED}},
            {60, {DYE_TYPE_HELM, 0, 0, 0, 1, DYE_CONTROLLED}}, {61, {DYE_TYPE_CHEST, 0x20000000, 0x35, 0, 1, DYE_CONTROLLED}},
            {62, {DYE_TYPE_TROPHY, 0, 0, 0, 1, DYE_CONTROLLED}}, {63, {DYE_TYPE_HELM, 0, 0, 0, 1, DYE_HERO}},
            {64, {DYE_TYPE_HELM, 0x200, 0, 0, 1, DYE_CONTROLLED}},
        };
        m_world.equipped = {{0, 80}, {1, 81}, {2, 82}, {4, 84}, {7, 87}, {8, 88}};
    }
    void TearDown() override {
        InContext([this] {
            if (m_dye && FrameIsValid(m_dye)) FrameDestroy(m_dye);
        });
        GmCtlItemImageSetCallsForTest(nullptr);
        GmAgentDollSetCallsForTest(nullptr);
        GmDyeSetCallsForTest(nullptr);
        s_dyeWorld = nullptr;
        FrameTest::TearDown();
    }

    void Open(uint32_t dye, uint32_t target) {
        InContext([&] {
            const GmDyeCreate create = {dye, target};
            m_dye = FrameCreate(0, 0, 30, GmDyeProc, (uintptr_t)&create, u"Dye");
        });
        RunPass(16);
    }
    uint32_t Child(uint32_t code) { return FrameIsValid(m_dye) ? FrameGetChild(m_dye, code) : 0; }
    uint32_t Slot(unsigned slot) { return Child(GM_DYE_CHILD_SLOT_FIRST + slot); }
    GmDyeState State() {
        GmDyeState state = {};
        InContext([&] { FrameSendMsg(m_dye, GM_DYE_MSG_GET_STATE, 0, &state); });
        return state;
    }
    std::vector<uint32_t> Dyes() {
        const GmDyeState state = State();
        return std::vector<uint32_t>(state.dyes, state.dyes + GM_DYE_SLOTS);
    }
    // A drag of kind with item over frame: the query's accept word, then (when accepted and drop) the drop.
    int32_t Drag(uint32_t frame, uint32_t kind, uint32_t item, bool drop) {
        int32_t accept = 0;
        InContext([&] {
            const GmDragSource source = {kind, item, 0};
            FrameMsgDrag drag = {0, 0, kind, &source, 0, &accept, 0, 0};
            FrameMsgSend(FrameArg(frame), FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag, nullptr);
            if (drop && accept) FrameMsgSend(FrameArg(frame), FRAME_MSG_DROP, (uintptr_t)&drag, nullptr);
        });
        return accept;
    }
    void DropDye(unsigned slot, uint32_t dye) { EXPECT_EQ(Drag(Slot(slot), 5, dye, true), 3) << dye; }
    void Taken(uint32_t item) {
        InContext([&] {
            const ItemUiBagItem taken = {1, item, 0, 0};
            FrameBroadcastMsg(ITEM_UI_ITEM_TAKEN, (uintptr_t)&taken, nullptr);
        });
    }
    bool ApplyEnabled() { return Child(GM_DYE_CHILD_APPLY) && FrameIsEnabled(Child(GM_DYE_CHILD_APPLY)); }
    // The doll messages since the last look, from the first slot message on.
    DyeDoll Dressing() {
        DyeDoll out = m_world.doll;
        m_world.doll.clear();
        return out;
    }

    DyeWorld m_world;
    GmDyeCalls m_calls;
    GmAgentDollCalls m_dollCalls;
    GmCtlItemImageCalls m_imageCalls;
    uint32_t m_dye = 0;
};

} // namespace

TEST_F(GmDyeTest, TheWarningRulesInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<uint32_t> dyes; // dropped into slots 1, 2, ... in order
        uint32_t target;
        uint32_t mix, warning;
    };
    static const Case cases[] = {
        {"one plain dye on an undyed item", {31}, 60, 0x3, 0},
        {"no target", {31}, 0, 0x3, GM_DYE_TEXT_NO_TARGET},
        {"no dye", {}, 60, 0, GM_DYE_TEXT_NO_COLOR},
        {"a dye without colours", {38}, 60, 0, GM_DYE_TEXT_NO_COLOR},
        {"two plain dyes of one colour", {31, 34}, 60, 0x33, GM_DYE_TEXT_ONE_COLOR},
        {"a premixed dye of one colour", {37}, 60, 0x33, GM_DYE_TEXT_ONE_COLOR},
        {"a premixed dye with a plain one", {36, 33}, 60, 0x357, GM_DYE_TEXT_MIXED_KINDS},
        {"premixed with plain of the same colours", {36, 31}, 60, 0x353, GM_DYE_TEXT_MIXED_KINDS},
        {"two colours on an undyed item", {31, 32}, 60, 0x35, 0},
        {"the dyed item's colours again, other order", {32, 31}, 61, 0x53, GM_DYE_TEXT_SAME_COLORS},
        {"the dyed item's colours again, same order", {31, 32}, 61, 0x35, GM_DYE_TEXT_SAME_COLORS},
        {"other colours on the dyed item", {31, 33}, 61, 0x37, 0},
        {"one of the dyed item's colours", {32}, 61, 0x5, 0},
        {"a premixed dye alone", {36}, 60, 0x35, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(0, c.target);
        for (unsigned i = 0; i < c.dyes.size(); ++i) DropDye(i, c.dyes[i]);
        const GmDyeState state = State();
        EXPECT_EQ(state.mix, c.mix);
        EXPECT_EQ(state.warningText, c.warning);
        EXPECT_EQ(ApplyEnabled(), c.warning == 0);
        InContext([&] { FrameDestroy(m_dye); });
    }
}

TEST_F(GmDyeTest, AStackFillsAtMostAsManySlotsAsItHolds) {
    Open(31, 60); // the record's dye goes to the first slot
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{31, 0, 0, 0}));
    MathVec2 size = {};
    FrameGetGeometry(m_dye, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 400.0f) << "the window opens at its own size";
    EXPECT_EQ(size.y, 600.0f);
    // The last dye of a stack taken into a second slot empties the first.
    DropDye(1, 31);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 31, 0, 0}));
    InContext([&] {
        uint32_t shown = 99;
        FrameSendMsg(Slot(0), GM_DYE_SLOT_MSG_GET_DYE, 0, &shown);
        EXPECT_EQ(shown, 0u) << "the slot itself was emptied";
    });
    // A stack of two fills two slots; a third gives way.
    DropDye(0, 35);
    DropDye(2, 35);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{35, 31, 35, 0}));
    DropDye(3, 35);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{35, 31, 0, 35}));
    // The same dye dropped on its own slot changes nothing.
    DropDye(0, 35);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{35, 31, 0, 35}));
    EXPECT_EQ(State().mix, 0x535u);
}

TEST_F(GmDyeTest, ApplySendsTheDyesInSlotOrderAndCloses) {
    Open(0, 60);
    DropDye(3, 33);
    DropDye(0, 31);
    DropDye(2, 32);
    ASSERT_TRUE(ApplyEnabled());
    m_world.refuse = true; // the item module sends nothing: the window stays
    InContext([&] { FrameNotify(Child(GM_DYE_CHILD_APPLY), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_TRUE(FrameIsValid(m_dye));
    EXPECT_TRUE(m_world.sounds.empty());
    m_world.refuse = false;
    InContext([&] { FrameNotify(Child(GM_DYE_CHILD_APPLY), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_EQ(m_world.applied, (std::vector<std::vector<uint32_t>>{{60, 31, 32, 33}}));
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{GM_DYE_SOUND_APPLY}));
    EXPECT_FALSE(FrameIsValid(m_dye));

    // Cancel closes without a request.
    Open(31, 60);
    InContext([&] { FrameNotify(Child(GM_DYE_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_FALSE(FrameIsValid(m_dye));
    EXPECT_EQ(m_world.applied.size(), 1u);
}

TEST(GmDyeTint, TheTintAveragesTheColours) {
    struct Case {
        uint32_t mix, tint;
    };
    static const Case cases[] = {
        {0, GM_DYE_TINT_NONE},
        {0x3, 0xFFFF0000},
        {0x35, 0xFF800080}, // 255 - floor(255 / 2) = 128 where one of the two is full
        // Grey, red, red: r 255 - floor((191 + 0 + 0) / 3) = 192; g and b 255 - floor((191 + 510) / 3) = 22.
        {0x337, 0xFFC01616},
        {0x3355, 0xFF800080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        EXPECT_EQ(GmDyeTint(c.mix, DyeRgb), c.tint);
    }
    // Signatures: the same colours in any order, counted modulo 4.
    EXPECT_EQ(GmDyeSignature(0x35), GmDyeSignature(0x53));
    EXPECT_NE(GmDyeSignature(0x35), GmDyeSignature(0x355));
    EXPECT_EQ(GmDyeSignature(0x3333), 0u);
    // The mix keeps the last four colours.
    const uint32_t contents[] = {0x53, 0x7, 0x35};
    EXPECT_EQ(GmDyeMix(contents, 3), 0x5753u); // 3, 5, 7, 5, 3 shifted in
}

TEST_F(GmDyeTest, ThePreviewDressesTheCharacterWithTheTargetInTheMix) {
    m_world.displayFlags = 0x20; // costume 1 shown, costume 2 not
    Open(0, 0);
    Dressing();
    Drag(Child(GM_DYE_CHILD_PREVIEW), 5, 60, true);
    const DyeDoll helm = Dressing();
    const DyeDoll expected = {
        {DOLL_MSG_SLOT, {80, 0, 0}}, {DOLL_MSG_SLOT, {81, 1, 0}},  {DOLL_MSG_SLOT, {82, 2, 0}},
        {DOLL_MSG_SLOT, {0, 3, 0}},  {DOLL_MSG_SLOT, {0, 5, 0}},   {DOLL_MSG_SLOT, {0, 6, 0}},
        {DOLL_MSG_SLOT, {87, 7, 0}}, {DOLL_MSG_SLOT, {60, 4, 0}},  {DOLL_MSG_MOUSE, {1, 1, 11}},
        {DOLL_MSG_VIEW, {11, 0}},    {DOLL_MSG_BACKGROUND, {0xFF808080, 0}},
    };
    ASSERT_GE(helm.size(), expected.size());
    EXPECT_EQ(DyeDoll(helm.end() - (long)expected.size(), helm.end()), expected);
    EXPECT_EQ(State().target, 60u);

    DropDye(0, 31);
    const DyeDoll red = Dressing();
    ASSERT_FALSE(red.empty());
    EXPECT_EQ(red.back(), (DyeDollRecord{DOLL_MSG_BACKGROUND, {0xFF0000FF, 0}})); // {r, g, b, a} bytes
    EXPECT_NE(std::find(red.begin(), red.end(), DyeDollRecord{DOLL_MSG_SLOT, {60, 4, 0x3}}), red.end());

    // A target without an equipment slot: every slot keeps its own item, no view turns to it.
    Drag(Child(GM_DYE_CHILD_PREVIEW), 5, 62, true);
    const DyeDoll trophy = Dressing();
    for (const DyeDollRecord& r : trophy) {
        EXPECT_NE(r.msgId, (uint32_t)DOLL_MSG_MOUSE);
        EXPECT_NE(r.msgId, (uint32_t)DOLL_MSG_VIEW);
        if (r.msgId == DOLL_MSG_SLOT) EXPECT_NE(r.words[0], 62u);
    }
    EXPECT_NE(std::find(trophy.begin(), trophy.end(), DyeDollRecord{DOLL_MSG_SLOT, {84, 4, 0}}), trophy.end());
    EXPECT_EQ(State().target, 62u);
    EXPECT_EQ(State().warningText, 0u);
}

TEST_F(GmDyeTest, WhatTheSlotsAndThePreviewTake) {
    Open(0, 0);
    struct Case {
        const char* name;
        bool preview;
        uint32_t kind, item;
        int32_t accept;
    };
    static const Case cases[] = {
        {"a dye dragged from the inventory", false, 5, 31, 3},
        {"a dye dragged from another slot", false, 2, 32, 3},
        {"a dye as a bag drag", false, 6, 31, 0},
        {"no dye", false, 5, 60, 0},
        {"an unknown item", false, 5, 99, 0},
        {"an item of the character", true, 5, 60, 3},
        {"an item without a slot", true, 5, 62, 3},
        {"a dye on the preview", true, 5, 31, 0},
        {"a hero's item", true, 5, 63, 0},
        {"an item that cannot be dyed", true, 5, 64, 0},
        {"an unknown item on the preview", true, 5, 99, 0},
        {"an item as a dye drag", true, 2, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Drag(c.preview ? Child(GM_DYE_CHILD_PREVIEW) : Slot(0), c.kind, c.item, false), c.accept);
        if (c.preview && c.kind == 5) EXPECT_EQ(GmDyeCanDyeItem(c.item), c.accept ? 1u : 0u);
    }
    EXPECT_EQ(GmDyeCanDyeItem(0), 0u);
}

TEST_F(GmDyeTest, ThePreviewWearsTheFrameBorderAndStillTakesDrops) {
    Open(0, 0);
    const uint32_t preview = Child(GM_DYE_CHILD_PREVIEW);
    ASSERT_NE(preview, 0u);
    MathRect insets = {};
    InContext([&] { FrameGetInsets(&insets, preview); });
    for (float inset : {insets.x0, insets.y0, insets.x1, insets.y1}) EXPECT_EQ(inset, UI_FRAME_BORDER_WIDTH);
    Drag(preview, 5, 60, true);
    EXPECT_EQ(State().target, 60u);
}

TEST_F(GmDyeTest, ItemsLeavingTheInventoryLeaveTheWindow) {
    Open(31, 60);
    DropDye(1, 32);
    ASSERT_TRUE(ApplyEnabled());
    Taken(31);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 32, 0, 0}));
    EXPECT_EQ(State().mix, 0x5u);
    Taken(77); // another item: nothing
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 32, 0, 0}));
    Taken(60);
    EXPECT_EQ(State().target, 0u);
    EXPECT_EQ(State().warningText, (uint32_t)GM_DYE_TEXT_NO_TARGET);
    EXPECT_FALSE(ApplyEnabled());
    // A record naming items that are gone, or no dye, opens an empty window.
    InContext([&] { FrameDestroy(m_dye); });
    Open(60, 99);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(State().target, 0u);
}

TEST_F(GmDyeTest, ADyeDraggedOutOfItsSlotLeavesIt) {
    Open(31, 60);
    auto press = [&](unsigned slot, uint32_t button) {
        InContext([&] {
            FrameMsgMouse mouse = {};
            mouse.button = button;
            FrameMsgSend(FrameArg(Slot(slot)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
    };
    press(0, 2); // another button
    press(1, 0); // an empty slot
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{31, 0, 0, 0}));
    press(0, 0);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(State().warningText, (uint32_t)GM_DYE_TEXT_NO_COLOR);
    // Dropped on another slot as the slots' own drag kind.
    EXPECT_EQ(Drag(Slot(2), 2, 31, true), 3);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 0, 31, 0}));
    InContext([&] { FrameDragCancel(); });
    RunPass(16);
    EXPECT_TRUE(FrameIsValid(m_dye));
}
