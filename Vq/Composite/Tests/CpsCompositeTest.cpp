// CpsCompositeTest.cpp: what every composite does with its equipment slots: link models on the creature's
// action points (the two-link type, their scale by the figure's height), repeated and re-dyed items, the
// costume substitutions a player makes and a creature never does, item data that changes under a composite,
// and the caches emptied with the last composite.
#include "Vq/Composite/Tests/CpsModelTestSupport.h"

namespace {

// Profession numbers count from 1 here; CostumeRows subtracts 1 to get the index it uses in the
// row.
constexpr unsigned CPS_COMPOSITE_TEST_P1 = PACK_CPS_PROFESSIONS[0];
constexpr uint32_t CPS_TEST_WEAPON_ITEM = 40, CPS_TEST_TWO_LINK_ITEM = 41;

// The tests call Start first, then CostumeRows if they need costume sets, and only then create
// figures. CpsSetSlotItem changes the slot's item data, overrides and link bits at once; link
// models are built or dropped by the next CpsUpdatePending. Checks placed between the two calls
// therefore look at the bookkeeping, checks after the update at the result.
class CpsCompositeTest : public CpsModelFixture {
protected:
    void SetUp() override {
        CpsModelFixture::SetUp();
        m_name = "CpsCompositeTest";
    }
    // A creature on the fixture skeleton (or another model file).
    HComposite Creature(uint32_t modelFileId = PACK_CPS_FILE_SKELETON[0][0]) {
        const MathVec3 origin = {0, 0, 0};
        // Starts at 0 so that the 1 expected below can only have been written by
        // CpsCreateCreature.
        float scale = 0;
        HComposite creature = Keep(CpsCreateCreature(modelFileId, 0, &origin, nullptr, &scale));
        EXPECT_EQ(scale, 1.0f);
        return creature;
    }
    // Costume body set 1: its part-0 piece for profession index 0 is composite 2801, its part-3 piece for the
    // fixture's first profession the masked item.
    void CostumeRows() {
        // The column is 1 + index * 4 + part: four parts for each profession, with column 0 left
        // alone. Index 0 has columns 1 to 4, index 1 has 5 to 8. Parts 0 and 3 never fall on the
        // same column, so the two cells stay apart whatever the fixture's first profession is.
        const unsigned index = CPS_COMPOSITE_TEST_P1 - 1;
        m_bodies.Set(0, 1 + 0 * 4 + 0, PACK_CPS_ID_COSTUME)
            .Set(0, 1 + index * 4 + 3, PACK_CPS_ID_ITEM_MASKED);
        m_bodies.Load();
    }
    // Looked up when the fixture object is constructed, which is before SetUp and Start; gtest
    // constructs a new object for each test.
    CCpsConstRows m_bodies{CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 11)};
};

