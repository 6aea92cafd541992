// UiCtlTabardTest.cpp: guild tabards over real frames on the recording back end: the shared cache entries
// (by description, styles included), one composition per entry, ids freed and reused, the centred 1:2
// quad with its quarter-turned texture, the measure, and a control following the own guild without a cape.
#include "Vq/Ui/Controls/UiCtlTabard.h"

#include "Vq/Composite/CpsTex.h"

#include "Vq/Ui/Tests/UiArtTest.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Gr/GrMaterial.h"

#include <string>
#include <vector>

namespace {

const uint32_t UI_TABARD_TEST_CAPE_A[CPS_TABARD_CAPE_WORDS] = {1, 2, 3, 4, 5, 6, 7};
// Differs from the first cape in the last word only, so the two get separate entries only if the
// whole cape is compared.
const uint32_t UI_TABARD_TEST_CAPE_B[CPS_TABARD_CAPE_WORDS] = {1, 2, 3, 4, 5, 6, 8};

// Fixture that creates tabard controls without a parent and watches two things: how many entries
// the shared cache holds, and which compositions were asked for, recorded as text by an observer.
// The cache outlives the single test, so each test destroys its controls and the teardown checks
// that the cache is empty again.
class UiCtlTabardTest : public UiArtTest {
protected:
    UiCtlTabardTest() : UiArtTest({}) {}
    void SetUp() override {
        UiArtTest::SetUp();
        // As the UI's start-up does: the overlay's material is validated on the current device.
        GrDeviceSetCurrent(m_device);
        // The list is static because the observer captures nothing and so cannot reach the fixture
        // object; what an earlier test recorded has to be cleared by hand.
        s_calls.clear();
        CpsTexSetEmblemObserver([](unsigned resolution, const CompositeTabard* tabard, uint32_t teamColorId) {
            std::string words = "none";
            if (tabard) {
                // Reads the tabard as its seven plain words, which lets a test compare a whole
                // composition as one string.
                const uint32_t* cape = (const uint32_t*)tabard;
                words = "[";
                for (unsigned i = 0; i < CPS_TABARD_CAPE_WORDS; ++i)
                    words += (i ? " " : "") + std::to_string(cape[i]);
                words += "]";
            }
            s_calls.push_back("CpsTexComposeEmblem resolution " + std::to_string(resolution) + " tabard " +
                              words + " team " + std::to_string(teamColorId));
        });
    }
    void TearDown() override {
        // The observer is removed again so that compositions outside this fixture are not
        // recorded.
        CpsTexSetEmblemObserver(nullptr);
        UiArtTest::TearDown();
        EXPECT_EQ(UiTabardGetCache().EntryCount(), 0u); // every control let go of its entry
    }
    uint32_t Tabard(uint32_t style, const uint32_t* cape, uint32_t value = 9, MathVec2 size = {100, 100}) {
        // Both the structure and the cape it points to are handed over by address in the create
        // parameter.
        const UiCtlTabardSet set = {value, cape};
        uint32_t frameId = 0;
        InContext([&] { frameId = FrameCreate(0, style, 0, UiCtlTabardProc, (uintptr_t)&set, nullptr); });
        FrameSetRect(frameId, {10, 10}, size);
        Pass();
        return frameId;
    }
    void Destroy(uint32_t frameId) {
        InContext([&] { FrameDestroy(frameId); });
        Pass();
    }
    static UiTabardDesc Desc(const uint32_t* cape, uint32_t flags, uint32_t value = 9) {
        // Starts from all zeros, so a description without a cape has zero cape words rather than
        // leftover memory, and equal tabards give equal descriptions.
        UiTabardDesc desc = {};
        desc.value = value;
        desc.flags = flags;
        if (cape) memcpy(desc.cape, cape, sizeof(desc.cape));
        return desc;
    }
    // The id of desc's entry while one exists (taken and given back).
    static uint32_t IdOf(const UiTabardDesc& desc) {
        // Meaningful only while a control holds the entry. Otherwise Acquire would make a new one
        // and Release would free it at once, leaving an id that names nothing.
        const uint32_t id = UiTabardGetCache().Acquire(desc);
        UiTabardGetCache().Release(id);
        return id;
    }
    unsigned Compositions() const {
        unsigned count = 0;
        // Searching backwards from position 0 can only match at the start, so this counts the
        // strings that begin with the name.
        for (const std::string& call : s_calls) count += call.rfind("CpsTexComposeEmblem", 0) == 0;
        return count;
    }

    static inline std::vector<std::string> s_calls;
};

} // namespace

