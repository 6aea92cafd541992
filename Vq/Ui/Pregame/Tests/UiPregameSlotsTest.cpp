// UiPregameSlotsTest.cpp: the pregame scene's character slots with their models, over a scripted composite
// module and model engine: the scene keeps a reference on each model it is handed and stands it at the set's
// spot dressed in the starter outfit while its files are missing, dresses it from the summary once timer 1
// finds them, updates the models each frame, and lets them go on a deletion, a list reset and at its end.
#include "Vq/Ui/Pregame/Tests/UiPregameQuiet.h"
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Pregame/UiPregameLocal.h"
#include "Vq/Ui/Pregame/UiPregameSlots.h"

#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Vq/Char/CharData.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Char/Tests/UiChModelFake.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/UiGame.h"

#include <set>
#include <vector>

namespace {

struct UiPregameSlotsWorld {
    static inline std::set<uint32_t> present; // content files in the archive
    static inline std::vector<uint32_t> queued;
    static inline uint32_t texMode = 0;
};

// A set whose characters' spot is away from the origin, facing along -x.
constexpr MathVec3 UI_PREGAME_SLOTS_SPOT = {30, 40, -5}, UI_PREGAME_SLOTS_FACING = {-1, 0, 0};
// Position and facing both differ from the quiet set's origin and +y, so a model left behind by a
// change of set shows up. The texture mode stays 0 like the quiet set's, so moving between those
// two gives no cause to rebuild models.
class UiPregameSlotsSpotSet final : public PreEnvironment {
public:
    HGrLightZone GetLightZone() override { return nullptr; }
    void GetPlacement(MathVec3* position, MathVec3* facing) override {
        if (position) *position = UI_PREGAME_SLOTS_SPOT;
        if (facing) *facing = UI_PREGAME_SLOTS_FACING;
    }
    uint32_t GetTexMode() override { return 0; }

private:
    void OnLoad() override {}
    void OnUnload() override {}
    void OnActivate() override {}
    void OnRender(float, const MathVec3&, const MathVec3&) override {}
};

class UiPregameSlotsTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        UiChModelFake::Reset();
        UiChModelSetCallsForTest(&s_uiChModelFakeCalls);
        UiPregameSlotsWorld::present.clear();
        UiPregameSlotsWorld::queued.clear();
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"UiPregameSlotsTestMissing.dat";
        // The scene hears preference changes as the game does.
        m_prefSeams.broadcast = [](uint32_t msgId, const PrefMsg* msg) {
            // The tests that change PREF_VALUE_PREGAME_SCENE through PrSetValue depend on this
            // message to make the scene swap its set.
            FrameBroadcastMsg(msgId, (uintptr_t)msg, nullptr);
        };
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        // Requests are appended in order with duplicates kept, so a second request for the same
        // files would show in the count.
        m_calls.queueFiles = [](uint32_t count, const uint32_t* ids, uint32_t) {
            UiPregameSlotsWorld::queued.insert(UiPregameSlotsWorld::queued.end(), ids, ids + count);
        };
        m_calls.fileReady = [](uint32_t fileId) { return UiPregameSlotsWorld::present.count(fileId) != 0; };
        // Scene value 1 asks for the other texture mode, which the engine then takes.
        UiPregameSlotsWorld::texMode = 0;
        m_calls.createEnvironment = [](uint32_t scene) -> PreEnvironment* {
            // The comparison passes 1 as the quiet set's texture mode for scene 1 and 0 for the
            // other values. The cast gives both branches one pointer type.
            return scene == 3 ? (PreEnvironment*)new UiPregameSlotsSpotSet() : new UiPregameQuietSet(scene == 1);
        };
        m_calls.modelGetTexMode = [] { return UiPregameSlotsWorld::texMode; };
        m_calls.modelSetTexMode = [](uint32_t mode) { UiPregameSlotsWorld::texMode = mode; };
        UiPregameSetCallsForTest(&m_calls);
        InContext([&] {
            m_scene = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UiPregameProc, 0, nullptr);
        });
        // The pass runs before the list is cleared, so requests made during it are dropped too and
        // the tests can compare queued exactly.
        Pass(0);
        UiPregameSlotsWorld::queued.clear(); // the music the scene asks for at its start
    }
    void TearDown() override {
        InContext([this] {
            if (m_scene && FrameIsValid(m_scene)) FrameDestroy(m_scene);
        });
        Pass(0);
        for (UiChModel* model : m_models) {
            // The one reference left is the one AddSlot took, and the DecRef below gives it up. A
            // higher count means the scene kept a model past its end.
            EXPECT_EQ(model->RefCount(), 1) << "the scene let its reference go";
            model->DecRef();
        }
        UiPregameSetCallsForTest(nullptr);
        UiChModelSetCallsForTest(nullptr);
        FrameInputTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // A character named name whose summary wears items (each fake item's files: id x 10).
    GcCharacterEntry Entry(const char16_t* name, std::vector<uint32_t> items, uint32_t chapter = 2) {
        // Each item is written with colour 7, which the first test reads back from the fake. The
        // items must fit the summary's equipment array and the written bytes the entry's summary
        // buffer; neither is checked here.
        UiChSummary summary;
        summary.appearance = CharDataAppearancePack(UI_CH_MODEL_PROPERTY_PROFESSION, 4);
        summary.chapter = chapter;
        summary.equipmentCount = (uint32_t)items.size();
        for (size_t i = 0; i < items.size(); ++i) summary.equipment[i] = {items[i], 7, 1};
        TArray<uint8_t> bytes;
        summary.Write(&bytes);
        GcCharacterEntry entry = {};
        // At most 19 characters are copied; the rest of the name stays zero from the entry's
        // initialisation.
        for (unsigned i = 0; name[i] && i < 19; ++i) entry.name[i] = name[i];
        entry.summaryBytes = bytes.Count();
        memcpy(entry.summary, bytes.Ptr(), bytes.Count());
        return entry;
    }
    // Hands the scene a slot as character select does: a new model, the screen's reference dropped after.
    UiChModel* AddSlot(const GcCharacterEntry* entry) {
        // A null entry stands for an empty slot and is handed over with a null model.
        UiChModel* model = entry ? new UiChModel() : nullptr;
        if (model) {
            // The test's own reference keeps the model alive after the scene lets go, so its count
            // can still be read: 2 while the scene holds it, 1 afterwards.
            model->IncRef();
            m_models.push_back(model);
        }
        const UiChSelectSlotAdded added = {entry, model};
        // The select child is an empty quiet frame here and serves only as the sender. The record
        // it passes lives on the stack, so it is valid only during the notification.
        const uint32_t select = FrameGetChild(m_scene, PREGAME_CHILD_SELECT);
        InContext([&] { FrameNotify(select, CHAR_SELECT_NOTIFY_SLOT_ADDED, (uintptr_t)&added, 0); });
        return model;
    }
    void Notify(uint32_t notifyId, uintptr_t wparam = 0) {
        const uint32_t select = FrameGetChild(m_scene, PREGAME_CHILD_SELECT);
        InContext([&] { FrameNotify(select, notifyId, wparam, 0); });
    }
    static std::vector<uint32_t> ItemIds() {
        std::vector<uint32_t> ids;
        for (const UiChModelFake::Item& item : UiChModelFake::items) ids.push_back(item.id);
        return ids;
    }

    UiPregameCalls m_calls = UiPregameQuietCalls();
    PrefSeams m_prefSeams = {};
    uint32_t m_scene = 0;
    std::vector<UiChModel*> m_models;
};

