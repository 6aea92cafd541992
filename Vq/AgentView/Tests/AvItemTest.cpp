// AvItemTest.cpp: the item-on-ground view on a running agent view: its model (and the line that says why it
// is the stand-in), glow and drop sound, the reveal a dropper stages, the pick-up a character shows, the
// reserved item's name tag and filter, drawing during a cut-scene and the widened ray test.
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Engine/Text/Text.h"
#include "Tools/Pack/PackItemArt.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvSound.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <string>
#include <vector>

using IAgentView::CItem;

namespace {

constexpr uint32_t ITEM_TEST_ID = 300;

std::vector<uint32_t> s_itemSounds; // the files of the sounds played, in order
const AvSoundObserver ITEM_TEST_SOUNDS = {
    [](const wchar* file, uint32_t, const MathVec3&, float) {
        s_itemSounds.push_back(ExtractArchiveFileId(file, nullptr));
    },
    [](uint32_t, int32_t) {}};

class AvItemTest : public AvTestScene {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        s_calls.clear();
        s_itemSounds.clear();
        StandInSetRecorder([](const char* receiver, const char* args) {
            s_calls.push_back(std::string(receiver) + " " + args);
        });
        AvSoundSetObserverForTest(&ITEM_TEST_SOUNDS);
    }
    void TearDown() override {
        StandInSetRecorder(nullptr);
        AvSoundSetObserverForTest(nullptr);
        AvTestScene::TearDown();
    }
    // An item of type with the fixture's model, known to the item module.
    static void SetItem(uint32_t item, uint32_t type, uint32_t flags = 0) {
        g_avTestModules.items[item] = {AV_TEST_MODEL_FILE, type, 0, 0, 0, flags};
        g_avTestModules.itemTypes[item] = type;
    }
    static CItem* Make(uint32_t agent, uint32_t item, float x = 0) {
        CreateAgent(agent, x, 0);
        AvItemCreate(agent, item);
        return static_cast<CItem*>(AvManagerFindItem(agent));
    }
    // A reveal model without a sequence for animation 0, in place of the content pack's.
    static void StoreRevealModelWithoutAnimation() {
        MdlDesc desc;
        desc.sequenceRecords.push_back({0x55, 0, 10000});
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        HFile out = FileOpenId(nullptr, AV_ITEM_REVEAL_FILE, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
    }
    static std::vector<std::string> TakeCalls(const char* receiver) {
        std::vector<std::string> found;
        for (const std::string& call : s_calls)
            if (call.rfind(receiver, 0) == 0) found.push_back(call.substr(call.find(' ') + 1));
        s_calls.clear();
        return found;
    }
    // The files of the sounds played since the last call.
    static std::vector<uint32_t> Sounds() {
        std::vector<uint32_t> files;
        files.swap(s_itemSounds);
        return files;
    }
    static unsigned Draw(CItem* item) {
        TArray<HGrModel> models;
        return item->Render(false, 0.05f, &models);
    }
    // A coded string of text id with no parameters.
    static std::u16string Coded(unsigned textId) { return TextGet(textId); }

    static inline std::vector<std::string> s_calls;
};

TEST_F(AvItemTest, DropSoundsByTypeAndTheGlowUnlessTheDataSaysNone) {
    const struct {
        uint32_t type, flags, drop;
        bool glow;
    } cases[] = {
        {0, 0, 91602, true},      {19, 0, 91602, true}, {2, 0, 91612, true}, {32, 0, 91617, true},
        {26, 0, 91626, true},     {7, 0, 91604, true},  {10, 0, 91619, true}, {20, 0, 91606, true},
        {45, AV_ITEM_DATA_NO_GLOW, 91607, false}, // any other type
    };
    uint32_t agent = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SetItem(agent, c.type, c.flags);
        CItem* item = Make(agent, agent);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->m_model, nullptr);
        EXPECT_EQ(Sounds(), std::vector<uint32_t>{c.drop});
        EXPECT_EQ(item->m_glowModel != nullptr, c.glow);
        EXPECT_EQ(Draw(item), 1u);
        ++agent;
    }
    // An item the item module does not know has no model and says so.
    GrLogCapture log;
    CItem* unknown = Make(40, 999);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->m_model, nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "CItem::BuildModel: item 999"), 1u);
    // One whose model file is missing keeps the stand-in, to be seen and picked up, and says which file.
    g_avTestModules.items[41] = {AV_TEST_MODEL_FILE + 20, 2, 0, 0, 0, 0};
    g_avTestModules.itemTypes[41] = 2;
    CItem* missing = Make(41, 41);
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(missing->m_model, nullptr);
    EXPECT_EQ(ModelIsLoaded(missing->m_model), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "CItem::BuildModel: item 41 of agent 41: model file 0xaae75 did not load"),
              1u);
}

