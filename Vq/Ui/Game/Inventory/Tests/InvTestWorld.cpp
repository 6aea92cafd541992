// InvTestWorld.cpp: the scripted item world and the fixture of the inventory windows' tests.
#include "Vq/Ui/Game/Inventory/Tests/InvTestWorld.h"

#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/Inventory/Inv.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include <string>

namespace {

// Dereferences the current world with no null check, so it works only between the fixture's SetUp,
// which sets the pointer, and its TearDown, which clears it. The captureless lambdas below reach
// the running test's data through it.
InvTestWorld& InvW() {
    return *InvTestWorldCurrent();
}
// Null means the id is not in the world, and the calls below turn that into their "no such item"
// answers. The pointer leads into the map's own node, so adding other items does not invalidate
// it.
const InvTestItem* InvFind(uint32_t item) {
    auto it = InvW().items.find(item);
    return it == InvW().items.end() ? nullptr : &it->second;
}
// Appends to the same list that the fixture's listener writes to, so direct calls and broadcast
// requests stay in the order they happened.
void InvCall(const std::string& line) {
    InvW().calls.push_back(line);
}
std::string InvNum(uint32_t v) {
    return std::to_string(v);
}

} // namespace

// Hands out a reference to the pointer itself, so the fixture can assign through the call. It is
// null until a SetUp has run.
InvTestWorld*& InvTestWorldCurrent() {
    static InvTestWorld* s_world = nullptr;
    return s_world;
}