TEST_F(CpsCompositeTest, TwoLinkItemTakesLinksZeroAndOneAndFreesBoth) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    HComposite creature = Creature();
    CIComposite* object = Base(creature);
    // The third argument is the item type; 32 is the one that occupies two links.
    MakeItem(CPS_TEST_TWO_LINK_ITEM, PACK_CPS_FILE_LINK_WEAPON, 32, 0);
    CpsSetSlotItem(creature, 0, CPS_TEST_TWO_LINK_ITEM, 0);
    // Slot 0 is a real slot, so a free link is marked CPS_LINK_NO_SLOT and not 0.
    EXPECT_EQ(object->m_linkSlot[0], 0u);
    EXPECT_EQ(object->m_linkSlot[1], 0u);
    // One bit for each link: links 0 and 1 give 1 | 2 = 3.
    EXPECT_EQ(object->m_linkInvalid, 0x3u);
    CpsUpdatePending();
    EXPECT_FALSE(object->IsPending());
    HModel first = CpsGetLinkModel(creature, 0, 0), second = CpsGetLinkModel(creature, 0, 1);
    ASSERT_TRUE(first && second);
    // Compares the objects behind the handles, so two handles to one shared model would fail here.
    // Both handles belong to the caller and are closed below.
    EXPECT_NE(HandleGetObject(first, MODEL_HANDLE_KEY), HandleGetObject(second, MODEL_HANDLE_KEY));
    EXPECT_EQ(CpsGetItemClassFlags(creature, 0), 0u) << "the two-link type answers no class flags";
    HandleClose(first);
    HandleClose(second);

    // Item id 0 empties the slot. The links lose their slot at once; their models are checked only
    // after the next update.
    CpsSetSlotItem(creature, 0, 0, 0);
    EXPECT_EQ(object->m_linkSlot[0], CPS_LINK_NO_SLOT);
    EXPECT_EQ(object->m_linkSlot[1], CPS_LINK_NO_SLOT);
    CpsUpdatePending();
    EXPECT_EQ(object->m_linkModels[0], nullptr);
    EXPECT_EQ(object->m_linkModels[1], nullptr);
    EXPECT_EQ(CpsGetLinkModel(creature, 0, 0), nullptr);
    EXPECT_EQ(CpsGetSlotItem(creature, 0), 0u);
}

TEST_F(CpsCompositeTest, SameItemTwiceDoesNothingAndANewDyeOnlyRefreshes) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    HComposite creature = Creature();
    CIComposite* object = Base(creature);
    MakeItem(CPS_TEST_WEAPON_ITEM, PACK_CPS_FILE_LINK_WEAPON, 2, 0); // link 1
    CpsSetSlotItem(creature, 3, CPS_TEST_WEAPON_ITEM, 0);
    CpsUpdatePending();
    ASSERT_TRUE(object->m_linkModels[1]);
    // Borrowed from the composite for comparison only, so it is not closed here and must not be
    // used after the update that rebuilds the link.
    const HModel shown = object->m_linkModels[1];

    CpsSetSlotItem(creature, 3, CPS_TEST_WEAPON_ITEM, 0);
    EXPECT_FALSE(object->IsPending());
    EXPECT_EQ(object->m_linkInvalid, 0u);

    // Same item, dye 0 changed to 7: only the bit of link 1 is set (1 << 1 = 2), and the link is
    // not released and taken again.
    CpsSetSlotItem(creature, 3, CPS_TEST_WEAPON_ITEM, 7);
    EXPECT_TRUE(object->IsPending());
    EXPECT_EQ(object->m_linkInvalid, 0x2u);
    EXPECT_EQ(object->m_linkSlot[1], 3u) << "a refresh keeps the link on its slot";
    EXPECT_EQ(object->m_slotItemData[3].dyeColor, 7u);
    EXPECT_EQ(object->m_slotItemData[3].flags & CPS_ITEM_FLAG_DYED, CPS_ITEM_FLAG_DYED);
    EXPECT_EQ(object->m_linkModels[1], shown) << "the old link stays until the update rebuilds it";
    CpsUpdatePending();
    EXPECT_TRUE(object->m_linkModels[1]);
    EXPECT_EQ(object->m_linkInvalid, 0u);
}

