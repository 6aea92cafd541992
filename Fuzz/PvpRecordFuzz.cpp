// PvpRecordFuzz.cpp: random PvP equipment record entries (agent, page, slot, profession, item index, item
// type, up to three upgrades) and random unlock bit arrays driven through an item list and an unlock list:
// filters, selections of the record's indexes, clicks, equip messages, unlock and attribute changes. After
// every step the selection names a shown row or nothing, every row's code lies in its table, locked rows are
// disabled and never highlighted, and an unlock list holds a no-upgrade row exactly when it holds others.
// The same bytes then drive the creation window: random equipment records (entries of any slot, item,
// upgrade count and ids), professions, agents, record and unlock broadcasts, page switches, row clicks, the
// equip option, confirmations and create presses. Nothing may assert; every create request stays within what
// the item module accepts (item below 340, at most three upgrades below 390, slot at most 9).
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input opens the window
// anew in a fresh frame context, and the window builds its item and unlock pages with a row for each table
// entry when it is made.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/DlgMsg.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCalls.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCreate.h"
#include "Vq/Ui/Game/PvpItem/PvpItemList.h"
#include "Vq/Ui/Game/PvpItem/PvpItemListFrame.h"
#include "Vq/Ui/Game/PvpItem/Tests/PvpItemTestTables.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Item i: a type of the pages, professions 1-11, chapters 0-3, kind bits 1-3; every seventh unused.
// Unlock i: types 0-46 by steps, chapters 0-3, every fifth hidden, professions 1-11.
bool PvpRecordFuzzLoadRows() {
    static const uint32_t types[] = {5, 15, 26, 32, 35, 2, 22, 27, 28, 36, 12, 24, 39, 16, 7, 13, 19, 4};
    return PvpItemTestLoad(
        [](uint32_t i) {
            return PvpItemTestItemRow{i % 7 != 0, types[i % 18], 1 + i % 11, i % 4, 1 + i % 3};
        },
        [](uint32_t i) {
            return PvpItemTestUnlockRow{i % 9 != 0, (i * 7) % 47, i % 4, 1 + i % 3, i % 5 == 0 ? 1u : i % 3,
                                        1 + i % 11};
        });
}

struct PvpRecordFuzzWorld {
    uint32_t controlled = 1;
    uint32_t chapters = 0xF;
    TBitArray bits;
    uint32_t equipped = 0, flags = 0, rank = 0;
};
PvpRecordFuzzWorld s_pvpFuzz;

void PvpRecordFuzzCalls() {
    PvpItemListCalls calls{};
    calls.controlledAgent = [] { return s_pvpFuzz.controlled; };
    calls.chapterMaskPvp = [] { return s_pvpFuzz.chapters; };
    calls.unlockBits = []() -> const TBitArray* { return &s_pvpFuzz.bits; };
    calls.agentInventory = [](uint32_t agent) { return agent ^ 0x40; };
    calls.equipped = [](uint32_t, uint32_t) { return s_pvpFuzz.equipped; };
    calls.itemFlags = [](uint32_t) { return s_pvpFuzz.flags; };
    calls.requirement = [](uint32_t item, uint32_t* attribute, uint32_t* level) {
        *attribute = item * 13 % 70, *level = item % 16;
        return item % 4 ? 1u : 0u;
    };
    calls.attributeRank = [](uint32_t, uint32_t attribute) { return (s_pvpFuzz.rank + attribute) % 16; };
    PvpItemListSetCallsForTest(&calls);
}