// The entry lives as long as any control refers to it: the second control adds no entry and no
// composition, and the first one can go without disturbing the material the second still draws
// with.
TEST_F(UiCtlTabardTest, ControlsOfOneGuildShareAnEntryComposedOnce) {
    const uint32_t first = Tabard(0, UI_TABARD_TEST_CAPE_A);
    const uint32_t second = Tabard(0, UI_TABARD_TEST_CAPE_A);
    EXPECT_EQ(UiTabardGetCache().EntryCount(), 1u);
    EXPECT_EQ(Compositions(), 1u);
    EXPECT_EQ(s_calls.back(), "CpsTexComposeEmblem resolution 0 tabard [1 2 3 4 5 6 7] team 9");
    // Remembered so that its reuse can be checked after both controls are gone.
    const uint32_t id = IdOf(Desc(UI_TABARD_TEST_CAPE_A, 0));
    HGrMaterial material = UiTabardGetCache().Get(id)->material;
    ASSERT_NE(material, nullptr);

    // One destroyed: the entry and its material stay for the other.
    Destroy(first);
    EXPECT_EQ(UiTabardGetCache().EntryCount(), 1u);
    EXPECT_EQ(UiTabardGetCache().Get(id)->material, material);
    Destroy(second);
    EXPECT_EQ(UiTabardGetCache().EntryCount(), 0u);

    // The freed id is handed out again, to another tabard.
    const uint32_t other = Tabard(0, UI_TABARD_TEST_CAPE_B);
    EXPECT_EQ(IdOf(Desc(UI_TABARD_TEST_CAPE_B, 0)), id);
    // The reused id does not bring back the old picture: the new entry is composed for itself.
    EXPECT_EQ(Compositions(), 2u);
    Destroy(other);
}

// Seven controls that each differ from the others in style, cape or value, so none may share:
// plain, overlay, reduced, other cape, no cape, value 10 instead of 9, and neither cape nor value.
TEST_F(UiCtlTabardTest, StylesAndCapesMakeEntriesOfTheirOwn) {
    std::vector<uint32_t> frames = {Tabard(0, UI_TABARD_TEST_CAPE_A),
                                    Tabard(UI_CTL_TABARD_STYLE_OVERLAY, UI_TABARD_TEST_CAPE_A),
                                    Tabard(UI_CTL_TABARD_STYLE_REDUCED, UI_TABARD_TEST_CAPE_A),
                                    Tabard(0, UI_TABARD_TEST_CAPE_B),
                                    Tabard(0, nullptr),
                                    Tabard(0, UI_TABARD_TEST_CAPE_A, 10),
                                    Tabard(0, nullptr, 0)};
    EXPECT_EQ(UiTabardGetCache().EntryCount(), 7u);
    EXPECT_NE(IdOf(Desc(UI_TABARD_TEST_CAPE_A, UI_TABARD_FLAG_OVERLAY)),
              IdOf(Desc(UI_TABARD_TEST_CAPE_A, 0)));
    // Without cape data the team colour alone is composed, or with no colour either the all-zero tabard; the
    // reduced one at the half resolution.
    std::vector<std::string> composed;
    for (const std::string& call : s_calls)
        if (call.rfind("CpsTexComposeEmblem", 0) == 0) composed.push_back(call);
    // Searched for rather than compared by position, since the order of the compositions is not
    // part of the test.
    EXPECT_NE(std::find(composed.begin(), composed.end(), "CpsTexComposeEmblem resolution 0 tabard none team 9"),
              composed.end());
    EXPECT_NE(std::find(composed.begin(), composed.end(),
                        "CpsTexComposeEmblem resolution 1 tabard [1 2 3 4 5 6 7] team 9"),
              composed.end());
    EXPECT_NE(std::find(composed.begin(), composed.end(),
                        "CpsTexComposeEmblem resolution 0 tabard [0 0 0 0 0 0 0] team 0"),
              composed.end());
    for (uint32_t frameId : frames) Destroy(frameId);
}

TEST_F(UiCtlTabardTest, TheOverlayStyleAddsTheOverlayLayer) {
    const uint32_t plain = Tabard(0, UI_TABARD_TEST_CAPE_A);
    const uint32_t overlay = Tabard(UI_CTL_TABARD_STYLE_OVERLAY, UI_TABARD_TEST_CAPE_A);
    GrNullMaterialInfo info;
    // The tabard is drawn on layer 5 as one model; the overlay adds a second texture layer to its
    // material instead of a second model.
    GrNullModelGetMaterial(LayerModel(plain, 5), 0, &info);
    EXPECT_EQ(info.layers, 1u);
    EXPECT_EQ(info.operations[0], 7u);
    EXPECT_EQ(info.layerFlags[0] & GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM); // the quarter turn applies
    GrNullModelGetMaterial(LayerModel(overlay, 5), 0, &info);
    EXPECT_EQ(info.layers, 2u);
    Destroy(plain);
    Destroy(overlay);
}