TEST_F(CpsCompositeTest, LinksScaleTowardsTheUsualHeightOrTakeTheFilesScale) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    MakeItem(CPS_TEST_WEAPON_ITEM, PACK_CPS_FILE_LINK_WEAPON, 2, 0);
    struct Case {
        float height, fileScale, linkScale;
    };
    // Heights 60 and 90 both give 1, so between them the height does not matter; 150 enlarges the
    // link and 30 shrinks it. The last case keeps height 60, whose own factor is 1, so its 1.5 can
    // come only from the file's scale.
    const Case cases[] = {{150, 1, 1.2f}, {30, 1, 0.8f}, {60, 1, 1.0f}, {90, 1, 1.0f}, {60, 1.5f, 1.5f}};
    uint32_t fileId = 361000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.fileScale);
        MdlDesc skeleton = PackCpsSkeletonDesc(c.height);
        skeleton.fileScale = c.fileScale;
        // Each case writes its own file id, 361001 to 361005, so no case can pick up a skeleton
        // loaded for an earlier one.
        ASSERT_TRUE(PackCpsWriteModel(nullptr, ++fileId, skeleton));
        // Creature also expects a reported scale of 1 in each case, including the file whose scale
        // is 1.5.
        HComposite creature = Creature(fileId);
        CpsSetSlotItem(creature, 3, CPS_TEST_WEAPON_ITEM, 0);
        CpsUpdatePending();
        const HModel link = Base(creature)->m_linkModels[1];
        ASSERT_TRUE(link);
        EXPECT_FLOAT_EQ(ModelGetScale(link), c.linkScale);
    }
}

TEST_F(CpsCompositeTest, PlayerCostumeBodyPutsTheSetsPieceInPlaceOfTheArmour) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    CostumeRows();
    constexpr uint32_t armour = 50, costume = 51;
    // 777 only has to differ from the costume's ids, so that the slot data shows whose file is in
    // use.
    MakeItem(armour, 777, 0, ITEM_FLAG_COMPOSITE);
    MakeItem(costume, PACK_CPS_ID_COSTUME, 0, ITEM_FLAG_COMPOSITE);
    HCompositePlayer player = Player(CpsTestAppearance(CPS_COMPOSITE_TEST_P1));
    CICompositePlayer* object = Object(player);
    CpsSetSlotItem(player, 2, armour, 0);
    EXPECT_EQ(object->m_slotItemData[2].fileId, 777u);

    // The costume's refresh substitutes slot 2 and keeps the armour's item id.
    CpsSetSlotItem(player, CPS_SLOT_COSTUME_BODY, costume, 0);
    // The costume's own slot holds the id found in the part-0 cell; slot 2 gets the part-3 cell of
    // this player's profession.
    EXPECT_EQ(object->m_slotOverride[CPS_SLOT_COSTUME_BODY], PACK_CPS_ID_COSTUME);
    EXPECT_EQ(object->m_slotOverride[2], PACK_CPS_ID_ITEM_MASKED);
    // The kept item id is what lets slot 2 return to file 777 once the costume is off.
    EXPECT_EQ(object->m_slotItemId[2], armour);
    EXPECT_EQ(object->m_slotItemData[2].fileId, PACK_CPS_ID_ITEM_MASKED);
    EXPECT_EQ(object->m_slotItemData[2].flags & CPS_ITEM_FLAG_COSTUME_PIECE, CPS_ITEM_FLAG_COSTUME_PIECE);
    // The masked item lands in component 6 from slot 2 here and from slot 4 in the item data test
    // below: the place goes with the composite record, not with the slot.
    EXPECT_EQ(object->m_componentItem[6].m_id, PACK_CPS_ID_ITEM_MASKED);
    CpsUpdatePending();
    EXPECT_EQ(ModelIsLoaded(object->m_model), 1u);

    // The costume off: the armour's own data again.
    CpsSetSlotItem(player, CPS_SLOT_COSTUME_BODY, 0, 0);
    // An override of 0 means that the slot shows its own item.
    EXPECT_EQ(object->m_slotOverride[2], 0u);
    EXPECT_EQ(object->m_slotItemData[2].fileId, 777u);
    EXPECT_EQ(object->m_slotItemId[2], armour);
}

TEST_F(CpsCompositeTest, CreatureOfAFileIdThatNamesNoFileIsTheEmptyModel) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    // 0 is no file, and an id with bit 31 set has no archive path.
    for (const uint32_t fileId : {0u, 0x80000005u}) {
        SCOPED_TRACE(fileId);
        // Made anew for each id, so the count of one error line holds for each creation by itself.
        CCpsLogLines log;
        const MathVec3 origin = {0, 0, 0};
        HModel model = nullptr;
        Keep(CpsCreateCreature(fileId, 0, &origin, &model, nullptr));
        // The model comes back as a handle of its own beside the composite's, so it is kept as
        // well.
        Keep(model);
        EXPECT_TRUE(model);
        EXPECT_EQ(log.Count(LOG_ERROR, "names no file"), 1u) << log.All();
    }
}

