// UiChSelectorTest.cpp: the character selector on real frames and the recording back end, its carousel a
// recording stand-in: cards kept by slot, the default image without render targets, portraits into eight
// targets in turn (one per card per frame), the backdrop by region, and the strip under the cards.
#include "Vq/Ui/Char/UiChSelector.h"

#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/Tests/UiArtTest.h"
#include "Vq/Ui/UiCardSelect.h"

#include "Base/Rtl/Str.h"
#include "Vq/Const/ConstMission.h"

#include <map>
#include <string>
#include <vector>

namespace {

// What the carousel received, and what it answers.
struct UiChSelectorCarousel {
    // One record shape serves every message kind, with 0 or null in the field a message has no
    // value for. An ADD is therefore recorded with index 0 whatever slot its card has, and the
    // tests tell added cards apart by their order in msgs.
    struct Msg {
        unsigned id;
        uint32_t index;        // 90, 92, 93
        HGrMaterial material;  // 85, 93
    };
    // Static, because a frame procedure is a plain function with no object behind it. What one
    // test leaves here would reach the next, so SetUp resets msgs, wantsAll and selected; params
    // keeps the values of the last CREATE.
    static inline std::vector<Msg> msgs;
    static inline UiCardSelectParams params;
    static inline bool wantsAll = true;
    static inline int32_t selected = -1;
    static int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            // msg points to a word that holds the address of the parameters, hence the two
            // dereferences. They are copied by value so that a test can read them after creation
            // has ended. The break, unlike the returns below, lets the base procedure see the
            // message too.
            params = *(const UiCardSelectParams*)*(const uintptr_t*)msg;
            break;
        case CARD_SELECT_MSG_ADD:
            msgs.push_back({hdr->msgId, 0, ((const UiCardSelectAdd*)msg)->material});
            return 1;
        case CARD_SELECT_MSG_IS_SHOWN:
            // Here the message word is the card's index itself, not a pointer. The answer goes out
            // through result, and wantsAll gives the same one for every card.
            msgs.push_back({hdr->msgId, (uint32_t)msg, nullptr});
            *(uint32_t*)result = wantsAll ? 1 : 0;
            return 1;
        case CARD_SELECT_MSG_SET_MATERIAL: {
            const UiCardSelectMaterial* picture = (const UiCardSelectMaterial*)msg;
            msgs.push_back({hdr->msgId, picture->index, picture->material});
            return 1;
        }
        case CARD_SELECT_MSG_GET_SELECTED:
            *(int32_t*)result = selected;
            return 1;
        // The word is narrowed to 32 bits, so a SELECT that means no card is recorded as index
        // 0xFFFFFFFF.
        case CARD_SELECT_MSG_CLEAR:
        case CARD_SELECT_MSG_RESTART_INTRO:
        case CARD_SELECT_MSG_SELECT:
            msgs.push_back({hdr->msgId, (uint32_t)msg, nullptr});
            return 1;
        default:
            break;
        }
        return FrameCallBaseProc(hdr, msg, result);
    }
    // Returns the matching records in order of arrival and leaves msgs as it was. A test that
    // wants only what the next step sends has to clear msgs itself.
    static std::vector<Msg> Take(unsigned id) {
        std::vector<Msg> out;
        for (const Msg& m : msgs)
            if (m.id == id) out.push_back(m);
        return out;
    }
};