TEST_F(AvItemTest, AnItemAwaitingItsRevealDrawsNothingUntilThen) {
    SetItem(ITEM_TEST_ID, 0);
    MakeChar(5);
    // The dropper has a view: the item waits for its reveal. A dropper without a view hides nothing.
    AvItemDrop(10, 5);
    AvItemDrop(11, 41);
    CItem* waiting = Make(10, ITEM_TEST_ID);
    CItem* plain = Make(11, ITEM_TEST_ID, 30);
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Sounds().size(), 1u) << "only the plain item fell";
    EXPECT_EQ(Draw(waiting), 0u);
    EXPECT_EQ(waiting->m_glowModel, nullptr);
    EXPECT_EQ(Draw(plain), 1u);

    // The reveal plays the content pack's model (animation 0) first; the glow and sound come when its
    // trigger ends it.
    AvItemReveal(10);
    ASSERT_NE(waiting->m_revealModel, nullptr);
    EXPECT_EQ(Draw(waiting), 1u);
    EXPECT_EQ(waiting->m_glowModel, nullptr);
    const float reveal = PACK_ITEM_REVEAL_TICKS / 100000.0f;
    Frame(reveal - 0.05f);
    EXPECT_NE(waiting->m_revealModel, nullptr);
    Frame(0.1f);
    EXPECT_EQ(waiting->m_revealModel, nullptr);
    EXPECT_NE(waiting->m_glowModel, nullptr);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{91602});
}

TEST_F(AvItemTest, ADroppersDeathRevealsItsItems) {
    SetItem(ITEM_TEST_ID, 0);
    MakeChar(5);
    AvItemDrop(10, 5);
    AvItemDrop(11, 5);
    CItem* first = Make(10, ITEM_TEST_ID);
    CItem* second = Make(11, ITEM_TEST_ID, 20);
    ASSERT_TRUE(first && second);
    Frame(0.05f);
    EXPECT_EQ(first->m_flags & AV_ITEM_SHOWN, 0u);
    AvCharSetStatus(5, 0x10, false);
    Frame(0.05f);
    Frame(0.05f);
    EXPECT_NE(first->m_flags & AV_ITEM_SHOWN, 0u);
    EXPECT_NE(second->m_flags & AV_ITEM_SHOWN, 0u);
}

TEST_F(AvItemTest, ARevealWithoutItsModelFinishesAtOnce) {
    SetItem(ITEM_TEST_ID, 0);
    MakeChar(5);
    AvItemDrop(10, 5);
    CItem* item = Make(10, ITEM_TEST_ID);
    ASSERT_NE(item, nullptr);
    StoreRevealModelWithoutAnimation();
    AvItemReveal(10);
    EXPECT_EQ(item->m_revealModel, nullptr);
    EXPECT_NE(item->m_flags & AV_ITEM_SHOWN, 0u);
    EXPECT_NE(item->m_glowModel, nullptr);
    EXPECT_EQ(Draw(item), 1u);
}