// Item data comes from the servers: files that name nothing, ids past the data file, every type, with and
// without the composite flag, in every slot of a player and of a creature: logged where they cannot be shown,
// and the figures finish.
TEST_F(CpsCompositeTest, ItemDataTheFiguresCannotShowLeavesThemUsable) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    CostumeRows();
    HCompositePlayer player = Player(CpsTestAppearance(CPS_COMPOSITE_TEST_P1));
    HComposite creature = Creature();
    // With the composite flag these are read as record ids, without it as model files, so each
    // value is wrong for at least one reading.
    const uint32_t files[] = {0,
                              0x80000001u,
                              PACK_CPS_RECORDS + 10,
                              PACK_CPS_ID_FACE_SEX0,
                              PACK_CPS_ID_COSTUME,
                              PACK_CPS_FILE_LINK_WEAPON};
    uint32_t itemId = 200;
    for (const uint32_t fileId : files) {
        for (const uint32_t type : {0u, 2u, 5u, 16u, 24u, 32u, 45u, 255u}) {
            for (const uint32_t flags : {0u, (uint32_t)ITEM_FLAG_COMPOSITE}) {
                // 6 files, 8 types and 2 flag values make 96 items, ids 201 to 296.
                ++itemId;
                MakeItem(itemId, fileId, type, flags | ITEM_COLOR_FLAG_MIXED, itemId & 0xFF, itemId & 3);
                for (HComposite composite : {(HComposite)player, creature}) {
                    for (unsigned slot = 0; slot < CPS_EQUIP_SLOTS; ++slot) {
                        SCOPED_TRACE(testing::Message()
                                     << fileId << " " << type << " " << flags << " " << slot);
                        // No update runs inside the loops, so each item replaces one whose work
                        // may still be pending.
                        CpsSetSlotItem(composite, slot, itemId, slot);
                        CpsGetItemClassFlags(composite, slot);
                        // An empty link answers null, hence the closing call that accepts it.
                        HandleCloseIfValid(CpsGetLinkModel(composite, slot, 1));
                    }
                }
            }
        }
    }
    CpsUpdatePending();
    for (HComposite composite : {(HComposite)player, creature}) {
        for (unsigned slot = 0; slot < CPS_EQUIP_SLOTS; ++slot) CpsSetSlotItem(composite, slot, 0, 0);
    }
    // The second update is needed for the emptied slots: link models go only here.
    CpsUpdatePending();
    EXPECT_FALSE(Base(player)->IsPending());
    EXPECT_FALSE(Base(creature)->IsPending());
    for (const HModel link : Base(creature)->m_linkModels) EXPECT_EQ(link, nullptr);
    CpsSummary summary;
    EXPECT_EQ(CpsGetSummary(player, &summary), 1u);
    EXPECT_EQ(summary.count, 0u);
}

TEST_F(CpsCompositeTest, CreatureComputesNoCostumeOverrides) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    CostumeRows();
    MakeItem(51, PACK_CPS_ID_COSTUME, 0, ITEM_FLAG_COMPOSITE);
    MakeItem(CPS_TEST_WEAPON_ITEM, PACK_CPS_FILE_LINK_WEAPON, 2, 0);
    HComposite creature = Creature();
    CIComposite* object = Base(creature);
    CpsSetSlotItem(creature, CPS_SLOT_COSTUME_BODY, 51, 0);
    CpsSetSlotItem(creature, 2, CPS_TEST_WEAPON_ITEM, 0);
    // The same rows and costume item fill slot 2's override on a player; on a creature each slot
    // keeps its own item's file.
    for (const uint32_t over : object->m_slotOverride) EXPECT_EQ(over, 0u);
    EXPECT_EQ(object->m_slotItemData[2].fileId, PACK_CPS_FILE_LINK_WEAPON);
    EXPECT_EQ(object->m_slotItemData[CPS_SLOT_COSTUME_BODY].fileId, PACK_CPS_ID_COSTUME);
}

