// GmMercenaryRosterTest.cpp: the mercenary roster over a scripted hero pool: a free slot offers the player
// unless a slot already holds the player's name, storing sends the chatter + 1 and dismissing 0 for the
// slot's hero (31 then 86 in an outpost, as their bytes), the chatter wraps both ways, and the name-confirm
// dialog takes the name typed in any case and with extra blanks.
#include "Vq/Ui/Game/GmMercenaryRoster.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/Tests/GmCharSendCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct MercWorld {
    GmMercSlot slots[GM_MERC_SLOTS] = {};
    const wchar* player = u"Mira Stone";
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    uint32_t displayFlags = 0x10;
    uint32_t dollSlots[9] = {}; // the preview doll's last item of each equipment slot (+1; 0 never)
    uint32_t dollLook = 0;
    uint32_t equippedBase = 200;        // the player's item in equipment slot s is equippedBase + s
    std::vector<std::string> dollItems; // the dolls' item and look messages: "look", "item id dyeByte dye"
};
MercWorld* s_merc;

// On top of the preview doll: notes its slots and look.
int32_t MercDollRecorder(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (s_merc && msg && hdr->msgId == DOLL_MSG_SLOT) {
        const GmDollSlot& slot = *(const GmDollSlot*)msg;
        if (slot.slot < 9) s_merc->dollSlots[slot.slot] = slot.item + 1;
    }
    if (s_merc && msg && hdr->msgId == DOLL_MSG_APPEARANCE) {
        s_merc->dollLook = *(const uint32_t*)msg;
        s_merc->dollItems.push_back("look");
    }
    if (s_merc && msg && hdr->msgId == DOLL_MSG_ITEM) {
        const GmDollItem& item = *(const GmDollItem*)msg;
        s_merc->dollItems.push_back("item " + std::to_string(item.compositeId) + " " +
                                    std::to_string(item.extra) + " " + std::to_string(item.dye));
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void MercName(GmMercSlot* slot, const char16_t* name) {
    std::memset(slot->name, 0, sizeof slot->name);
    for (unsigned i = 0; name[i] && i + 1 < GM_MERC_NAME_CHARS; ++i) slot->name[i] = name[i];
}

class GmMercenaryRosterTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_merc = &m_world;
        m_calls = GmMercDefaultCalls();
        m_calls.slot = [](uint32_t hero, GmMercSlot* out) {
            if (hero < GM_MERC_FIRST_HERO || hero >= GM_MERC_FIRST_HERO + GM_MERC_SLOTS) return false;
            *out = s_merc->slots[hero - GM_MERC_FIRST_HERO];
            return true;
        };
        m_calls.playerName = [] { return s_merc->player; };
        m_calls.store = [](uint32_t hero, uint32_t value) { s_merc->stored.push_back({hero, value}); };
        m_calls.playerAppearance = []() -> uint32_t { return 0x7777; };
        m_calls.equipped = [](uint32_t slot) { return s_merc->equippedBase + slot; };
        m_calls.displayFlags = [] { return s_merc->displayFlags; };
        GmMercSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        InContext([this] {
            if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
        });
        GmMercSetCallsForTest(nullptr);
        s_merc = nullptr;
        FrameTest::TearDown();
    }
    void Open() {
        InContext([this] {
            m_window = FrameCreate(0, 0, 0, GmMercenaryRosterProc, 0, nullptr);
            FrameSetRect(m_window, {0, 0}, {800, 500});
        });
        RunPass(16);
    }
    GmMercState State() {
        GmMercState state = {};
        InContext([&] { FrameSendMsg(m_window, GM_MERC_MSG_GET_STATE, 0, &state); });
        return state;
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_window, code); });
        return child;
    }
    bool Enabled(uint32_t code) {
        bool enabled = false;
        InContext([&] { enabled = FrameIsEnabled(FrameGetChild(m_window, code)) != 0; });
        return enabled;
    }
    void Select(uint32_t slot) {
        InContext([&] {
            FrameNotify(FrameGetChild(m_window, GM_MERC_CHILD_LIST), GM_MERC_LIST_NOTIFY_CHOSEN, slot, 0);
        });
    }
    void Click(uint32_t frameId) {
        InContext([&] { CtlBtnClick(frameId); });
    }
    void Spin(unsigned notifyId) {
        InContext([&] { FrameNotify(FrameGetChild(m_window, GM_MERC_CHILD_SPINNER), notifyId, 0, 0); });
    }

    MercWorld m_world;
    GmMercCalls m_calls;
    uint32_t m_window = 0;
};

} // namespace