// Starts from the default table and replaces entries one by one; an entry not assigned here keeps
// its default. Queries read the world live, so a test may change items or bags after SetUp.
// Requests are only written down and answered with true: no item or bag moves, and a test that
// needs the result must change the world itself.
InvCalls InvTestCalls() {
    InvCalls c = InvDefaultCalls();
    c.itemValid = [](uint32_t item) { return InvFind(item) != nullptr; };
    // For an unknown item out is left as the caller had it, and only the false result tells.
    c.itemInfo = [](uint32_t item, InvItemInfo* out) {
        const InvTestItem* i = InvFind(item);
        if (i) *out = {i->type, i->flags, i->dye};
        return i != nullptr;
    };
    // An unknown item has quantity 0, though a listed one defaults to 1. The same split holds for
    // the inventory below: 0 when unknown, 1 by default.
    c.itemQuantity = [](uint32_t item) { return InvFind(item) ? InvFind(item)->quantity : 0u; };
    c.itemEquippable = [](uint32_t item) { return InvFind(item) && InvFind(item)->equipMask != 0; };
    c.itemEquipMask = [](uint32_t item) { return InvFind(item) ? InvFind(item)->equipMask : 0u; };
    c.itemEquipSlot = [](uint32_t item) { return InvFind(item) ? InvFind(item)->equipSlot : ITEM_EQUIP_SLOTS; };
    c.itemOwnBag = [](uint32_t item, uint32_t* bagSlot, uint32_t* count) {
        const InvTestItem* i = InvFind(item);
        *bagSlot = i ? i->ownBag : ITEM_BAG_SLOTS;
        *count = i ? i->ownCount : 0;
    };
    c.itemEquipSetMask = [](uint32_t item) { return InvFind(item) ? InvFind(item)->setMask : 0u; };
    c.itemInventory = [](uint32_t item) { return InvFind(item) ? InvFind(item)->inventory : 0u; };
    c.itemProperty603 = [](uint32_t item) { return InvFind(item) ? InvFind(item)->property603 : 0u; };
    // The fallbacks 10 here and 1498 below equal the defaults in InvTestItem, so an unknown item
    // and a plain one answer alike.
    c.itemToolKind = [](uint32_t item) { return InvFind(item) ? InvFind(item)->toolKind : 10u; };
    c.itemFormula = [](uint32_t item) { return InvFind(item) ? InvFind(item)->formula : 1498u; };
    // The flag is read from the component alone; the target need only exist.
    c.upgradeFits = [](uint32_t component, uint32_t target) {
        return InvFind(component) && InvFind(target) && InvFind(component)->fits;
    };
    c.typeEquipSlot = [](uint32_t type) { return type == 11 ? 4u : type == 24 ? 0u : ITEM_EQUIP_SLOTS; };
    c.itemName = [](uint32_t item, uint32_t) -> const wchar* { return InvFind(item) ? nullptr : nullptr; };
    // The slot is signed, so the range check has to reject negatives before indexing: -1 and
    // ITEM_BAG_SLOTS both give 0.
    c.bagItemId = [](int32_t bagSlot) {
        return bagSlot >= 0 && bagSlot < (int32_t)ITEM_BAG_SLOTS ? InvW().bagItem[bagSlot] : 0u;
    };
    c.bagSlotCount = [](int32_t bagSlot) {
        return bagSlot >= 0 && bagSlot < (int32_t)ITEM_BAG_SLOTS ? (uint32_t)InvW().bags[bagSlot].size() : 0u;
    };
    // A slot without a bag returns before the Clear, leaving out's old contents in place. For a
    // real bag empty places are passed on as zeros, so a fresh bag of 5 yields five entries and an
    // entry's index is its place.
    c.bagItems = [](int32_t bagSlot, TArray<uint32_t>* out) {
        if (bagSlot < 0 || bagSlot >= (int32_t)ITEM_BAG_SLOTS || !InvW().bagItem[bagSlot]) return;
        out->Clear();
        for (uint32_t item : InvW().bags[bagSlot]) out->Add(item);
    };
    c.controlledAgent = [] { return InvW().controlled; };
    c.playerInventory = [] { return 1u; };
    c.altSilhouettes = [] { return false; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    // Appends without clearing, unlike bagItems, so entries already in out stay in front.
    c.tradeOffered = [](TArray<uint32_t>* out) {
        for (uint32_t item : InvW().offered) out->Add(item);
    };
    // Inventory 1 is the one playerInventory names, and it belongs to the controlled agent; other
    // inventories have no agent.
    c.inventoryAgent = [](uint32_t inventory) { return inventory == 1 ? InvW().controlled : 0u; };
    c.osKeyName = [](uint32_t) -> const wchar* { return nullptr; };
    c.mobileHud = [] { return InvW().mobile; };
    c.prefValue = [](uint32_t pref) { return pref == INV_PREF_BAG ? InvW().pref9 : 0u; };
    // Only the bag preference is stored and can be read back. Writes to others are logged all the
    // same, and prefValue keeps answering 0 for them.
    c.setPrefValue = [](uint32_t pref, uint32_t value) {
        if (pref == INV_PREF_BAG) InvW().pref9 = value;
        InvCall("pref " + InvNum(pref) + " " + InvNum(value));
    };
    c.playSound = [](uint32_t id) { InvCall("sound " + InvNum(id)); };
    // The line is the number followed by the arguments in order: moving 1 to 2 logs "116 1 2".
    c.moveBagSlot = [](uint32_t from, uint32_t to) {
        InvCall("116 " + InvNum(from) + " " + InvNum(to));
        return true;
    };
    // bagSlot is signed and bypasses InvNum, so -1 is logged as "-1" and not as 4294967295.
    c.equipBag = [](uint32_t item, int32_t bagSlot) {
        InvCall("107 " + InvNum(item) + " " + std::to_string(bagSlot));
        return true;
    };
    c.moveBag = [](uint32_t item, uint32_t bagSlot, uint32_t slot) {
        InvCall("125 " + InvNum(item) + " " + InvNum(bagSlot) + " " + InvNum(slot));
        return true;
    };
    c.destroyItem = [](uint32_t item) {
        InvCall("105 " + InvNum(item));
        return true;
    };
    c.useItem = [](uint32_t item) {
        InvCall("126 " + InvNum(item));
        return true;
    };
    c.useOn = [](uint32_t tool, uint32_t target) {
        InvCall("108 " + InvNum(tool) + " " + InvNum(target));
        return true;
    };
    c.salvage = [](uint32_t inventory, uint32_t tool, uint32_t target) {
        InvCall("119 " + InvNum(inventory) + " " + InvNum(tool) + " " + InvNum(target));
        return true;
    };
    c.dyeItem = [](uint32_t target, uint32_t dye) {
        InvCall("106 " + InvNum(target) + " " + InvNum(dye));
        return true;
    };
    c.takeFromBook = [](uint32_t item, uint32_t page, uint32_t bagSlot, uint32_t slot) {
        InvCall("103 " + InvNum(item) + " " + InvNum(page) + " " + InvNum(bagSlot) + " " + InvNum(slot));
        return true;
    };
    c.unequip = [](uint32_t agent, uint32_t equipSlot, uint32_t bagSlot, uint32_t slot) {
        InvCall("unequip " + InvNum(agent) + " " + InvNum(equipSlot) + " " + InvNum(bagSlot) + " " + InvNum(slot));
        return true;
    };
    c.acceptAuxBag = [] {
        InvCall("115");
        return true;
    };
    // The dye is written only when it is not 0: art 7, flags 2 logs "overlay 7 2", and with dye 5
    // "overlay 7 2 dye 5". The counter is separate from the log, so it keeps its total after
    // Calls() empties the lines.
    c.overlayTexture = [](uint32_t art, uint32_t flags, uint32_t dye, uint32_t) -> HGrTexture {
        InvCall("overlay " + InvNum(art) + " " + InvNum(flags) + (dye ? " dye " + InvNum(dye) : ""));
        ++InvW().overlays;
        const uint32_t white = 0xFFFFFFFF;
        return GrTextureCreateColor(&white);
    };
    return c;
}

// The world pointer is set before the tables, whose lambdas dereference it, and the frames are
// created last, with the tables already in place. The tables are passed by address, which is why
// they are members and not locals. A derived fixture calls this before adding its bags.
void InvTest::SetUp() {
    FrameTest::SetUp();
    OpenWindow();
    InvTestWorldCurrent() = &m_world;
    m_calls = InvTestCalls();
    InvSetCallsForTest(&m_calls);
    // The places' pictures: no icons, no files, no tint.
    m_image = GmCtlItemImageQuietCalls([](uint32_t item) { return InvFind(item) ? InvFind(item)->quantity : 0u; });
    GmCtlItemImageSetCallsForTest(&m_image);
    m_equip = InvEquipDefaultCalls();
    m_equip.controlledAgent = [] { return InvW().controlled; };
    // Gives the controlled agent inventory 1, in agreement with playerInventory and inventoryAgent
    // in the item calls.
    m_equip.agentInventory = [](uint32_t agent) { return agent == InvW().controlled ? 1u : 0u; };
    // active is optional, so it is tested before the write; the returned 0 means nothing is worn.
    m_equip.equipped = [](uint32_t, uint32_t, uint32_t* active) {
        if (active) *active = 0;
        return 0u;
    };
    m_equip.isHero = [](uint32_t) { return false; };
    m_equip.playerFlag11 = [] { return false; };
    m_equip.mapKind = [] { return 1u; };
    m_equip.mobileHud = [] { return InvW().mobile; };
    m_equip.ownGuildIndex = [] { return 0u; };
    m_equip.guildStatus = [](uint32_t) { return 0u; };
    m_equip.displayFlags = [] { return 0u; };
    m_equip.requestVisibility = [](uint32_t, uint32_t) {};
    m_equip.backgroundTexture = [](uint32_t) { return (HGrTexture) nullptr; };
    InvEquipSetCallsForTest(&m_equip);
    m_doll = GmAgentDollDefaultCalls();
    // Stands in for the doll's own frame procedure and handles no message.
    m_doll.dollProc = [](const FrameMsgHdr*, uintptr_t, void*) { return 0; };
    m_doll.controlled = [] { return InvW().controlled; };
    m_doll.controlledAppearance = [] { return 0u; };
    m_doll.charRecord = [](uint32_t) { return 0u; };
    m_doll.heroModel = [](uint32_t, uint32_t* hero) {
        *hero = 0;
        return (HComposite) nullptr;
    };
    m_doll.petModel = [](uint32_t) { return (HComposite) nullptr; };
    m_doll.viewModel = [](uint32_t) { return (HComposite) nullptr; };
    m_doll.ownGuildCape = []() -> const GmDollDyeRecord* { return nullptr; };
    m_doll.displayFlags = [] { return 0u; };
    m_doll.inventory = [](uint32_t) { return 0u; };
    m_doll.mapKind = [] { return 1u; };
    m_doll.missionFlags = [] { return 0u; };
    m_doll.agentName = [](uint32_t) { return (const wchar*)nullptr; };
    GmAgentDollSetCallsForTest(&m_doll);
    m_gold = GmGoldDefaultCalls();
    m_gold.gold = [] { return 0u; };
    m_gold.storageGold = [] { return 0u; };
    GmGoldSetCallsForTest(&m_gold);
    m_roster = GmPosseRosterDefaultCalls();
    m_roster.controlledAgent = [] { return InvW().controlled; };
    m_roster.heroEnum = [](unsigned*) -> const CharCliHeroActive* { return nullptr; };
    GmPosseRosterSetCallsForTest(&m_roster);
    InContext([this] {
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1000, 800});
        // Turns each notification that reaches the parent into a text note for Notes(). The child
        // code comes first, so code 1 sending notification 7 with word 4 reads "1:7 4".
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId < FRAME_NOTIFY_EX) return 0; // the toolkit's own
            std::string note = std::to_string(n.childCode) + ":" + std::to_string(n.notifyId);
            // The answer is written through lparam, using m_companion as it stands at that moment,
            // so a test sets it before creating the window. A query with a null lparam falls
            // through and is noted like the rest.
            if (n.notifyId == INV_NOTIFY_QUERY_COMPANION && n.lparam) {
                *(uint32_t*)n.lparam = m_companion;
                return 0; // the query is not noted: tests count what the window does with the answer
            }
            // Words below this are values; above it, records of the sender's (only the move drop is read).
            constexpr uintptr_t POINTERS = 0x100000;
            // A move drop is read as a record only when its word is large enough to be an address.
            // Item 55 dropped as a split adds " 55 split"; a small word is printed as a number by
            // the last branch.
            if (n.notifyId == INV_SLOT_NOTIFY_MOVE_DROP && n.wparam >= POINTERS) {
                const InvSlotMoveDrop& drop = *(const InvSlotMoveDrop*)n.wparam;
                note += " " + std::to_string(drop.item) + (drop.split ? " split" : "");
            } else if (n.wparam >= POINTERS) {
                note += " ptr";
            } else {
                note += " " + std::to_string(n.wparam);
            }
            m_notes.push_back(note);
            return 0;
        });
        m_listener = Create();
        const struct {
            uint32_t id;
            const char* name;
        } requests[] = {
            {UI_MSG_ITEM_MOVE_REQUEST, "move"}, {UI_MSG_EQUIP_REQUEST, "equip"}, {UI_MSG_DYE_REQUEST, "dye"},
            {UI_MSG_ITEM_UPGRADE_REQUEST, "upgrade"}, {UI_MSG_SALVAGE_PENDING, "salvage pending"},
        };
        for (const auto& r : requests) {
            FrameSubscribeMsg(m_listener, r.id);
            // The name and id are copied and captured by value because the handler runs long after
            // this loop and its table are gone.
            const std::string name = r.name;
            const uint32_t id = r.id;
            On(m_listener, id, [this, name, id](const FrameMsgHdr*, uintptr_t msg, void*) {
                const uint32_t* w = (const uint32_t*)msg;
                std::string line = name;
                // The payload is read as raw words, so the count must not exceed the record's
                // length: four for move and upgrade, two for the others. A dye request of 30 and
                // 41 logs "dye 30 41", and a null payload logs the name alone.
                const unsigned words = id == UI_MSG_ITEM_MOVE_REQUEST || id == UI_MSG_ITEM_UPGRADE_REQUEST ? 4 : 2;
                for (unsigned i = 0; w && i < words; ++i) line += " " + std::to_string(w[i]);
                m_world.calls.push_back(line);
                return 0;
            });
        }
    });
    // Comes after the frames are made, so that what their creation logged does not reach the test.
    LogClear();
}