TEST_F(UiPregameSlotsTest, StarterOutfitUntilTheFilesArriveThenTheSummarysItems) {
    const GcCharacterEntry ann = Entry(u"Ann", {31, 45});
    UiChModel* model = AddSlot(&ann);
    EXPECT_EQ(model->RefCount(), 2) << "the scene keeps a reference";
    ASSERT_TRUE(model->Model()) << "the appearance was set";
    // Items 31 and 45 have the files 310 and 450, ten times their ids.
    EXPECT_EQ(UiPregameSlotsWorld::queued, (std::vector<uint32_t>{310, 450}));
    EXPECT_EQ(ItemIds(), (std::vector<uint32_t>{2040, 2041, 2043})) << "chapter 2's starter outfit";

    // Clearing the fake's list means that whatever appears after the next pass was put on during
    // that pass.
    UiChModelFake::items.clear();
    Pass(1000);
    EXPECT_TRUE(UiChModelFake::items.empty()) << "still waiting";
    UiPregameSlotsWorld::present = {310, 450};
    Pass(1000);
    EXPECT_EQ(ItemIds(), (std::vector<uint32_t>{31, 45}));
    EXPECT_EQ(UiChModelFake::items[0].colour, 7u);
    UiChModelFake::items.clear();
    Pass(2000);
    EXPECT_TRUE(UiChModelFake::items.empty()) << "dressed once";
    EXPECT_EQ(UiPregameSlotsWorld::queued.size(), 2u) << "requested once";
}