TEST_F(GmMercenaryRosterTest, AFreeSlotStoresThePlayerWithTheChosenChatter) {
    m_world.slots[1].appearance = 0x1234;
    MercName(&m_world.slots[1], u"Old Guard");
    Open();
    GmMercState s = State();
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(s.infoText, 93734u);
    EXPECT_TRUE(Enabled(GM_MERC_CHILD_RANDOM));
    EXPECT_FALSE(Enabled(GM_MERC_CHILD_APPLY));
    Spin(UI_CTL_SPINNER_NOTIFY_UP);
    Spin(UI_CTL_SPINNER_NOTIFY_UP);
    Click(Child(GM_MERC_CHILD_RANDOM));
    EXPECT_EQ(m_world.stored, (std::vector<std::pair<uint32_t, uint32_t>>{{28, 3}}));
    // A used slot offers only the dismissal.
    Select(1);
    s = State();
    EXPECT_EQ(s.selected, 1);
    EXPECT_EQ(s.infoText, 8u);
    EXPECT_TRUE(Enabled(GM_MERC_CHILD_APPLY));
    EXPECT_FALSE(Enabled(GM_MERC_CHILD_RANDOM));
}

// A used slot's name shows as typed in "InfoText", whatever markup it holds (text 8 here shows its parameter
// as it stands).
TEST_F(GmMercenaryRosterTest, AMercenarysNameShowsAsTyped) {
    CTextTestPack pack{16, 0};
    std::vector<PackString> file(16);
    file[8].text = u"%str1%";
    pack.AddFile(LANGUAGE_ENGLISH, file);
    InContext([&] { pack.Register(); });
    m_world.slots[2].appearance = 0x1234;
    MercName(&m_world.slots[2], u"Ria <b>Vale</b>");
    Open();
    Select(2);
    TArray<wchar> decoded;
    InContext([&] { CtlTextMlGetDecodedText(Child(GM_MERC_CHILD_INFO), &decoded); });
    const std::u16string text(decoded.Ptr(), decoded.Count());
    EXPECT_NE(text.find(u"Ria <b>Vale</b>"), std::u16string::npos) << std::string(text.begin(), text.end());
    InContext([&] { FrameDestroy(m_window); });
    m_window = 0;
}

TEST_F(GmMercenaryRosterTest, AStoredPlayerCannotBeStoredAgain) {
    m_world.slots[5].appearance = 0x4321;
    MercName(&m_world.slots[5], u"Mira Stone");
    Open();
    for (uint32_t slot : {0u, 3u, 7u}) {
        Select(slot);
        EXPECT_EQ(State().infoText, 93733u) << slot;
        EXPECT_FALSE(Enabled(GM_MERC_CHILD_RANDOM)) << slot;
    }
    Click(Child(GM_MERC_CHILD_RANDOM)); // disabled
    EXPECT_TRUE(m_world.stored.empty());
}

TEST_F(GmMercenaryRosterTest, TheChatterWrapsBothWays) {
    Open();
    EXPECT_EQ(State().chatter, 0u);
    Spin(UI_CTL_SPINNER_NOTIFY_DOWN);
    EXPECT_EQ(State().chatter, 13u);
    Spin(UI_CTL_SPINNER_NOTIFY_UP);
    EXPECT_EQ(State().chatter, 0u);
    EXPECT_EQ(GmMercChatterText(0), 93735u);
    EXPECT_EQ(GmMercChatterText(9), 93735u + 16 * 9);
    EXPECT_EQ(GmMercChatterText(10), 93927u);
    EXPECT_EQ(GmMercChatterText(13), 93911u);
}

