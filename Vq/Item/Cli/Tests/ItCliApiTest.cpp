// ItCliApiTest.cpp: the item records through their receivers: the accessors over the code and the type
// table, the general message and the details, the changes that notify, the removal, the server data the
// state cannot take (logged, dropped, the state unchanged), and the reset.
#include "Vq/Item/Cli/Tests/ItCliTestContext.h"

#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItCliModules.h"

namespace {

// Drives the client's item records through the ItemCliOn calls, then reads them back through the
// accessors, or from the record ItCliItemFind returns. MakeItem gives an item with details, while
// ItemCliOnGeneral alone leaves a record without them, and several tests rest on that difference.
// Messages, errors and downloads collect in recorders, so a test that checks what a call sent
// clears the messages after its set-up. The tables of cases reuse item 5, so a later case can
// start from a record that already exists.
constexpr uint16_t ITCLI_API_TEST_NO_FORMULA = 1498; // ITEM_FORMULAS; its header clashes with the model's

using ItCliApiTest = ItCliTestContext;

// ---- Accessors

TEST_F(ItCliApiTest, TypeTableGivesSlotsMasksAndClasses) {
    struct Row {
        uint32_t type;
        unsigned slot;
        uint32_t mask;
        unsigned equipClass;
    };
    // Where a type has a slot, the mask is 1 shifted by it: slot 8 gives 0x100. Slot 9 means no
    // slot and goes with mask 0, as for types 3, 46 and 255.
    const Row rows[] = {
        {0, 2, 0x4, 2},    {2, 0, 0x1, 0}, {3, 9, 0, 2},   {12, 1, 0x2, 1},
        {45, 8, 0x100, 2}, {46, 9, 0, 2},  {255, 9, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(ItemCliTypeGetEquipSlot(row.type), row.slot);
        EXPECT_EQ(ItemCliTypeGetEquipSlotMask(row.type), row.mask);
        EXPECT_EQ(ItemCliTypeGetEquipClass(row.type), row.equipClass);
    }
    EXPECT_EQ(ItemCliTypeGetNameText(2), 37285u);
}

TEST_F(ItCliApiTest, TerminatorOnlyCodeGivesEveryDefault) {
    MakeItem(5, ITEM_TYPE_COMPONENT);
    uint32_t out = 99;
    EXPECT_EQ(ItemCliGetComponents(5, &out), 14u);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(ItemCliGetProperty587(5), 14u);
    EXPECT_EQ(ItemCliGetProperty592(5), 41u);
    EXPECT_EQ(ItemCliGetProperty603(5), 46u);
    EXPECT_EQ(ItemCliGetProperty606(5), 10u);
    EXPECT_EQ(ItemCliGetBook(5), 33u);
}

TEST_F(ItCliApiTest, PropertiesReadTheirValueWidthAndComponentsTheWord) {
    const uint32_t value = 0x2A5FF; // 10-bit value 0x2A5, 18-bit 0x2A5FF
    // The word holds 18 bits and a 10-bit property takes the upper ten: 0x2A5FF shifted right by 8
    // is 0x2A5. The low byte is all ones, so a reader of the wrong width gives another number.
    MakeItem(5, ITEM_TYPE_COMPONENT, 0,
             {Word(587, value), Word(598, value), Word(603, value), Word(590, 0), Word(648, value)});
    EXPECT_EQ(ItemCliGetProperty587(5), 0x2A5u);
    EXPECT_EQ(ItemCliGetProperty598(5), 0x2A5FFu);
    EXPECT_EQ(ItemCliGetProperty603(5), 0x2A5u);
    EXPECT_EQ(ItemCliGetProperty648(5), 0x2A5FFu);
    uint32_t out = 99;
    EXPECT_EQ(ItemCliGetComponents(5, &out), 0u) << "a present word with value 0 is no default";
    EXPECT_EQ(out, 0u);
    MakeItem(6, 2, 0, {Word(603, value)});
    EXPECT_EQ(ItemCliGetProperty603(6), 46u) << "only components have an upgrade category";
}

TEST_F(ItCliApiTest, Type46HasNoEquipmentSlot) {
    MakeItem(5, 46);
    EXPECT_EQ(ItemCliTypeGetEquipSlot(46), 9u);
    // Slot 9 must not be shifted into a mask, which would give 0x200.
    EXPECT_EQ(ItemCliGetEquipSlotMask(5), 0u);
}

TEST_F(ItCliApiTest, PvpIndexReadsZeroOutsideTheTableOrWithoutTheFlag) {
    // Item 7 carries an index without the flag; the others carry the flag, with 340, 100000 and 3
    // as the index. All four read 0, so a caller cannot tell these cases apart.
    MakeItem(5, 2, ITEM_FLAG_PVP, {Word(630, 340)});
    MakeItem(6, 2, ITEM_FLAG_PVP, {Word(630, 100000)});
    MakeItem(7, 2, 0, {Word(630, 3)});
    MakeItem(8, 2, ITEM_FLAG_PVP, {Word(630, 3)}); // the placeholder table uses no PvP item
    for (uint32_t item : {5u, 6u, 7u, 8u}) EXPECT_EQ(ItemCliGetPvpItemIndex(item), 0u) << item;
}

TEST_F(ItCliApiTest, FormulaByteReadsZeroWithoutAFormula) {
    ItemCliGeneral general = General(5);
    // The message carries the formula plus one, so 1499 reads back as 1498. With that formula the
    // byte reads 0 although 7 was sent; with formula 11 below the same 7 comes through.
    general.formulaPlusOne = ITCLI_API_TEST_NO_FORMULA + 1;
    general.formulaByte = 7;
    ItemCliOnGeneral(general, false);
    EXPECT_EQ(ItemCliGetFormula(5), ITCLI_API_TEST_NO_FORMULA);
    EXPECT_EQ(ItemCliGetFormulaByte(5), 0u);
    general.formulaPlusOne = 12;
    ItemCliOnGeneral(general, false);
    EXPECT_EQ(ItemCliGetFormula(5), 11u);
    EXPECT_EQ(ItemCliGetFormulaByte(5), 7u);
}

TEST_F(ItCliApiTest, KindKeyAnswersOnlyTheReadingTheFlagChooses) {
    // Items 5 and 6 carry their key in the same field, and the item's flag decides which accessor
    // returns it. The other one answers 0 and sets out to 0, so no key is left over from the call
    // before.
    const Details details(5, {}, 1, 0xABCD);
    ItemCliOnGeneralDetails(General(5), details.fields, false);
    const Details alt(6, {}, 1, 0x1234);
    ItemCliOnGeneralDetails(General(6, 2, ITEM_FLAG_KIND_KEY_ALT), alt.fields, false);
    ItemCliOnGeneral(General(7), false); // no details
    uint32_t out = 1;
    EXPECT_EQ(ItemCliGetKindKey(5, &out), 1u);
    EXPECT_EQ(out, 0xABCDu);
    EXPECT_EQ(ItemCliGetKindKeyAlt(5, &out), 0u);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(ItemCliGetKindKeyAlt(6, &out), 1u);
    EXPECT_EQ(out, 0x1234u);
    EXPECT_EQ(ItemCliGetKindKey(7, &out), 0u);
    EXPECT_EQ(ItemCliGetKindKey(8, &out), 0u) << "an unknown item never asserts";
}

TEST_F(ItCliApiTest, SingleUnmarkedNeedsQuantityOneNoCustomizerNoMark) {
    // Item 5 meets all the conditions, and 6, 7 and 8 break one each: the mark, a quantity of 2, a
    // customizer.
    MakeItem(5);
    MakeItem(6, 2, ITEM_FLAG_MARKED);
    MakeItem(7, 2, 0, {}, 2);
    MakeItem(8);
    ItemCliOnCustomizer(8, u"Maker");
    EXPECT_EQ(ItemCliIsSingleUnmarked(5), 1u);
    for (uint32_t item : {6u, 7u, 8u}) EXPECT_EQ(ItemCliIsSingleUnmarked(item), 0u) << item;
    EXPECT_EQ(ItemCliIsCustomized(8), 1u);
    EXPECT_EQ(ItemCliIsCustomized(5), 0u);
}

TEST_F(ItCliApiTest, AccessorOfAnUnknownItemOrMissingDetailsAsserts) {
    // Leaves item 5 without details, which is what the profession accessor asserts on.
    // EXPECT_DEATH runs its statement in a child process, so the assert does not end the test.
    ItemCliOnGeneral(General(5), false);
    EXPECT_DEATH(ItemCliGetData(6), "item");
    EXPECT_DEATH(ItemCliGetProfession(5), "IsDetailHigh");
    EXPECT_EQ(ItemCliValidate(6), 0u);
    EXPECT_EQ(ItemCliValidate(0), 0u);
}

// ---- General data and details

TEST_F(ItCliApiTest, GeneralMessageStoresItsFieldsAndAsksForTheFile) {
    // The top bit of the file id is not stored: 0x80000123 is kept as 0x123, the 291 in the
    // download request. No details came, so the quantity reads 1.
    ItemCliGeneral general = {5, 0x80000123, 24, 9, 0x1234, 0, 0, 0x10, 77};
    ItemCliOnGeneral(general, false);
    const ItemCliData& data = *ItemCliGetData(5);
    EXPECT_EQ(data.fileId, 0x123u);
    EXPECT_EQ(data.type, 24);
    EXPECT_EQ(data.dyeByte, 9);
    EXPECT_EQ(data.dyeColor, 0x1234);
    EXPECT_EQ(data.value, 77u);
    EXPECT_EQ(data.flags, 0x10u);
    EXPECT_EQ(ItemCliGetQuantity(5), 1u);
    EXPECT_EQ(g_itCliTestDownloads, (std::vector<std::string>{"[291] 20"}));
    general.itemId = 6;
    general.flags = ITEM_FLAG_COMPOSITE;
    ItemCliOnGeneral(general, false);
    EXPECT_EQ(g_itCliTestDownloads.size(), 1u) << "a composite's files come with its model";
    EXPECT_TRUE(AllMessages().empty()) << "a new record is no change";
}

TEST_F(ItCliApiTest, DetailsStoreTheCodeWithOneTerminator) {
    struct Case {
        const char* name;
        std::vector<uint32_t> given;
        std::vector<uint32_t> stored;
    };
    // The stored code ends with one terminator whether or not it was sent. One in the middle ends
    // the code there, so the word for 592 behind it is dropped.
    const Case cases[] = {
        {"none", {}, {ITEM_CODE_TERMINATOR}},
        {"words", {Word(587, 1), Word(592, 2)}, {Word(587, 1), Word(592, 2), ITEM_CODE_TERMINATOR}},
        {"terminator last", {Word(587, 1), ITEM_CODE_TERMINATOR}, {Word(587, 1), ITEM_CODE_TERMINATOR}},
        {"terminator inside", {Word(587, 1), 0xFFFFFFFF, Word(592, 2)}, {Word(587, 1), ITEM_CODE_TERMINATOR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second case on the item exists, so its old code must be replaced. The quantity
        // keeps 16 bits: 70000 becomes 70000 - 65536 = 4464.
        MakeItem(5, 2, 0, c.given, 70000);
        const ItCliItem* item = ItCliItemFind(5);
        EXPECT_EQ(std::vector<uint32_t>(item->code, item->code + item->codeCount), c.stored);
        EXPECT_EQ(item->quantity, 70000 & 0xFFFF);
        EXPECT_EQ(std::u16string(item->nameCode), ItCliTestNameCode(5));
        // The cached texts are coloured; the single name is the base name in its colour.
        EXPECT_EQ(std::u16string(item->singleName),
                  std::u16string(TextFormat(2365, TEXT_PARAM_SEGMENT1, ItCliTestNameCode(5).c_str())));
        EXPECT_EQ(item->description, nullptr);
    }
}

TEST_F(ItCliApiTest, GeneralMessageOnAnExistingItemClearsDetailsKeepsPriceAndNotifies) {
    MakeItem(5, 2, 0, {Word(587, 1)}, 3);
    ItemCliOnPrice(5, 250);
    ItemCliOnCustomizer(5, u"Maker");
    ItemCliOnProfession(5, 4);
    ClearMessages();
    // With false as the last argument the record stays: the code and texts go, the quantity
    // returns from 3 to 1 and the profession from 4 to CHAR_PROFESSIONS, but the price of 250 is
    // kept. With true the price is lost too.
    ItemCliOnGeneral(General(5, 7), false);
    const ItCliItem* item = ItCliItemFind(5);
    EXPECT_EQ(item->price, 250u);
    EXPECT_EQ(item->code, nullptr);
    EXPECT_EQ(item->customizer, nullptr);
    EXPECT_EQ(item->fullName, nullptr);
    EXPECT_EQ(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL, 0u);
    EXPECT_EQ(item->quantity, 1u);
    EXPECT_EQ(item->profession, CHAR_PROFESSIONS);
    EXPECT_EQ(item->data.type, 7);
    EXPECT_EQ(AllMessages(), (std::vector<ItCliTestMsg>{{ITEM_UI_CHANGED, {5}}}));
}

TEST_F(ItCliApiTest, ChangesNotifyTheViewTheInterfaceAndTheComposites) {
    MakeItem(5);
    AddItemAgent(40, 5);
    // Static so that the lambda below reaches it without a capture; it outlives the test body,
    // hence the clear.
    static std::vector<uint32_t> s_changed;
    s_changed.clear();
    g_itemCliModuleHooks.cpsOnItemDataChanged = [](uint32_t itemId) { s_changed.push_back(itemId); };
    ClearMessages();
    g_itCliTestStandIns.clear();
    ASSERT_NE(ItCliTestItemView(40), nullptr);
    const HModel modelBefore = ItCliTestItemView(40)->m_model;
    // The quantity, the customizer and the two price calls make the four notices expected below;
    // setting the price back to 0 counts as a change.
    ItemCliOnQuantity(5, 70000);
    ItemCliOnCustomizer(5, u"Maker");
    ItemCliOnPrice(5, 9);
    ItemCliOnPrice(5, 0);
    ItemCliOnProfession(5, 3); // no notice
    g_itemCliModuleHooks = {};
    EXPECT_EQ(ItemCliGetQuantity(5), 70000 & 0xFFFF);
    EXPECT_EQ(ItCliItemFind(5)->price, 0u);
    EXPECT_EQ(ItemCliGetProfession(5), 3u);
    EXPECT_EQ(Messages(ITEM_UI_CHANGED).size(), 4u);
    EXPECT_EQ(s_changed, (std::vector<uint32_t>{5, 5, 5, 5}));
    EXPECT_NE(ItCliTestItemView(40)->m_model, modelBefore) << "the view built its model again";
}

TEST_F(ItCliApiTest, ReplacingGeneralMessageRecreatesTheRecord) {
    MakeItem(5, 2, 0, {}, 4);
    ItemCliOnPrice(5, 250);
    // The item in market lists 1 and 4 (twice in 4: its first entry goes, the last takes its place).
    ItemCliMarketAppend(5, 0, 0, 0);
    ItemCliMarketCommit(1, 0);
    // Staged as 5, 7, 5, 8. Replacing item 5 takes out one entry per list, so 8 moves to the front
    // and 8, 7, 5 remain, with the second 5 still there.
    for (uint32_t a : {5u, 7u, 5u, 8u}) ItemCliMarketAppend(a, a, 0, 0);
    ItemCliMarketCommit(4, 0);
    ClearMessages();
    ItemCliOnGeneral(General(5, 2), true);
    EXPECT_EQ(ItCliItemFind(5)->price, 0u);
    EXPECT_EQ(Messages(0x100000F5), (std::vector<ItCliTestMsg>{{0x100000F5, {1}}, {0x100000F5, {4}}}));
    uint32_t value;
    const ItemCliMarketEntry* entries;
    EXPECT_EQ(ItemCliMarketGetList(1, &value, &entries), 0u);
    ASSERT_EQ(ItemCliMarketGetList(4, &value, &entries), 3u);
    EXPECT_EQ(entries[0].a, 8u);
    EXPECT_EQ(entries[1].a, 7u);
    EXPECT_EQ(entries[2].a, 5u);
    EXPECT_TRUE(Messages(ITEM_UI_CHANGED).empty()) << "a recreated record is new";
}

// ---- Removal

TEST_F(ItCliApiTest, RemovalSendsItsMessages) {
    struct Case {
        uint32_t a, item;
        std::vector<ItCliTestMsg> expected;
        bool itemLeft;
    };
    // Equal ids report the item and leave it in place. Otherwise a non-zero item is removed first
    // and a non-zero a reported after it, so 9 with 5 gives two messages in that order.
    const Case cases[] = {
        {5, 5, {{ITEM_UI_REMOVE_SAME, {5}}}, true},
        {0, 5, {{ITEM_UI_REMOVED, {5}}}, false},
        {9, 5, {{ITEM_UI_REMOVED, {5}}, {ITEM_UI_REMOVE_OTHER, {9}}}, false},
        {9, 0, {{ITEM_UI_REMOVE_OTHER, {9}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.item);
        // Two of the cases remove item 5, so it is made again for each. Where it survived, this
        // sends a change notice, which the clear below discards.
        MakeItem(5);
        ClearMessages();
        ItemCliOnRemove(c.a, c.item);
        EXPECT_EQ(AllMessages(), c.expected);
        EXPECT_EQ(ItemCliValidate(5), c.itemLeft ? 1u : 0u);
    }
}

// ---- Server data the state cannot take

TEST_F(ItCliApiTest, BadServerDataIsLoggedAndDropped) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below capture nothing and build their own data.
        void (*send)();
        const char* error;
    };
    const Case cases[] = {
        {"file id 0 on a new item",
         [] {
             ItemCliOnGeneral({8, 0, 2, 0, 0, 0, 0, 0, 0}, false);
         },
         "FileId=0, type=2"},
        {"file id 0 on an existing item",
         [] {
             // Without its top bit this file id is 0. The last argument asks to replace item 5, so
             // the id must be checked before the old record is destroyed, or the digest would
             // differ.
             ItemCliOnGeneral({5, 0x80000000, 3, 0, 0, 0, 0, 0, 0}, true);
         },
         "FileId=0, type=3"},
        {"file id 0 with details",
         [] {
             const Details details(5, {Word(587, 9)}, 6);
             ItemCliOnGeneralDetails({5, 0, 4, 0, 0, 0, 0, 0, 0}, details.fields, false);
         },
         "FileId=0, item name=5. type=4"},
        {"details before the general data",
         [] {
             const Details details(8);
             ItemCliOnDetails(details.fields);
         },
         "no item 8"},
        {"item id at the bound", [] { ItemCliOnGeneral(General(ITEM_ID_LIMIT), false); }, "outside"},
        {"item id 0", [] { ItemCliOnGeneral(General(0), false); }, "outside"},
        {"formula past the table",
         [] {
             ItemCliGeneral general = General(8);
             general.formulaPlusOne = ITCLI_API_TEST_NO_FORMULA + 2;
             ItemCliOnGeneral(general, false);
         },
         "formula"},
        {"quantity of an unknown item", [] { ItemCliOnQuantity(8, 2); }, "no item 8"},
        {"customizer of an unknown item", [] { ItemCliOnCustomizer(8, u"x"); }, "no item 8"},
        {"price of an unknown item", [] { ItemCliOnPrice(8, 2); }, "no item 8"},
        {"profession of an unknown item", [] { ItemCliOnProfession(8, 2); }, "no item 8"},
        {"removal of an unknown item", [] { ItemCliOnRemove(9, 8); }, "no item 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeItem(5, 2, 0, {Word(587, 1)}, 3);
        ItemCliOnPrice(5, 40);
        const ItCliTestDigest before = Digest();
        ClearMessages();
        g_itCliTestErrors.clear();
        g_itCliTestStandIns.clear();
        c.send();
        EXPECT_EQ(ItCliTestErrorCount(c.error), 1u);
        EXPECT_EQ(g_itCliTestErrors.size(), 1u);
        EXPECT_TRUE(Digest() == before);
        EXPECT_TRUE(AllMessages().empty());
        EXPECT_TRUE(g_itCliTestStandIns.empty());
    }
    ItemCliOnPrice(8, 0); // clearing the price of an unknown item (342) is nothing to log
    // The 1 is the error of the last table case, as the list is cleared at the start of a case;
    // the call above added none.
    EXPECT_EQ(ItCliTestErrorCount(), 1u);
}

// ---- Reset

TEST_F(ItCliApiTest, ResetLeavesNoItemAndNoTimer) {
    // Ids run from 1000 to 20000 in steps of 1000. The customizer and the assignment below give
    // the reset a text and a timer to clear along with the records.
    for (uint32_t id = 1; id <= 20; ++id) MakeItem(id * 1000, 2, 0, {Word(587, id)});
    ItemCliOnCustomizer(1000, u"Maker");
    ItemCliOnAssign(2000, 7, 30);
    ItemCliReset();
    EXPECT_TRUE(m_context->items.Count() == 0);
    EXPECT_EQ(m_context->timers.Head(), nullptr);
    EXPECT_EQ(ItemCliValidate(1000), 0u);
    MakeItem(5); // the state stays usable; the destroyer frees what is left (LSan)
    ItemCliOnAssign(5, 7, 30);
}

TEST_F(ItCliApiTest, MatchFlagIsSetOnceAndOutlivesTheReset) {
    EXPECT_EQ(ItemCliGetMatchFlag(), 0u);
    ItemCliSetMatchFlag();
    ItemCliSetMatchFlag();
    EXPECT_EQ(ItemCliGetMatchFlag(), 1u);
    // A reset does not clear the flag, so the 0 expected at the start needs a fixture that begins
    // with new state.
    ItemCliReset();
    EXPECT_EQ(ItemCliGetMatchFlag(), 1u);
}

} // namespace