TEST_F(CpsCompositeTest, ChangedItemDataReachesTheCompositesWearingIt) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    constexpr uint32_t item = 60;
    MakeItem(item, PACK_CPS_ID_ITEM_MASKED, 0, ITEM_FLAG_COMPOSITE);
    HCompositePlayer first = Player(CpsTestAppearance(CPS_COMPOSITE_TEST_P1));
    HCompositePlayer second = Player(CpsTestAppearance(CPS_COMPOSITE_TEST_P1, PACK_CPS_RACE, 1));
    CpsSetSlotItem(first, 4, item, 0);
    CpsSetSlotItem(second, 4, item, 0);
    CpsUpdatePending();
    // The item was made without a dye, so no adjustment texture exists yet.
    EXPECT_FALSE(Object(first)->m_componentItem[6].m_adjustA);

    // The item module hears of a new dye and tells the composites through the module's entry.
    const ItemCliGeneral dyed = {
        item, PACK_CPS_ID_ITEM_MASKED, 0, 0, 3, 0, 0, ITEM_FLAG_COMPOSITE | ITEM_COLOR_FLAG_MIXED, 0};
    // No slot is set again: the new dye must reach both players through this call alone. The item
    // data and m_adjustA change at once, while the composites stay pending until an update.
    ItemCliOnGeneral(dyed, false);
    for (HCompositePlayer player : {first, second}) {
        CICompositePlayer* object = Object(player);
        EXPECT_EQ(object->m_slotItemData[4].dyeColor, 3u);
        EXPECT_TRUE(object->m_componentItem[6].m_adjustA);
        EXPECT_TRUE(object->IsPending());
        // Bit 6 stands for component 6: 1 << 6 = 0x40.
        EXPECT_EQ(object->m_textureDirty & 0x40, 0x40u);
    }
}

TEST_F(CpsCompositeTest, TheLastCompositeGoneEmptiesBothCaches) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    const MathVec3 origin = {0, 0, 0};
    // Created without Keep, because this test closes both handles itself and checks the caches
    // after each.
    HCompositePlayer first =
        CpsCreatePlayer(0, 0, CpsTestAppearance(CPS_COMPOSITE_TEST_P1), &origin, nullptr, nullptr);
    HComposite second = CpsCreateCreature(PACK_CPS_FILE_SKELETON[0][0], 0, &origin, nullptr, nullptr);
    EXPECT_GT(CpsCacheGetCount(), 0u);
    uint32_t interim = 0;
    HGrTexture skin = CpsCacheGetTexture(PACK_CPS_TEX_BODY_SKIN, CPS_CACHE_FULL, &interim);
    CpsCacheAddSkin(7, skin);
    // The skin cache holds its own reference: the entry is still counted after this handle is
    // closed.
    HandleClose(skin);
    HandleClose(first);
    EXPECT_GT(CpsCacheGetCount(), 0u);
    EXPECT_EQ(CpsCacheGetSkinCount(), 1u);
    // No CpsUpdatePending ran, so the composites go while still pending, and no flush is called:
    // destroying the last one empties both caches.
    HandleClose(second);
    EXPECT_EQ(CpsCacheGetCount(), 0u);
    EXPECT_EQ(CpsCacheGetSkinCount(), 0u);
    EXPECT_TRUE(CpsGetAllList().Empty());
    EXPECT_TRUE(CpsGetPendingList().Empty()) << "a composite destroyed while pending leaves the list";
}

} // namespace