TEST_F(AvItemTest, RemovalWaitsForThePickersTrigger) {
    SetItem(ITEM_TEST_ID, 2);
    MakeChar(5);
    MakeChar(6, 50);
    AvSetFocusAgent(5);
    CItem* mine = Make(10, ITEM_TEST_ID);
    CItem* theirs = Make(11, ITEM_TEST_ID, 20);
    CItem* nobody = Make(12, ITEM_TEST_ID, 40);
    ASSERT_TRUE(mine && theirs && nobody);
    Sounds();
    AvItemPickUp(10, 5);
    AvItemPickUp(11, 6);
    AvItemPickUp(12, 41); // a picker without a character view: the item goes at once
    EXPECT_EQ(AvGetType(12), 0u);
    unsigned priority = 0;
    EXPECT_EQ(mine->Filter(AV_VIEW_ITEM, &priority), 0u) << "an item being picked up is not found";
    AvItemRemove(10);
    AvItemRemove(11);
    EXPECT_EQ(AvGetType(10), (uint32_t)AV_VIEW_ITEM);
    EXPECT_EQ(AvGetType(11), (uint32_t)AV_VIEW_ITEM);

    // Another's pick-up ends silently; the focus agent's plays the type's sound and tells the interface.
    AvItemCompletePickUps(6);
    EXPECT_EQ(AvGetType(11), 0u);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(Messages(AV_MSG_ITEM_PICKED_UP).empty());
    AvItemCompletePickUps(5);
    EXPECT_EQ(AvGetType(10), 0u);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{91613});
    const std::vector<AvTestUiMsg> told = Messages(AV_MSG_ITEM_PICKED_UP);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].words, std::vector<uint32_t>{ITEM_TEST_ID});
}

TEST_F(AvItemTest, ThePickUpActionsTriggerRemovesTheItem) {
    SetItem(ITEM_TEST_ID, 0);
    MakeChar(5);
    ASSERT_NE(Make(10, ITEM_TEST_ID), nullptr);
    AvItemPickUp(10, 5);
    AvCharQueueAction(5, 13, 0, 10);
    for (unsigned frame = 0; frame < 50 && AvGetType(10); ++frame) Frame(0.1f);
    EXPECT_EQ(AvGetType(10), 0u);
}