TEST_F(GmMercenaryRosterTest, TheDismissalWaitsForTheNameTypedInAnyCaseAndSpacing) {
    m_world.slots[2].appearance = 0x1111;
    MercName(&m_world.slots[2], u"Kela Dune");
    Open();
    Select(2);
    Click(Child(GM_MERC_CHILD_APPLY));
    const uint32_t dialog = Child(GM_MERC_CHILD_CONFIRM);
    ASSERT_NE(dialog, 0u);
    struct TypedCase {
        const char16_t* typed;
        bool ok;
    };
    const TypedCase cases[] = {
        {u"kela", false},       {u"kela dune", true}, {u"  KELA    dune ", true},
        {u"Kela Dunes", false}, {u"Kela Dune", true},
    };
    for (const TypedCase& c : cases) {
        bool enabled = false;
        InContext([&] {
            const uint32_t edit = FrameGetChild(dialog, 1);
            CtlEditSetText(edit, (const wchar*)c.typed);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
            enabled = FrameIsEnabled(FrameGetChild(dialog, 2)) != 0;
        });
        EXPECT_EQ(enabled, c.ok) << std::string(c.typed,
                                                c.typed + std::char_traits<char16_t>::length(c.typed));
    }
    EXPECT_TRUE(m_world.stored.empty());
    uint32_t ok = 0;
    InContext([&] { ok = FrameGetChild(dialog, 2); });
    Click(ok);
    EXPECT_EQ(m_world.stored, (std::vector<std::pair<uint32_t, uint32_t>>{{30, 0}}));
    EXPECT_EQ(Child(GM_MERC_CHILD_CONFIRM), 0u);
}

// The name-confirm dialog's measure and layout: the prompt at the top, the edit under it, the two buttons
// side by side under the edit, each at least 120 wide, all inside the size it measured.
TEST_F(GmMercenaryRosterTest, TheNameConfirmDialogStacksPromptEditAndButtons) {
    m_world.slots[1].appearance = 0x1111;
    MercName(&m_world.slots[1], u"Kela Dune");
    Open();
    Select(1);
    Click(Child(GM_MERC_CHILD_APPLY));
    const uint32_t dialog = Child(GM_MERC_CHILD_CONFIRM);
    ASSERT_NE(dialog, 0u);
    MathVec2 need = {0, 0};
    InContext([&] {
        FrameMeasure(&need, dialog, {0, 0});
        FrameSetRect(dialog, {0, 0}, need);
    });
    RunPass(16);
    struct Place {
        MathVec2 at, size;
    } places[4];
    InContext([&] {
        for (uint32_t code = 0; code < 4; ++code)
            FrameGetGeometry(FrameGetChild(dialog, code), &places[code].at, &places[code].size, nullptr,
                             nullptr);
    });
    const Place &prompt = places[0], &edit = places[1], &ok = places[2], &cancel = places[3];
    EXPECT_GT(need.x, 0.0f);
    EXPECT_GT(need.y, prompt.size.y + edit.size.y + ok.size.y) << "a line above and below the edit";
    EXPECT_GE(edit.size.x, prompt.size.x - 0.5f) << "both across the width";
    EXPECT_GT(prompt.at.y, edit.at.y + edit.size.y - 0.5f);
    EXPECT_GT(edit.at.y, ok.at.y + ok.size.y - 0.5f);
    EXPECT_EQ(ok.at.y, cancel.at.y);
    EXPECT_GE(ok.size.x, 120.0f);
    EXPECT_GE(cancel.size.x, 120.0f);
    EXPECT_LE(ok.at.x + ok.size.x, cancel.at.x + 0.5f) << "side by side";
    EXPECT_GE(ok.at.x, 0.0f);
    InContext([&] {
        MathVec2 client = {0, 0};
        FrameGetGeometry(FrameGetChild(dialog, 3), nullptr, nullptr, &client, nullptr);
        EXPECT_LE(cancel.at.x + cancel.size.x, client.x + 0.5f) << "inside, even beside a short prompt";
    });
}