#define PVP_FUZZ_CHECK(cond)                                                                                 \
    do {                                                                                                     \
        if (!(cond)) FuzzCheckFailed("PvpRecordFuzz", #cond, __LINE__, data, size);                          \
    } while (0)

void PvpRecordFuzzCheck(const PvpItemList& list, const uint8_t* data, size_t size) {
    const uint32_t count = list.IsUnlock() ? ITEM_PVP_UNLOCK_COUNT : ITEM_PVP_ITEM_COUNT;
    bool row0 = false;
    unsigned highlighted = 0;
    for (const PvpItemListRow& row : list.Rows()) {
        PVP_FUZZ_CHECK(row.code < count);
        row0 |= row.code == 0;
        if (row.locked) PVP_FUZZ_CHECK(!row.look.enabled && !row.selected);
        highlighted += row.selected;
    }
    PVP_FUZZ_CHECK(highlighted <= 1);
    if (list.IsUnlock()) PVP_FUZZ_CHECK(row0 == (list.Rows().size() > 0));
    if (list.Selection() >= 0) {
        const PvpItemListRow* row = list.Row((uint32_t)list.Selection());
        PVP_FUZZ_CHECK(row && row->shown);
    }
}

void PvpRecordFuzzNotify(void*, int32_t) {}

// ---- The creation window

struct PvpWindowFuzzWorld {
    ItemCliEquipSpec record;
    uint32_t ready = 1, unlocksReady = 1, profession = 1, itemType = 2;
    const uint8_t* data = nullptr;
    size_t size = 0;
};
PvpWindowFuzzWorld s_pvpWindow;
uint32_t s_pvpWindowFrame = 0;
const CharCliHeroActive s_pvpFuzzHero = {2, 1, 2 ^ 0x40, 0, 0, 0, 0};

int32_t PvpWindowFuzzDoll(const FrameMsgHdr*, uintptr_t, void*) {
    return 0;
}

void PvpWindowFuzzSend(uint32_t, uint32_t item, unsigned count, const uint32_t* upgrades, uint32_t,
                       uint32_t slot, uint32_t) {
    const uint8_t* data = s_pvpWindow.data;
    const size_t size = s_pvpWindow.size;
    PVP_FUZZ_CHECK(item < ITEM_PVP_ITEM_COUNT && count <= 3 && slot <= 9);
    for (unsigned i = 0; i < count && i < 3; ++i)
        PVP_FUZZ_CHECK(upgrades[i] && upgrades[i] < ITEM_PVP_UNLOCK_COUNT);
}

void PvpWindowFuzzCalls() {
    PvpItemCalls calls = PvpItemDefaultCalls();
    calls.unlockText = [](uint32_t, const wchar** t, const wchar** b) { *t = *b = nullptr; };
    calls.pvpItemText = [](uint32_t, const wchar** t, const wchar** b) { *t = *b = nullptr; };
    calls.itemText = [](uint32_t, const wchar** t, const wchar** b) { *t = *b = nullptr; };
    calls.chapterText3 = [](uint32_t) { return 0u; };
    calls.upgradeSlotText = [](uint32_t, uint32_t) { return 100298u; };
    calls.playSound = [](uint32_t) {};
    calls.pvpCharacter = [] { return 1u; };
    calls.unlocksReady = [] { return s_pvpWindow.unlocksReady; };
    calls.requestPvpEquipment = [](uint32_t) {};
    calls.pvpEquipmentReady = [](uint32_t) { return s_pvpWindow.ready; };
    calls.pvpEquipment = [](uint32_t, ItemCliEquipSpec* out) {
        *out = s_pvpWindow.record;
        return 1u;
    };
    calls.sendCreate = PvpWindowFuzzSend;
    calls.heroProfession = [](uint32_t) { return s_pvpWindow.profession; };
    calls.primaryProfession = [](uint32_t) { return s_pvpWindow.profession; };
    calls.itemType = [](uint32_t) { return s_pvpWindow.itemType; };
    PvpItemSetCallsForTest(&calls);
    static const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls();
    GmCtlItemImageSetCallsForTest(&image);
    GmPosseRosterCalls roster{};
    roster.controlledAgent = [] { return s_pvpFuzz.controlled; };
    roster.heroEnum = [](unsigned* index) -> const CharCliHeroActive* {
        return (*index)++ == 0 ? &s_pvpFuzzHero : nullptr;
    };
    GmPosseRosterSetCallsForTest(&roster);
    GmAgentDollCalls doll = GmAgentDollDefaultCalls();
    doll.dollProc = PvpWindowFuzzDoll;
    doll.controlled = [] { return s_pvpFuzz.controlled; };
    doll.controlledAppearance = [] { return 0u; };
    doll.charRecord = [](uint32_t) { return 0u; };
    doll.heroModel = [](uint32_t, uint32_t* hero) {
        *hero = 0;
        return (HComposite) nullptr;
    };
    doll.petModel = [](uint32_t) { return (HComposite) nullptr; };
    doll.viewModel = [](uint32_t) { return (HComposite) nullptr; };
    doll.ownGuildCape = []() -> const GmDollDyeRecord* { return nullptr; };
    doll.displayFlags = [] { return 0u; };
    doll.inventory = [](uint32_t) { return 0u; };
    doll.mapKind = [] { return 1u; };
    doll.missionFlags = [] { return 0u; };
    doll.agentName = [](uint32_t) { return (const wchar*)nullptr; };
    GmAgentDollSetCallsForTest(&doll);
}

void PvpWindowFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_pvpWindowFrame = FrameCreate(0, 0, 39, PvpItemCreate, 0, nullptr);
    FrameSetRect(s_pvpWindowFrame, {0, 0}, {700, 500});
}