TEST_F(UiPregameSlotsTest, ModelsAreUpdatedEachFrameAndLetGoOnDeletionAndReset) {
    UiPregameSlotsWorld::present = {310};
    const GcCharacterEntry ann = Entry(u"Ann", {31}), bob = Entry(u"Bob", {});
    UiChModel* a = AddSlot(&ann);
    AddSlot(nullptr);
    UiChModel* b = AddSlot(&bob);
    // Bob wears nothing, so he adds no item and gets no starter outfit either; only Ann's 31 is
    // listed.
    EXPECT_EQ(ItemIds(), (std::vector<uint32_t>{31})) << "files present: dressed at once";
    UiChModelFake::animates.clear();
    Pass(16);
    unsigned collected = 0;
    // The flags are summed rather than the calls counted, so calls that collect nothing do not
    // matter. The empty middle slot adds nothing, which leaves 2.
    for (const auto& animate : UiChModelFake::animates) collected += animate.collected;
    EXPECT_EQ(collected, 2u) << "both models updated into the render list";

    Notify(CHAR_SELECT_NOTIFY_DELETED, (uintptr_t)u"Ann");
    EXPECT_EQ(a->RefCount(), 1);
    UiPregameInfo info = {};
    ASSERT_TRUE(UiPregameGetInfoForTest(&info));
    // Ann's emptied slot, the empty one and Bob's make 3, so a deletion does not shift the slots
    // after it.
    EXPECT_EQ(info.slots, 3u) << "the slot stays";
    EXPECT_EQ(b->RefCount(), 2);
    Notify(CHAR_SELECT_NOTIFY_LIST_RESET);
    EXPECT_EQ(b->RefCount(), 1);
}

TEST_F(UiPregameSlotsTest, AnotherTextureModeRebuildsEveryModelInItsSlot) {
    UiPregameSlotsWorld::present = {310};
    const GcCharacterEntry ann = Entry(u"Ann", {31});
    UiChModel* handed = AddSlot(&ann);
    AddSlot(nullptr);
    const size_t built = UiChModelFake::composites.size();
    UiChModelFake::items.clear();
    // Scene 1's set wants mode 1 while the engine is in mode 0, and this difference is what forces
    // the rebuild.
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 1); });
    EXPECT_EQ(UiPregameSlotsWorld::texMode, 1u);
    // The count falls from 2 to 1 because the replacement model is the scene's own and is not
    // among m_models.
    EXPECT_EQ(handed->RefCount(), 1) << "the old model is let go";
    EXPECT_EQ(UiChModelFake::composites.size(), built + 1) << "one new model, for the one character";
    EXPECT_EQ(ItemIds(), (std::vector<uint32_t>{31})) << "dressed again from the summary";
    UiPregameInfo info = {};
    ASSERT_TRUE(UiPregameGetInfoForTest(&info));
    EXPECT_EQ(info.slots, 2u);
}

TEST_F(UiPregameSlotsTest, CharactersStandAtTheSetsSpotAndMoveWithANewSet) {
    // Starting from scene 0 fixes the first placement at the quiet set's spot and makes the later
    // switch to 3 a real change.
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 0); });
    const GcCharacterEntry ann = Entry(u"Ann", {});
    UiChModel* model = AddSlot(&ann);
    ASSERT_FALSE(UiChModelFake::places.empty());
    const UiChModelFake::Place& first = UiChModelFake::places.back();
    EXPECT_EQ(first.model, (uintptr_t)model->Model());
    EXPECT_EQ(first.position.x, 0.0f) << "the quiet set's spot is the origin";
    EXPECT_EQ(first.forward.y, 1.0f);
    // This ends the life of the reference first, which is not used again, and leaves only
    // placements made by the new set.
    UiChModelFake::places.clear();
    InContext([] { PrSetValue(PREF_VALUE_PREGAME_SCENE, 3); });
    ASSERT_FALSE(UiChModelFake::places.empty());
    const UiChModelFake::Place& moved = UiChModelFake::places.back();
    // Both sets use texture mode 0, so the same model is moved and not replaced, unlike in the
    // texture mode test.
    EXPECT_EQ(moved.model, (uintptr_t)model->Model());
    EXPECT_EQ(moved.position.x, UI_PREGAME_SLOTS_SPOT.x);
    EXPECT_EQ(moved.position.y, UI_PREGAME_SLOTS_SPOT.y);
    EXPECT_EQ(moved.position.z, UI_PREGAME_SLOTS_SPOT.z);
    EXPECT_EQ(moved.forward.x, UI_PREGAME_SLOTS_FACING.x);
}

} // namespace