// Guards the order in which the control changes entries. It holds the only reference, so giving up
// the old entry before taking the new one would free it and compose the tabard again. The id alone
// would not show that, since freed ids are handed out again; the composition count staying at 1
// does.
TEST_F(UiCtlTabardTest, SettingTheSameTabardAgainKeepsItsEntryAndMaterial) {
    const uint32_t frameId = Tabard(0, UI_TABARD_TEST_CAPE_A);
    const uint32_t id = IdOf(Desc(UI_TABARD_TEST_CAPE_A, 0));
    HGrMaterial material = UiTabardGetCache().Get(id)->material;
    const UiCtlTabardSet same = {9, UI_TABARD_TEST_CAPE_A};
    InContext([&] { FrameSendMsg(frameId, UI_CTL_TABARD_MSG_SET, (uintptr_t)&same, nullptr); });
    Pass();
    EXPECT_EQ(IdOf(Desc(UI_TABARD_TEST_CAPE_A, 0)), id);
    EXPECT_EQ(UiTabardGetCache().Get(id)->material, material);
    EXPECT_EQ(Compositions(), 1u);

    const UiCtlTabardSet other = {9, UI_TABARD_TEST_CAPE_B};
    InContext([&] { FrameSendMsg(frameId, UI_CTL_TABARD_MSG_SET, (uintptr_t)&other, nullptr); });
    Pass();
    EXPECT_EQ(UiTabardGetCache().EntryCount(), 1u); // the old entry went with its last reference
    EXPECT_EQ(Compositions(), 2u);
    Destroy(frameId);
}

// The quad is the largest one half as wide as it is high that fits the control. In 100 by 100 the
// height limits it: 50 wide, with 25 left on each side. In 40 by 200 the width does: 80 high, with
// 60 below and above. A control of 50 by 100 is filled exactly.
TEST_F(UiCtlTabardTest, DrawsACentredOneToTwoQuadTurnedAQuarter) {
    struct Case {
        MathVec2 size;
        MathRect quad;
    };
    static const Case cases[] = {
        {{100, 100}, {25, 0, 75, 100}},
        {{40, 200}, {0, 60, 40, 140}},
        {{50, 100}, {0, 0, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y);
        const uint32_t frameId = Tabard(0, UI_TABARD_TEST_CAPE_A, 9, c.size);
        HGrModel model = LayerModel(frameId, 5);
        ASSERT_NE(model, nullptr);
        // Relative to the control's own corner, so the frame's position at (10, 10) does not show
        // up in the expected values.
        const MathRect bounds = Bounds(model);
        EXPECT_FLOAT_EQ(bounds.x0, c.quad.x0);
        EXPECT_FLOAT_EQ(bounds.y0, c.quad.y0);
        EXPECT_FLOAT_EQ(bounds.x1, c.quad.x1);
        EXPECT_FLOAT_EQ(bounds.y1, c.quad.y1);
        Destroy(frameId);
    }
}

TEST_F(UiCtlTabardTest, MeasuresOneToTwoAtMost64By128) {
    const uint32_t frameId = Tabard(0, UI_TABARD_TEST_CAPE_A);
    struct Case {
        float w, h, mw, mh;
    };
    // The first case reaches the upper limit. In the second the height decides, 50 giving a width
    // of 25; in the third the width, 40 giving a height of 80. In the last the width would allow
    // 128, but the height of 100 brings it down to 50 by 100.
    static const Case cases[] = {
        {100, 300, 64, 128},
        {40, 50, 25, 50},
        {40, 200, 40, 80},
        {64, 100, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        MathVec2 size;
        // The space is passed in here, so the result does not depend on the 100 by 100 the control
        // was given when created.
        InContext([&] { FrameMeasure(&size, frameId, {c.w, c.h}); });
        EXPECT_FLOAT_EQ(size.x, c.mw);
        EXPECT_FLOAT_EQ(size.y, c.mh);
    }
    Destroy(frameId);
}

TEST_F(UiCtlTabardTest, TheOwnGuildWithoutCapeShowsNothingYet) {
    // A real cape is passed on purpose: if the control used it, an entry would appear in the
    // cache.
    const uint32_t frameId = Tabard(UI_CTL_TABARD_STYLE_OWN_GUILD, UI_TABARD_TEST_CAPE_A);
    EXPECT_EQ(UiTabardGetCache().EntryCount(), 0u); // the create parameter is not used
    // Tells the control that the own guild's cape may have changed. There is still none to be had
    // in the test, so it must stay without an entry and draw no model.
    InContext([] { FrameBroadcastMsg(UI_MSG_GUILD_CAPE_CHANGED, 0, nullptr); });
    Pass();
    EXPECT_EQ(UiTabardGetCache().EntryCount(), 0u);
    EXPECT_EQ(LayerModel(frameId, 5), nullptr);
    Destroy(frameId);
}