class UiChSelectorTest : public UiArtTest {
protected:
    UiChSelectorTest() : UiArtTest({}) {}
    void SetUp() override {
        UiArtTest::SetUp();
        GrDeviceSetCurrent(m_device);
        UiChSelectorCarousel::msgs.clear();
        UiChSelectorCarousel::wantsAll = true;
        UiChSelectorCarousel::selected = -1;
        UiChSelectorSetCarouselProcForTest(UiChSelectorCarousel::Proc);
    }
    void TearDown() override {
        if (m_selector) InContext([&] { FrameDestroy(m_selector); });
        Pass();
        UiChSelectorSetCarouselProcForTest(nullptr);
        UiArtTest::TearDown();
    }
    void Open(bool renderTargets, float width = 1024) {
        // Why every mode: the recording back end reports no render targets; the test gives them in any mode.
        for (unsigned mode = 0; renderTargets && mode < GR_MODES; ++mode) GrDeviceSetMetric(m_device, mode, 19, 0x100000);
        // The loop gave the metric to the modes below GR_MODES only. A device whose current mode
        // lies outside them would still report no render targets, so it is moved to mode 2, which
        // has the value.
        if (renderTargets && GrDeviceGetMode(m_device) >= GR_MODES) GrDeviceSetMode(m_device, 2);
        // The parent is made once and kept, because a test may call Open several times with
        // different widths.
        if (!m_parent) m_parent = Box(0, 0, 0, 1024, 768);
        InContext([&] {
            m_selector = FrameCreate(m_parent, 0, UI_CH_SELECT_CHILD_SELECTOR, UiChSelectorProc, 0, u"Selector");
        });
        // The height of 400 is what the strip test measures from: its lower vertices are expected
        // at y = 400.
        FrameSetRect(m_selector, {0, 0}, {width, 400});
        Pass();
    }
    // A character entry named name whose summary was last on map (a summary that does not read: map -1).
    static GcCharacterEntry Entry(const char16_t* name, int map = 0) {
        GcCharacterEntry entry = {};
        StrCopy(entry.name, name, 20);
        // A negative map asks for a summary that fails to read: three bytes beginning with version
        // 8. It returns early so that the writer below does not replace them with a valid summary.
        if (map < 0) {
            entry.summaryBytes = 3; // too short for any version
            entry.summary[0] = 8;
            return entry;
        }
        UiChSummary summary;
        // The map is assigned directly and not through Set, so a value at or past MISSIONS can be
        // stored for the backdrop test. The other fields keep the values of a new summary.
        summary.map = (uint32_t)map;
        TArray<uint8_t> bytes;
        summary.Write(&bytes);
        entry.summaryBytes = bytes.Count();
        memcpy(entry.summary, bytes.Ptr(), bytes.Count());
        return entry;
    }
    // A null entry adds an empty slot and brings no model with it. For a character the test holds
    // one reference across the send, so the model cannot vanish during it, and drops it
    // afterwards; from then on the model lives only as long as the card's reference.
    void Add(const GcCharacterEntry* entry) {
        UiChModel* model = entry ? new UiChModel() : nullptr;
        if (model) model->IncRef();
        const UiChSelectSlotAdded slot = {entry, model};
        InContext([&] { FrameSendMsg(m_selector, UI_CH_SELECTOR_MSG_ADD, (uintptr_t)&slot, nullptr); });
        if (model) model->DecRef(); // the card keeps its own
    }
    uint32_t m_parent = 0, m_selector = 0;
};

TEST_F(UiChSelectorTest, CreatesTheCarouselWithEightVisibleCards) {
    Open(false);
    EXPECT_FLOAT_EQ(UiChSelectorCarousel::params.cardWidth, 0.4f);
    EXPECT_FLOAT_EQ(UiChSelectorCarousel::params.centreDepth, 1.0f);
    EXPECT_EQ(UiChSelectorCarousel::params.visibleCards, 8u);
}

TEST_F(UiChSelectorTest, WithoutRenderTargetsCardsKeepTheDefaultImage) {
    Open(false);
    const GcCharacterEntry a = Entry(u"Ada"), b = Entry(u"Bo");
    Add(&a);
    Add(nullptr); // an empty slot: a card of the carousel too, with nothing to portray
    Add(&b);
    // Two passes give portraits every chance to appear. Without render targets the selector must
    // not even ask whether a card is shown.
    Pass();
    Pass();
    const auto adds = UiChSelectorCarousel::Take(CARD_SELECT_MSG_ADD);
    ASSERT_EQ(adds.size(), 3u);
    EXPECT_TRUE(adds[0].material);
    EXPECT_EQ(adds[0].material, adds[1].material);
    EXPECT_EQ(adds[0].material, adds[2].material);
    EXPECT_TRUE(UiChSelectorCarousel::Take(CARD_SELECT_MSG_IS_SHOWN).empty());
    EXPECT_TRUE(UiChSelectorCarousel::Take(CARD_SELECT_MSG_SET_MATERIAL).empty());
}