TEST_F(GmMercenaryRosterTest, StoringAndDismissingGoOutAsTheirBytes) {
    GmCharSendCapture capture;
    ASSERT_NO_FATAL_FAILURE(capture.Open());
    const GmMercCalls real = GmMercDefaultCalls();
    m_calls.store = real.store;
    m_world.slots[3].appearance = 0x2222;
    MercName(&m_world.slots[3], u"Kela Dune");
    Open();
    Spin(UI_CTL_SPINNER_NOTIFY_UP);
    Click(Child(GM_MERC_CHILD_RANDOM));
    // In an outpost: 31 {hero 28}, then 86 {hero 28, chatter 1 + 1}.
    EXPECT_EQ(capture.Sent(), MsgTestHex("1F 00 1C 00 56 00 1C 00 02 00 00 00"));
    Select(3);
    Click(Child(GM_MERC_CHILD_APPLY));
    const uint32_t dialog = Child(GM_MERC_CHILD_CONFIRM);
    ASSERT_NE(dialog, 0u);
    uint32_t ok = 0;
    InContext([&] {
        const uint32_t edit = FrameGetChild(dialog, 1);
        CtlEditSetText(edit, u"kela dune");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        ok = FrameGetChild(dialog, 2);
    });
    Click(ok);
    // 31 {hero 31}, then 86 {hero 31, 0}.
    EXPECT_EQ(capture.Sent(), MsgTestHex("1F 00 1F 00 56 00 1F 00 00 00 00 00"));
    capture.Close();
}

TEST_F(GmMercenaryRosterTest, ThePreviewShowsTheMercenaryOrThePlayerInItsEquipment) {
    m_world.slots[4].appearance = 0x4444;
    MercName(&m_world.slots[4], u"Kela Dune");
    m_world.slots[4].items[0] = 0x71234; // slot 2: composite 0x1234, dye byte 7
    m_world.slots[4].dyes[0] = 0xC0000000;
    m_world.slots[4].items[1] = 0x50000; // a dye byte without a composite: no item
    m_world.slots[4].items[4] = 0x201;   // slot 6: composite 0x201 without a dye byte
    Open();
    InContext([&] { FrameAddClass(FrameGetChild(m_window, GM_MERC_CHILD_PREVIEW), MercDollRecorder, 0); });
    Select(0);
    // The player: weapons (slots 0, 1) left out, slot 7 shown by flag 0x10, slot 8 hidden without 0x40.
    EXPECT_EQ(m_world.dollLook, 0x7777u);
    EXPECT_EQ(m_world.dollSlots[0], 1u);
    EXPECT_EQ(m_world.dollSlots[1], 1u);
    EXPECT_EQ(m_world.dollSlots[2], 203u);
    EXPECT_EQ(m_world.dollSlots[7], 208u);
    EXPECT_EQ(m_world.dollSlots[8], 1u);
    // A stored mercenary: its own look, every slot emptied, then its own items (the hero record's entries of
    // slots 2 to 6: composite id, dye byte above it, the dye word beside); an empty entry is left out.
    m_world.dollItems.clear();
    Select(4);
    EXPECT_EQ(m_world.dollLook, 0x4444u);
    for (uint32_t slot = 0; slot < 9; ++slot) EXPECT_EQ(m_world.dollSlots[slot], 1u) << slot;
    std::string items;
    for (const std::string& line : m_world.dollItems) items += line + "; ";
    EXPECT_EQ(items, "look; item 4660 7 3221225472; item 513 43 0; ");
}

// The slot list's icon of a stored mercenary wears its items too.
TEST_F(GmMercenaryRosterTest, AStoredMercenarysIconWearsItsItems) {
    Open();
    m_world.slots[2].appearance = 0x2222;
    m_world.slots[2].items[3] = 0x1234;
    m_world.slots[2].dyes[3] = 5;
    InContext([&] {
        const uint32_t list = FrameGetChild(m_window, GM_MERC_CHILD_LIST);
        FrameAddClass(GmMercRosterIcon(list, 2), MercDollRecorder, 0);
        FrameSendMsg(list, 102, 0, nullptr);
    });
    std::string items;
    for (const std::string& line : m_world.dollItems) items += line + "; ";
    EXPECT_EQ(items, "look; item 4660 43 5; ");
}

