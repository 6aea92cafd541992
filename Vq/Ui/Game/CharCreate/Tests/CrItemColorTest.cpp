// CrItemColorTest.cpp: the equipment colour pane over a scripted creation context: its rows, labels and
// emphasis, a pick dyeing its slot (the head row's pick showing the head), the "ShowHead" box, the head row
// without colours for the head items of professions 6 and 9, and slots 5 and 6 keeping their colour.
#include "Vq/Ui/Game/CharCreate/Tests/CrTestSupport.h"

#include "Vq/Ui/Game/CharCreate/CrItemColor.h"

#include "Engine/Controls/CtlBtn.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* s_sounds;

// Preview items: 600 + p belongs to profession p; any other to none.
unsigned CrColorTestProfession(uint32_t item) {
    return item >= 600 && item < 611 ? item - 600 : 11;
}

class CrItemColorTest : public CrTest {
public:
    void SetUp() override {
        CrTest::SetUp();
        s_sounds = &m_sounds;
        m_itemCalls = GmCtlItemImageQuietCalls();
        GmCtlItemImageSetCallsForTest(&m_itemCalls);
        CrItemColorSetProfessionForTest(CrColorTestProfession);
        CharCreateCalls calls = {};
        calls.iconInit = [] {};
        calls.iconShutdown = [] {};
        calls.flushCache = [] {};
        calls.playSound = [](uint32_t file) { s_sounds->push_back(std::to_string(file)); };
        calls.selectCharacter = [](const wchar*) {};
        calls.isSteamDeck = [] { return false; };
        calls.playerAgent = []() -> uint32_t { return 0; };
        CharCreateSetCallsForTest(&calls);
    }
    void TearDown() override {
        InContext([this] {
            if (m_pane) FrameDestroy(m_pane);
        });
        CharCreateSetCallsForTest(nullptr);
        CrItemColorSetProfessionForTest(nullptr);
        GmCtlItemImageSetCallsForTest(nullptr);
        s_sounds = nullptr;
        CrTest::TearDown();
    }
    void Open(unsigned state = 4) {
        CrContext& context = Make(false);
        InContext([&] {
            context.SetState(state);
            m_pane = FrameCreate(0, 0, 0, CrItemColorProc, (uintptr_t)&context, nullptr);
            // Away from the mouse, which would otherwise light the row under it.
            FrameSetRect(m_pane, {600, 200}, {300, 500});
        });
        RunPass(16);
        ErrorLines();
        m_sounds.clear();
    }
    std::vector<float> Opacities() {
        std::vector<float> out;
        InContext([&] {
            for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot)
                out.push_back(FrameGetOpacity(FrameGetChild(m_pane, slot)));
        });
        return out;
    }
    uint32_t RowChild(unsigned slot, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(FrameGetChild(m_pane, slot), code); });
        return child;
    }
    // The player picks swatch index in a row's picker.
    void Pick(unsigned slot, unsigned index) {
        const uint32_t picker = RowChild(slot, CR_ITEM_COLOR_CHILD_COLORS);
        ASSERT_NE(picker, 0u);
        InContext([&] { FrameNotify(picker, GM_CTL_COLOR_PICK_NOTIFY_PICKED, index, 0); });
    }
    int32_t Swatch(unsigned slot) {
        int32_t selected = -2;
        InContext([&] {
            FrameSendMsg(FrameGetChild(FrameGetChild(m_pane, slot), CR_ITEM_COLOR_CHILD_COLORS),
                         GM_CTL_COLOR_PICK_MSG_GET_SELECTED, 0, &selected);
        });
        return selected;
    }
    bool ColorsShown(unsigned slot) {
        bool shown = false;
        InContext([&] { shown = FrameIsShown(FrameGetChild(FrameGetChild(m_pane, slot), CR_ITEM_COLOR_CHILD_COLORS)); });
        return shown;
    }
    static int32_t DyeIndex(uint32_t colour) {
        for (unsigned i = 0; i < CR_DYE_COLORS; ++i)
            if (CR_DYE_COLOR_IDS[i] == colour) return (int32_t)i;
        return -1;
    }
    // Gives colour slot a preview item, as the inventory and the context report it.
    void GiveItem(unsigned slot, uint32_t item) {
        m_equipped[CR_SLOT_EQUIP[slot]] = item;
        InContext([&] { FrameBroadcastMsg(CR_MSG_SLOT_ITEM_CHANGED, slot, nullptr); });
    }

    GmCtlItemImageCalls m_itemCalls;
    std::vector<std::string> m_sounds;
    uint32_t m_pane = 0;
};

} // namespace