TEST_F(UiChSelectorTest, RemovedCardKeepsItsSlot) {
    Open(false);
    const GcCharacterEntry a = Entry(u"Ada"), b = Entry(u"Bo");
    Add(&a);
    Add(&b);
    // The default image is taken from the first ADD, since its handle is known to the test in no
    // other way.
    const HGrMaterial defaultImage = UiChSelectorCarousel::Take(CARD_SELECT_MSG_ADD)[0].material;
    // Removal goes by name and takes no card out of the carousel: slot 0 only gets the default
    // image back. Were the card taken out, Bo would move from index 1 to index 0.
    InContext([&] { FrameSendMsg(m_selector, UI_CH_SELECTOR_MSG_REMOVE, (uintptr_t)u"Ada", nullptr); });
    const auto pictures = UiChSelectorCarousel::Take(CARD_SELECT_MSG_SET_MATERIAL);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].index, 0u);
    EXPECT_EQ(pictures[0].material, defaultImage);
    UiChSelectorCarousel::msgs.clear();
    InContext([&] {
        // Four selects give three SELECT messages: Bo gives 1, the removed Ada gives none, a null
        // name gives 0xFFFFFFFF for no card, and Cy gives 1, because a rename keeps the slot.
        FrameSendMsg(m_selector, UI_CH_SELECTOR_MSG_SELECT, (uintptr_t)u"Bo", nullptr);
        FrameSendMsg(m_selector, UI_CH_SELECTOR_MSG_SELECT, (uintptr_t)u"Ada", nullptr); // gone: nothing
        FrameSendMsg(m_selector, UI_CH_SELECTOR_MSG_SELECT, 0, nullptr);
        const UiChSelectRename rename = {u"Bo", u"Cy"};
        FrameSendMsg(m_selector, UI_CH_SELECTOR_MSG_RENAME, (uintptr_t)&rename, nullptr);
        FrameSendMsg(m_selector, UI_CH_SELECTOR_MSG_SELECT, (uintptr_t)u"Cy", nullptr);
    });
    const auto selects = UiChSelectorCarousel::Take(CARD_SELECT_MSG_SELECT);
    ASSERT_EQ(selects.size(), 3u);
    EXPECT_EQ(selects[0].index, 1u) << "Bo keeps slot 1";
    EXPECT_EQ(selects[1].index, 0xFFFFFFFFu);
    EXPECT_EQ(selects[2].index, 1u);
}

TEST_F(UiChSelectorTest, ChoiceReachesTheScreenWithTheCardsName) {
    Open(false);
    const GcCharacterEntry a = Entry(u"Ada");
    Add(nullptr);
    Add(&a);
    std::vector<std::u16string> names;
    std::vector<int32_t> slots;
    On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord* note = (const FrameNotifyRecord*)msg;
        if (note->notifyId != UI_CH_SELECTOR_NOTIFY_CHOSEN) return 0;
        const UiChSelectorChoice* choice = (const UiChSelectorChoice*)note->wparam;
        // The name is copied into a string because the record is only pointed at during the
        // notification. A null name is what an empty slot reports.
        names.push_back(choice->name ? choice->name : u"<none>");
        slots.push_back(choice->slot);
        return 0;
    });
    // The choice is raised on the carousel child, so it has to pass through the selector before
    // the parent hears of it. Indices 1, 0 and 2 over two slots leave two records, in that order.
    const uint32_t carousel = FrameGetChild(m_selector, UI_CH_SELECTOR_CAROUSEL_CODE);
    InContext([&] {
        for (uint32_t index : {1u, 0u, 2u}) // 2 is past the slots: dropped
            FrameNotify(carousel, CARD_SELECT_NOTIFY_SELECT, 1, index);
    });
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Ada", u"<none>"}));
    EXPECT_EQ(slots, (std::vector<int32_t>{1, 0}));
}