// Undoes SetUp in reverse. The frames go first, while the call tables and the world are still
// there for anything they ask during destruction; windows from Make are children of the parent and
// go with it. The tables are then withdrawn before the members holding them die.
void InvTest::TearDown() {
    InContext([this] {
        FrameDestroy(m_parent);
        FrameDestroy(m_listener);
    });
    InvSetCallsForTest(nullptr);
    GmCtlItemImageSetCallsForTest(nullptr);
    GmPosseRosterSetCallsForTest(nullptr);
    GmGoldSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
    InvEquipSetCallsForTest(nullptr);
    InvTestWorldCurrent() = nullptr;
    FrameTest::TearDown();
}

// The frame is created first and sized afterwards, so its creation handling runs before the
// rectangle is set. code becomes the prefix in Notes(); frames made with the default all show as
// "1:", so a test with several needs distinct codes to tell them apart.
uint32_t InvTest::Make(FrameProc proc, uintptr_t createParam, MathVec2 size, uint32_t style, uint32_t code) {
    uint32_t frame = 0;
    InContext([&] {
        frame = FrameCreate(m_parent, style, code, proc, createParam, nullptr);
        FrameSetRect(frame, {10, 10}, size);
    });
    return frame;
}

// Reading empties the list: two notes give "1:8 0, 1:7 1", and a second call straight after gives
// "". A test can call it once after making a window to discard the notes of its creation.
std::string InvTest::Notes() {
    std::string joined;
    for (const std::string& note : m_notes) joined += (joined.empty() ? "" : ", ") + note;
    m_notes.clear();
    return joined;
}