TEST_F(CrItemColorTest, RowsShowTheSlotsColoursWithTheirLabelsAndTheHeadRowEmphasised) {
    Open();
    for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot) {
        SCOPED_TRACE(slot);
        InContext([&] {
            EXPECT_NE(FrameGetChild(m_pane, slot), 0u);
            EXPECT_NE(FrameGetChild(m_pane, slot + CR_ITEM_COLOR_LABEL_CODE), 0u);
            EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(m_pane, slot)), slot == 0 ? 1.0f : 0.1f);
        });
        // The colour drawn with the context is the selected swatch.
        EXPECT_EQ(Swatch(slot), DyeIndex(m_context->GetSlotColour(slot)));
        EXPECT_NE(Swatch(slot), -1);
        EXPECT_EQ(RowChild(slot, CR_ITEM_COLOR_CHILD_SHOW_HEAD) != 0, slot == 0);
    }
    // Profession 6 starts with the torso row at full opacity.
    InContext([&] { m_context->OnProfessionChanged(6); });
    InContext([&] {
        for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot)
            EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(m_pane, slot)), slot == 1 ? 1.0f : 0.1f) << slot;
    });
}

TEST_F(CrItemColorTest, APickDyesItsSlotAndInTheHeadRowShowsTheHead) {
    Open();
    const uint32_t showHead = RowChild(0, CR_ITEM_COLOR_CHILD_SHOW_HEAD);
    ASSERT_NE(showHead, 0u);
    uint32_t before5 = 0, before6 = 0;
    InContext([&] {
        m_context->ClearFlags(CR_FLAG_SHOW_HELM);
        before5 = m_context->GetSlotColour(5);
        before6 = m_context->GetSlotColour(6);
    });
    // Torso first: no head shown; then the head row ticks its box and shows the head.
    Pick(1, 4);
    EXPECT_EQ(m_context->GetSlotColour(1), CR_DYE_COLOR_IDS[4]);
    EXPECT_EQ(m_context->TestFlags(CR_FLAG_SHOW_HELM), 0u);
    Pick(0, 6);
    EXPECT_EQ(m_context->GetSlotColour(0), CR_DYE_COLOR_IDS[6]);
    EXPECT_EQ(m_context->TestFlags(CR_FLAG_SHOW_HELM), CR_FLAG_SHOW_HELM);
    InContext([&] { EXPECT_EQ(CtlBtnIsChecked(showHead), 1u); });
    // Each pick on step 4 clicks; the head pick twice (its colour and the box).
    EXPECT_EQ(m_sounds, (std::vector<std::string>{"175330", "175330", "175330"}));
    // Every row's last swatch: the five slots take it, slots 5 and 6 keep the colour drawn at creation.
    for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot) Pick(slot, CR_DYE_COLORS - 1);
    for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot)
        EXPECT_EQ(m_context->GetSlotColour(slot), CR_DYE_COLOR_IDS[CR_DYE_COLORS - 1]) << slot;
    EXPECT_EQ(m_context->GetSlotColour(5), before5);
    EXPECT_EQ(m_context->GetSlotColour(6), before6);
    // The box cleared by the player hides the head again.
    m_sounds.clear();
    InContext([&] { CtlBtnClick(showHead); });
    EXPECT_EQ(m_context->TestFlags(CR_FLAG_SHOW_HELM), 0u);
    EXPECT_EQ(m_sounds, (std::vector<std::string>{"175330", "175330"}));
    EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(CrItemColorTest, OffAStepThePicksAreSilent) {
    Open(3);
    Pick(2, 1);
    EXPECT_EQ(m_context->GetSlotColour(2), CR_DYE_COLOR_IDS[1]);
    EXPECT_TRUE(m_sounds.empty());
}

TEST_F(CrItemColorTest, TheHeadItemsOfProfessionsSixAndNineTakeNoColours) {
    Open();
    struct HeadCase {
        uint32_t item;
        bool colours;
    };
    const HeadCase cases[] = {{601, true}, {606, false}, {603, true}, {609, false}, {0, true}};
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.item);
        GiveItem(0, c.item);
        EXPECT_EQ(ColorsShown(0), c.colours);
        // Other rows keep their colours whatever their item.
        GiveItem(1, c.item);
        EXPECT_TRUE(ColorsShown(1));
        // The slot's colour is selected again with the new item.
        EXPECT_EQ(Swatch(0), DyeIndex(m_context->GetSlotColour(0)));
    }
}

TEST_F(CrItemColorTest, TheRowHoldingTheMouseFadesInAndTheOthersOut) {
    Open();
    // The mouse reaches the legs row's picker; then leaves the pane, which keeps the emphasis.
    const FrameMsgMouseFocus toLegs = {RowChild(2, CR_ITEM_COLOR_CHILD_COLORS), 0};
    InContext([&] { FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&toLegs, nullptr); });
    for (unsigned step = 0; step < 20; ++step) RunPass(16); // 0.32 s, past the 0.25 s fade
    EXPECT_EQ(Opacities(), (std::vector<float>{0.1f, 0.1f, 1.0f, 0.1f, 0.1f}));
    const FrameMsgMouseFocus away = {m_listener, toLegs.focus};
    InContext([&] { FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&away, nullptr); });
    for (unsigned step = 0; step < 20; ++step) RunPass(16);
    EXPECT_EQ(Opacities(), (std::vector<float>{0.1f, 0.1f, 1.0f, 0.1f, 0.1f}));
}