TEST_F(UiChSelectorTest, OnePortraitPerCardPerFrameEightTargetsInTurn) {
    Open(true);
    // The vector is filled completely before the first Add, because growing it could move entries
    // whose addresses have already been handed out.
    std::vector<GcCharacterEntry> entries;
    for (char16_t c = u'A'; c < u'A' + 10; ++c) entries.push_back(Entry(std::u16string(1, c).c_str()));
    for (const GcCharacterEntry& entry : entries) Add(&entry);
    UiChSelectorCarousel::msgs.clear();
    Pass();
    const auto first = UiChSelectorCarousel::Take(CARD_SELECT_MSG_SET_MATERIAL);
    ASSERT_EQ(first.size(), 10u) << "one target per card";
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(first[i].index, i);
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned k = i + 1; k < 8; ++k) EXPECT_NE(first[i].material, first[k].material);
    // With eight targets card i of the first pass gets target i mod 8, so cards 8 and 9 share
    // targets 0 and 1.
    EXPECT_EQ(first[8].material, first[0].material) << "the ninth card reuses the first target";
    EXPECT_EQ(first[9].material, first[1].material);
    UiChSelectorCarousel::msgs.clear();
    Pass();
    const auto second = UiChSelectorCarousel::Take(CARD_SELECT_MSG_SET_MATERIAL);
    ASSERT_EQ(second.size(), 10u);
    // The first pass used ten targets, and 10 mod 8 = 2. Card 0 now gets the target that card 2
    // had; a round restarted each frame would give it first[0] again.
    EXPECT_EQ(second[0].material, first[2].material) << "the round goes on where it stopped";

    // When the carousel answers no, each of the ten cards is still asked about once, but no
    // portrait is made.
    UiChSelectorCarousel::wantsAll = false;
    UiChSelectorCarousel::msgs.clear();
    Pass();
    EXPECT_TRUE(UiChSelectorCarousel::Take(CARD_SELECT_MSG_SET_MATERIAL).empty());
    EXPECT_EQ(UiChSelectorCarousel::Take(CARD_SELECT_MSG_IS_SHOWN).size(), 10u);

    UiChSelectorCarousel::wantsAll = true;
    UiChSelectorCarousel::msgs.clear();
    // wantsAll is true again, so the missing questions can only come from the selector being
    // hidden.
    FrameShow(m_selector, 0);
    Pass();
    EXPECT_TRUE(UiChSelectorCarousel::Take(CARD_SELECT_MSG_IS_SHOWN).empty()) << "hidden: no portraits";
}

TEST_F(UiChSelectorTest, BackdropByRegion) {
    struct Case {
        uint32_t region, file;
    };
    // Regions 27 and 0xFFFFFFFF are expected to give the same file as region 7, and region 26 the
    // same as region 0.
    const Case regions[] = {{0, 164400}, {7, 164404}, {18, 283986}, {21, 293931}, {26, 164400}, {27, 164404},
                            {0xFFFFFFFF, 164404}};
    for (const Case& c : regions) EXPECT_EQ(UiChSelectorRegionFile(c.region), c.file) << c.region;
    EXPECT_EQ(UiChSelectorBackdropFile(Entry(u"Ada", -1)), 164404u) << "a summary that does not read";
    EXPECT_EQ(UiChSelectorBackdropFile(Entry(u"Ada", (int)MISSIONS)), 164404u) << "a map past the missions";
    // The expected file goes through the mission table's own region for map 5, so the test holds
    // no region number that a change of the table would make stale.
    EXPECT_EQ(UiChSelectorBackdropFile(Entry(u"Ada", 5)), UiChSelectorRegionFile(ConstMissionGetClientData(5).region));
}

TEST_F(UiChSelectorTest, StripHalvesMeetInTheMiddleOfANarrowFrame) {
    struct Case {
        float width;
        float cap, u;
    };
    // The cap is half the width, but at most 502: 1200 gives 502, 1004 is exactly twice 502, and
    // 800 gives 400.
    const Case cases[] = {{1200, 502, 0.98046875f}, {1004, 502, 0.98046875f}, {800, 400, 400.0f / 502}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The previous case's selector goes first, because Open creates the next one under the
        // same parent with the same child code.
        if (m_selector) InContext([&] { FrameDestroy(m_selector); });
        Open(false, c.width);
        const TArray<HGrModel>* models = LayerModels(m_selector, 0);
        ASSERT_TRUE(models && models->Count() == 1);
        const std::vector<float> v = Vertices((*models)[0], 0);
        // Eight vertices of five floats, in pairs of lower and upper, so column i starts at float
        // 10 * i. Its x is at +0, its lower y at +1, its u at +3, and the upper vertex's y at +6.
        ASSERT_EQ(v.size(), 8u * 5);
        // For 1200 the columns are 0, 502, 698 and 1200, with a middle piece 196 wide. For 800
        // they are 0, 400, 400 and 800, so the middle piece has no width and the halves meet.
        const float xs[4] = {0, c.cap, c.width - c.cap, c.width};
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[10 * i], xs[i]);
            EXPECT_FLOAT_EQ(v[10 * i + 1], 400);
            EXPECT_FLOAT_EQ(v[10 * i + 6], 400 - 256);
        }
        // The two inner columns carry the same u, so the piece between them repeats one column of
        // the art instead of stretching the caps.
        EXPECT_FLOAT_EQ(v[13], c.u);
        EXPECT_FLOAT_EQ(v[23], c.u);
        EXPECT_FLOAT_EQ(v[33], 0.0f) << "mirrored at the right end";
    }
}

} // namespace