// The preview and the stored mercenaries' icons fade in over a second after a selection and a refresh; a free
// slot's icon stays at the fade's start.
TEST_F(GmMercenaryRosterTest, ThePreviewAndTheStoredIconsFadeIn) {
    m_world.slots[3].appearance = 0x3333;
    MercName(&m_world.slots[3], u"Kela Dune");
    Open();
    uint32_t preview = 0, list = 0;
    InContext([&] {
        preview = FrameGetChild(m_window, GM_MERC_CHILD_PREVIEW);
        list = FrameGetChild(m_window, GM_MERC_CHILD_LIST);
    });
    auto opacity = [&](uint32_t doll) {
        GmDollInfo info = {};
        InContext([&] { GmDollGetInfo(doll, &info); });
        return info.opacity;
    };
    auto icon = [&](uint32_t slot) {
        uint32_t frame = 0;
        InContext([&] { frame = GmMercRosterIcon(list, slot); });
        return frame;
    };
    Select(3);
    InContext([&] { FrameSendMsg(list, 102, 0, nullptr); });
    EXPECT_EQ(opacity(preview), 0.0f);
    EXPECT_EQ(opacity(icon(3)), 0.0f);
    RunPass(17);
    RunPass(17);
    EXPECT_GT(opacity(preview), 0.0f);
    EXPECT_LT(opacity(preview), 1.0f);
    EXPECT_GT(opacity(icon(3)), 0.0f);
    for (unsigned i = 0; i < 70; ++i) RunPass(17);
    EXPECT_EQ(opacity(preview), 1.0f);
    EXPECT_EQ(opacity(icon(3)), 1.0f);
    EXPECT_EQ(opacity(icon(0)), 0.0f) << "a free slot";
}

// The player's equipment changing while the roster is open reaches a free slot's preview.
TEST_F(GmMercenaryRosterTest, AnEquipmentChangeRefreshesThePreview) {
    Open();
    InContext([&] { FrameAddClass(FrameGetChild(m_window, GM_MERC_CHILD_PREVIEW), MercDollRecorder, 0); });
    Select(0);
    for (uint32_t id : {0x100000efu, 0x100000f2u}) {
        m_world.equippedBase += 100;
        InContext([&] { FrameBroadcastMsg(id, 0, nullptr); });
        EXPECT_EQ(m_world.dollSlots[2], m_world.equippedBase + 2 + 1) << id;
    }
}

// The slot icons stand in one row inside the list's scrolling view; a click on an icon selects its slot.
TEST_F(GmMercenaryRosterTest, TheSlotIconsScrollInTheirRowAndAClickSelects) {
    GrDeviceSetCurrent(m_device); // the scroll bar's art is made on the current device
    Open();
    uint32_t list = 0, view = 0;
    InContext([&] {
        list = FrameGetChild(m_window, GM_MERC_CHILD_LIST);
        view = FrameGetChild(list, GM_MERC_LIST_CHILD_ICONS);
        FrameSetRect(list, {0, 0}, {300, 110});
    });
    ASSERT_NE(view, 0u);
    RunPass(16);
    for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot) {
        uint32_t icon = 0;
        InContext([&] { icon = GmMercRosterIcon(list, slot); });
        EXPECT_NE(icon, 0u) << slot;
    }
    InContext([&] { FrameNotify(GmMercRosterIcon(list, 5), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_EQ(State().selected, 5);
    // The chosen slot's icon alone carries the selection mark.
    for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot) {
        uint32_t marked = 2;
        InContext([&] { FrameSendMsg(GmMercRosterIcon(list, slot), GM_MERC_ICON_MSG_GET_MARK, 0, &marked); });
        EXPECT_EQ(marked, slot == 5 ? 1u : 0u) << slot;
        // Its doll is tinted 0xfff0d050 (A, R, G, B), the others 0xff100060.
        GmDollInfo info = {};
        InContext([&] { GmDollGetInfo(GmMercRosterIcon(list, slot), &info); });
        const std::vector<float> tint(info.backgroundColour, info.backgroundColour + 4);
        EXPECT_EQ(tint, slot == 5 ? std::vector<float>({0xf0, 0xd0, 0x50, 0xff})
                                  : std::vector<float>({0x10, 0, 0x60, 0xff}))
            << slot;
    }
    CtlViewScrollData scroll = {};
    InContext([&] { CtlViewGetScrollH(view, &scroll); });
    EXPECT_GT(scroll.max, 0) << "eight icons are wider than the list";
}