void PvpWindowFuzzEntry(FuzzReader& in) {
    static const uint32_t values[] = {0,   1,   2,   3,   4,   5,      8,         9,
                                      10, 255, 339, 340, 389, 390, 0xFFFF, 0xFFFFFFFF};
    ItemCliEquipSpec& r = s_pvpWindow.record;
    r.count = in.Byte() % 10;
    ItemCliEquipSpecRecord& e = r.entries[in.Byte() % ITEM_EQUIP_SPEC_ENTRIES];
    e.first = in.Pick(values);
    e.second = in.Pick(values);
    e.valueCount = in.Pick(values);
    for (uint32_t& v : e.values) v = in.Pick(values);
}

void PvpWindowFuzz(const uint8_t* data, size_t size) {
    FuzzReader in{data, size, 0};
    s_pvpWindow = PvpWindowFuzzWorld();
    s_pvpWindow.data = data;
    s_pvpWindow.size = size;
    s_pvpWindow.profession = in.Byte() % 13;
    PvpWindowFuzzEntry(in);
    PvpWindowFuzzCalls();
    // The pickers' and pictures' art is read from an archive.
    static const HArchive s_archive = FuzzArchiveOpen("PvpRecordFuzz");
    (void)s_archive;
    FuzzFrameStart(PvpWindowFuzzStart);
    const uint32_t w = s_pvpWindowFrame;
    while (in.More() && FrameIsValid(w)) {
        const uint32_t pages = FrameGetChild(w, PVP_ITEM_CREATE_CHILD_PAGES);
        switch (in.Byte() % 10) {
        case 0: {
            const ItemUiInventory ready = {in.Byte()};
            s_pvpWindow.ready = in.Byte() & 1;
            FrameBroadcastMsg(ITEM_UI_EQUIP_SPEC_READY, (uintptr_t)&ready, nullptr);
            break;
        }
        case 1:
            s_pvpWindow.unlocksReady = in.Byte() & 1;
            FrameBroadcastMsg(UI_MSG_ITEM_UNLOCKS_REPLACED, 0, nullptr);
            break;
        case 2:
            if (const uint32_t roster = FrameGetChild(w, PVP_ITEM_CREATE_CHILD_ROSTER))
                FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_SET_AGENT, 1 + in.Byte() % 3, nullptr);
            break;
        case 3:
            if (const uint32_t create = FrameGetChild(w, PVP_ITEM_CREATE_CHILD_CREATE)) CtlBtnClick(create);
            break;
        case 4:
            if (const uint32_t equip = FrameGetChild(w, PVP_ITEM_CREATE_CHILD_EQUIP))
                CtlBtnSetChecked(equip, in.Byte() & 1);
            break;
        case 5:
            if (pages) CtlPageSelectPage(pages, (int32_t)(in.Byte() % PVP_ITEM_PAGES));
            break;
        case 6: { // a row pressed in one of a page's lists
            const int32_t pageCode = (int32_t)(in.Byte() % PVP_ITEM_PAGES);
            const uint32_t page = pages ? CtlPageGetPageFrame(pages, pageCode) : 0;
            const uint32_t list = page ? FrameGetChild(page, 3 + in.Byte() % 4) : 0;
            const uint32_t code = in.Byte() % 8;
            if (const uint32_t row = list ? PvpItemListRowFrame(list, code) : 0)
                FrameNotify(row, PVP_ITEM_ENTRY_NOTIFY_CLICKED, code, 0);
            break;
        }
        case 7: { // the confirmation or the notice answered
            const bool confirm = in.Byte() & 1;
            const uint32_t child = confirm ? PVP_ITEM_CREATE_CHILD_CONFIRM : PVP_ITEM_CREATE_CHILD_NOTICE;
            if (const uint32_t box = FrameGetChild(w, child))
                FrameNotify(box, confirm ? DLG_MSG_RESULT_YES : DLG_MSG_RESULT_OK, 0, 0);
            break;
        }
        case 8:
            PvpWindowFuzzEntry(in);
            s_pvpWindow.profession = in.Byte() % 13;
            s_pvpWindow.itemType = in.Byte() % 48;
            s_pvpFuzz.equipped = in.Byte() % 4;
            s_pvpFuzz.flags = in.Word();
            break;
        default: FuzzFramePass(in.Byte() * 4u); break;
        }
    }
    if (FrameIsValid(w)) FrameDestroy(w);
    s_pvpWindowFrame = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    PvpItemSetCallsForTest(nullptr);
    GmCtlItemImageSetCallsForTest(nullptr);
    GmPosseRosterSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
}

} // namespace

int PvpRecordFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = PvpRecordFuzzLoadRows();
    if (!loaded) abort();
    PvpRecordFuzzCalls();
    s_pvpFuzz = PvpRecordFuzzWorld();
    FuzzReader in{data, size, 0};
    // The account's unlock bits: up to 16 words.
    const unsigned words = in.Byte() % 17;
    for (unsigned w = 0; w < words; ++w) {
        const uint32_t word = in.Word();
        for (unsigned b = 0; b < 32; ++b)
            if (word >> b & 1) s_pvpFuzz.bits.SetBit(w * 32 + b);
    }
    static const uint32_t agents[] = {1, 2, 3};
    static const uint32_t masks[] = {1, 2, 3, 4, 0xFFFFFFFF};
    PvpItemList items(1, in.Pick(masks), false, PvpRecordFuzzNotify, nullptr);
    PvpItemList unlocks(1, in.Pick(masks), true, PvpRecordFuzzNotify, nullptr);
    while (in.More()) {
        // One record entry: the agent, its page and slot, its profession, its item and upgrades.
        static const uint32_t small[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        static const uint32_t types[] = {0, 2, 4, 5, 7, 12, 13, 16, 19, 22, 26, 28, 37, 39, 40, 46};
        static const uint32_t indexes[] = {0, 1, 2, 3, 8, 17, 100, 339, 340, 389, 390, 0xFFFFFFFF};
        const uint32_t agent = in.Pick(agents);
        const uint32_t page = in.Pick(small);
        const PvpItemListFilter filter{agent, page, in.Pick(types), in.Pick(small), in.Pick(small)};
        const uint8_t action = in.Byte();
        switch (action % 9) {
        case 0: items.Filter(filter); break;
        case 1: unlocks.Filter(filter); break;
        case 2: items.SelectQuiet((int32_t)in.Pick(indexes)); break;
        case 3: unlocks.SelectQuiet((int32_t)in.Pick(indexes)); break;
        case 4: (action & 0x10 ? items : unlocks).Click(in.Pick(indexes)); break;
        case 5:
            s_pvpFuzz.equipped = in.Pick(indexes), s_pvpFuzz.flags = in.Word();
            items.OnItemEquipped(agent ^ 0x40, s_pvpFuzz.equipped, filter.slot);
            break;
        case 6:
            items.OnItemUnequipped(agent ^ 0x40, s_pvpFuzz.equipped, filter.slot);
            s_pvpFuzz.equipped = 0;
            items.OnItemRemoved(agent ^ 0x40, 0);
            break;
        case 7: {
            const uint32_t bit = in.Pick(indexes) % ITEM_PVP_UNLOCK_COUNT;
            s_pvpFuzz.bits.SetBit(bit);
            s_pvpFuzz.chapters = in.Byte() & 0xF;
            items.OnUnlockChanged();
            unlocks.OnUnlockChanged();
            break;
        }
        default:
            s_pvpFuzz.rank = in.Byte();
            s_pvpFuzz.controlled = in.Pick(agents);
            items.OnAttribChanged();
            break;
        }
        PvpRecordFuzzCheck(items, data, size);
        PvpRecordFuzzCheck(unlocks, data, size);
        for (uint32_t code : {0u, 1u, 389u}) PvpItemUnlockIsLocked(code);
    }
    s_pvpFuzz.controlled = 1;
    PvpWindowFuzz(data, size);
    PvpItemListSetCallsForTest(nullptr);
    return 0;
}