TEST_F(AvItemTest, AnItemReservedForAnotherLivingPlayerIsGreyAndNotTakeable) {
    const std::u16string name = Coded(1001), line = Coded(1002), owner = Coded(1003);
    SetItem(ITEM_TEST_ID, 0);
    g_avTestModules.itemNames[ITEM_TEST_ID] = name;
    g_avTestModules.itemLines[ITEM_TEST_ID] = line;
    g_avTestModules.charNames[6] = owner;
    MakeChar(5);
    MakeChar(6, 50);
    AvSetFocusAgent(5);
    CItem* item = Make(10, ITEM_TEST_ID);
    ASSERT_NE(item, nullptr);
    unsigned priority = 0;
    AvNameTag first, second;

    // Nobody's: white name, takeable, no owner line.
    item->GetNameTag(&first, &second);
    EXPECT_EQ(first.color, 0u);
    EXPECT_EQ(g_avTestModules.itemNameStyle, 255u);
    EXPECT_EQ(std::u16string(second.text), line);
    EXPECT_EQ(item->Filter(AV_VIEW_ITEM | AV_FILTER_TAKEABLE, &priority), AV_VIEW_ITEM);

    // Reserved for agent 6, alive: grey, the owner's line, not found by the takeable mask.
    AvItemSetOwner(10, 6);
    EXPECT_NE(item->m_flags & AV_FLAG_RESERVED, 0u);
    item->GetNameTag(&first, &second);
    EXPECT_EQ(std::u16string(first.text), name);
    EXPECT_EQ(first.color, 0xFF808080u);
    EXPECT_EQ(first.proximityColor, 0xFF808080u);
    EXPECT_EQ(first.alwaysShow, 1u);
    EXPECT_EQ(g_avTestModules.itemNameStyle, 254u);
    const std::u16string withOwner = second.text;
    EXPECT_EQ(withOwner.rfind(line, 0), 0u) << "the item's line first";
    EXPECT_NE(withOwner.find(owner), std::u16string::npos) << "then the owner's name";
    EXPECT_TRUE(TextValidateCoded(second.text));
    EXPECT_EQ(item->Filter(AV_VIEW_ITEM | AV_FILTER_TAKEABLE, &priority), 0u);
    EXPECT_EQ(item->Filter(AV_VIEW_ITEM, &priority), AV_VIEW_ITEM);

    // The owner dead: takeable again. The owner the focus: takeable, and no longer reserved.
    AvCharSetStatus(6, 0x10, false);
    Frame(0.01f); // the view shows the death
    EXPECT_EQ(item->Filter(AV_VIEW_ITEM | AV_FILTER_TAKEABLE, &priority), AV_VIEW_ITEM);
    AvCharSetStatus(6, 0, false);
    Frame(0.01f);
    AvItemSetOwner(10, 5);
    EXPECT_EQ(item->m_flags & AV_FLAG_RESERVED, 0u);
    item->GetNameTag(&first, &second);
    EXPECT_EQ(first.color, 0u);
    EXPECT_EQ(item->Filter(AV_VIEW_ITEM | AV_FILTER_TAKEABLE, &priority), AV_VIEW_ITEM);

    // An owner that left the world is forgotten. The item module forgetting the item empties the tag.
    AvItemSetOwner(10, 6);
    AvCharRemove(6);
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) AgWorldAgent(AgContextGet(), world, 6)->Destroy();
    AgNotifyDeliver(AgContextGet());
    item->GetNameTag(&first, &second);
    EXPECT_EQ(item->m_owner, 0u);
    EXPECT_EQ(std::u16string(second.text), line);
    g_avTestModules.items.erase(ITEM_TEST_ID);
    item->GetNameTag(&first, &second);
    EXPECT_EQ(first.text, nullptr);
    EXPECT_EQ(second.text, nullptr);
}

TEST_F(AvItemTest, ACutsceneDrawsOnlyTypesSixAndTwentyOne) {
    const struct {
        uint32_t type;
        unsigned drawn;
    } cases[] = {{6, 1}, {21, 1}, {0, 0}, {5, 0}, {45, 0}};
    uint32_t agent = 10;
    std::vector<CItem*> items;
    for (const auto& c : cases) {
        SetItem(agent, c.type);
        items.push_back(Make(agent, agent, (float)(agent * 10)));
        ASSERT_NE(items.back(), nullptr);
        ++agent;
    }
    AvCutsceneBegin();
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].type);
        EXPECT_EQ(Draw(items[i]), cases[i].drawn);
    }
    AvCutsceneEnd();
    for (CItem* item : items) EXPECT_EQ(Draw(item), 1u);
}

TEST_F(AvItemTest, TheRayTestWidensTheCylinderAndKeepsItTallEnough) {
    SetItem(ITEM_TEST_ID, 0);
    CItem* item = Make(10, ITEM_TEST_ID);
    ASSERT_NE(item, nullptr);
    item->m_bounds[2] = 10; // radius: hit within 15
    item->m_bounds[3] = 5;  // height: hit up to 25
    const float ground = item->m_position.z;
    const struct {
        float side, up;
        unsigned hit;
    } cases[] = {{0, 20, 1}, {14, 3, 1}, {16, 3, 0}, {0, 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.up);
        float distance = 1000;
        const MathVec3 origin = {-100, c.side, ground - c.up};
        EXPECT_EQ(item->HitTest(origin, {1, 0, 0}, &distance), c.hit);
    }
    item->m_opacity = 0;
    float distance = 1000;
    EXPECT_EQ(item->HitTest({-100, 0, ground - 10}, {1, 0, 0}, &distance), 0u);
}

} // namespace
