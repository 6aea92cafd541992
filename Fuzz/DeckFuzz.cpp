// DeckFuzz.cpp: the deck builder's skills pane over a fake character, account and mission whose skill
// inventories (ids past the skill table, skill 0, copies of any count), unlocked-skill sets, hero lists,
// bar skills, sealed decks (dealt lists past 1,000 skills, any settings) and mission flags are fuzzed, with
// the broadcasts that change the list in any order. Nothing may assert, and the list never holds an id
// outside the skill table.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Base/Rtl/BitArray.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkHelpersQuiet.h"
#include "Vq/Ui/Game/GmDeckBuilder.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

// The harness keeps only a pointer to the caller's bytes, not a copy, so that a failed check
// anywhere below can report the input that caused it.
const uint8_t* s_deckInput = nullptr;
size_t s_deckInputSize = 0;

// The macro is a void expression, so it works as a plain statement. It passes on the condition's
// own text and the line it stands on.
#define DECK_FUZZ_CHECK(ok)                                                                                  \
    ((ok) ? (void)0 : FuzzCheckFailed("DeckFuzz", #ok, __LINE__, s_deckInput, s_deckInputSize))

// Agents: 1 the controlled character, 2 and 3 heroes (3 without its record), 4 a stranger.
struct DeckFuzzWorld {
    // Pairs of skill id and number of copies, in the order the inventory calls hand them out.
    std::vector<std::pair<uint32_t, uint32_t>> inventory;
    std::vector<uint32_t> heroOwn, dealt, bar;
    TBitArray unlocked;
    // When false, both unlocked-skill calls return null instead of a set, which stands for data
    // that has not arrived yet.
    bool unlockedSent = true;
    uint32_t primary = 0, secondary = 0, playerFlags = 0, mapKind = 0, chapter5 = 0, missionFlags = 0,
             missionType = 0, edit = 1;
    uint32_t slots[8] = {};
    std::map<uint32_t, std::vector<uint32_t>> lists; // list frame: entries
};
// Points at the world on the stack of DeckFuzzOneInput. The lambdas below capture nothing, so this
// is how they reach it, and it must stay set as long as any frame can still receive a message.
DeckFuzzWorld* s_deck = nullptr;
uint32_t s_deckPane = 0;

// The choices crowd the borders: 0 and everything from SKILLS up must never reach the list, while
// ids such as 1 and 1000 are ordinary entries.
uint32_t DeckFuzzSkill(FuzzReader* in) {
    static const uint32_t special[] = {0,    1,    2,      3,          7,      100,       1000,
                                       3380, 3435, SKILLS, SKILLS + 1, 0xFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

uint32_t DeckFuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0,  1,  2,    3,    4,       5,          10,        11,
                                       12, 20, 1000, 1001, 0x40000, 0x7FFFFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

// Stands in for the real skill list. Entries are filed by frame id, so a list frame that is
// created anew under another id starts empty. The lookup runs for every message, whatever its
// kind, so s_deck may not be null while a list frame lives.
int32_t DeckFuzzListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    std::vector<uint32_t>& list = s_deck->lists[hdr->frameId];
    switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
        list.clear();
        return 0;
    case GM_CTL_SKILL_LIST_MSG_ADD: {
        // For an add the message parameter is a pointer to an entry; for a remove it is the skill
        // id itself.
        const uint32_t skill = ((const SkillListEntryData*)msg)->skillId;
        DECK_FUZZ_CHECK(skill && skill < SKILLS);
        list.push_back(skill);
        return 0;
    }
    case GM_CTL_SKILL_LIST_MSG_REMOVE:
        // Searching from the back removes just the last copy: removing 5 from {5, 7, 5} leaves {5,
        // 7}. An id that is not listed changes nothing.
        for (size_t i = list.size(); i-- > 0;)
            if (list[i] == msg) {
                list.erase(list.begin() + (long)i);
                break;
            }
        return 0;
    case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
        *(uint32_t*)result = list.empty();
        return 0;
    // The first entry counts as selected, and an empty list reports skill 0.
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        *(SkillListSelection*)result = {list.empty() ? 0 : list[0], 0};
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

int32_t DeckFuzzPlainProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// Starts from the default calls and replaces those that would read the game's state, so the pane
// sees the fuzzed world instead. The lambdas look s_deck up at call time, so one table follows
// each change an operation makes.
GmDeckCalls DeckFuzzCalls() {
    GmDeckCalls c = GmDeckDefaultCalls();
    c.skillListProc = DeckFuzzListProc;
    c.skillBarProc = DeckFuzzPlainProc;
    c.skillImageProc = DeckFuzzPlainProc;
    c.controlledAgent = [] { return 1u; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    c.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) {
        *primary = s_deck->primary, *secondary = s_deck->secondary;
    };
    // Three answers are possible: agent 2 is a hero with skills, agent 3 is a hero whose record is
    // not found and whose output list stays untouched, and any other agent is no hero at all.
    c.heroSkills = [](uint32_t agent, bool* found, std::vector<uint32_t>* skills) {
        if (agent != 2 && agent != 3) return false;
        *found = agent == 2;
        if (agent == 2) *skills = s_deck->heroOwn;
        return true;
    };
    // The indexes have a gap: agent 2 gives 0 and agent 3 gives 3.
    c.heroIndex = [](uint32_t agent) { return agent == 2 || agent == 3 ? (int)agent * 3 - 6 : -1; };
    // The iterator is a plain index into the inventory and moves on after each pair. At the end
    // the outputs are left as they were.
    c.inventoryNext = [](unsigned* iterator, uint32_t* skill, uint32_t* copies) {
        if (*iterator >= s_deck->inventory.size()) return false;
        *skill = s_deck->inventory[*iterator].first, *copies = s_deck->inventory[*iterator].second;
        ++*iterator;
        return true;
    };
    c.characterUnlocked = []() -> const TBitArray* {
        return s_deck->unlockedSent ? &s_deck->unlocked : nullptr;
    };
    c.accountUnlocked = []() -> const TBitArray* {
        return s_deck->unlockedSent ? &s_deck->unlocked : nullptr;
    };
    c.playerFlags = [] { return s_deck->playerFlags; };
    // A bar holds 0 to 8 skills here, and a slot past its end reads as 0, an empty slot.
    c.barSkill = [](uint32_t, uint32_t slot) { return slot < s_deck->bar.size() ? s_deck->bar[slot] : 0u; };
    c.mapKind = [] { return s_deck->mapKind; };
    c.chapter5 = [] { return s_deck->chapter5; };
    c.missionFlags = [] { return s_deck->missionFlags; };
    c.missionType = [] { return s_deck->missionType; };
    c.sealedMission = [] { return s_deck->missionType == 7; };
    // The seed and settings are ignored; the deal is whatever operation 2 stored, so its length
    // and ids are free of any dealing rule.
    c.sealedDeal = [](uint32_t, uint32_t, const uint32_t*, std::vector<uint32_t>* out) {
        *out = s_deck->dealt;
    };
    c.prefFlag = [](uint32_t pref) { return pref == GM_DECK_PREF_FLAG_EDIT ? s_deck->edit : 0u; };
    // The value is stored before the broadcast, so a handler that reads the flag back through
    // prefFlag already gets the new one.
    c.prefSetFlag = [](uint32_t pref, uint32_t value) {
        if (pref != GM_DECK_PREF_FLAG_EDIT) return;
        s_deck->edit = value;
        const PrefMsg message = {pref, value};
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&message, nullptr);
    };
    // Operation 6 sends 5 as its first word to match this value.
    c.prefValue = [](uint32_t) { return 5u; };
    c.chatCoded = [](uint32_t, const wchar*) {};
    c.selectionSlots = []() -> uint32_t* { return s_deck->slots; };
    return c;
}

void DeckFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_deckPane = FrameCreate(0, 0x300, 10, GmDeckSkillsProc, 0, nullptr);
    FrameSetRect(s_deckPane, {20, 20}, {400, 500});
}

void DeckFuzzCheckList() {
    const uint32_t list = FrameGetChild(s_deckPane, GM_DECK_SKILLS_CHILD_LIST);
    for (uint32_t skill : s_deck->lists[list]) DECK_FUZZ_CHECK(skill && skill < SKILLS);
    // The no-skills text stands exactly while the list is empty.
    DECK_FUZZ_CHECK((FrameGetChild(s_deckPane, GM_DECK_SKILLS_CHILD_EMPTY) != 0) ==
                    s_deck->lists[list].empty());
}

} // namespace

int DeckFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("DeckFuzz");
    (void)s_archive;
    s_deckInput = data;
    s_deckInputSize = size;
    // A fresh world for each input keeps a failure reproducible from its own bytes alone.
    DeckFuzzWorld world;
    s_deck = &world;
    const GmDeckCalls calls = DeckFuzzCalls();
    // Both call tables go in before the frames start, because the pane is created inside
    // FuzzFrameStart and must not meet the defaults. They are locals, so they are taken out again
    // before returning.
    GmDeckSetCallsForTest(&calls);
    GmSkHelpersCalls helpers = GmSkHelpersQuietCalls();
    GmSkHelpersSetCallsForTest(&helpers);
    FuzzReader in = {data, size, 0};
    s_deckPane = 0;
    FuzzFrameStart(DeckFuzzStart);
    DECK_FUZZ_CHECK(s_deckPane != 0);
    while (in.More()) {
        switch (in.Byte() % 12) {
        // Operations 0 to 3 only change the world and send nothing, so the pane can be out of step
        // with it until a later message or pass.
        case 0: { // the inventory
            world.inventory.resize(in.Byte() % 40);
            for (auto& [skill, copies] : world.inventory) skill = DeckFuzzSkill(&in), copies = in.Byte() % 4;
            // 70,000 copies do not fit in 16 bits.
            if (in.Byte() == 255) world.inventory.push_back({1, 70000});
            break;
        }
        case 1: { // the hero's own list, the unlocked set and the bar
            world.heroOwn.resize(in.Byte() % 10);
            for (uint32_t& skill : world.heroOwn) skill = DeckFuzzSkill(&in);
            world.unlocked = {};
            // The remainder keeps SKILLS and SKILLS + 1 as they are, so bits just past the table
            // get set, but folds 0xFFFFFFFF back to a small index.
            for (unsigned n = in.Byte() % 20; n-- > 0;)
                world.unlocked.SetBit(DeckFuzzSkill(&in) % (SKILLS + 64));
            world.unlockedSent = in.Byte() & 1;
            world.bar.resize(in.Byte() % 9);
            for (uint32_t& skill : world.bar) skill = DeckFuzzSkill(&in);
            break;
        }
        case 2: { // the sealed deck's dealt skills
            // An odd byte gives 995 to 1,004 skills, on both sides of 1,000; an even one gives 0
            // to 29.
            const unsigned count = in.Byte() & 1 ? 995 + in.Byte() % 10 : in.Byte() % 30;
            // Skills that the input has no bytes left for stay 1, so a short input can still deal
            // a long list.
            world.dealt.assign(count, 1);
            for (unsigned n = 0; n < count && in.More(); ++n) world.dealt[n] = DeckFuzzSkill(&in);
            break;
        }
        case 3: // professions, the player's flags, the map and the mission
            world.primary = DeckFuzzValue(&in), world.secondary = DeckFuzzValue(&in);
            world.playerFlags = DeckFuzzValue(&in), world.mapKind = in.Byte() % 3,
            world.chapter5 = in.Byte() % 2;
            world.missionFlags = DeckFuzzValue(&in), world.missionType = in.Byte() % 8;
            break;
        case 4:
            FrameSendMsg(s_deckPane, GM_DECK_SKILLS_MSG_SET_AGENT, in.Byte() % 6, nullptr);
            break;
        case 5: {
            const uint32_t words[3] = {DeckFuzzSkill(&in), DeckFuzzValue(&in), DeckFuzzValue(&in)};
            static const uint32_t ids[] = {
                CHAR_UI_SKILL_KNOWN, CHAR_UI_SKILL_COPY_LOST, CHAR_UI_SKILL_KNOWN_BITS,     CHAR_UI_SKILL_BAR,
                CHAR_UI_PROFESSION,  UI_MSG_SKILL_UNLOCK_SET, UI_MSG_SKILL_UNLOCKS_REPLACED};
            FrameBroadcastMsg(ids[in.Byte() % (sizeof(ids) / sizeof(ids[0]))],
                              in.Byte() & 1 ? (uintptr_t)words : 0, nullptr);
            break;
        }
        case 6: {
            // The stored seed (5 here) or another first word, as the tournament stage sharing the id sends.
            const uint32_t words[2] = {in.Byte() & 1 ? 5u : DeckFuzzValue(&in), DeckFuzzValue(&in)};
            FrameBroadcastMsg(CHAR_UI_TEMPLATE_MODE, in.Byte() & 1 ? (uintptr_t)words : 0, nullptr);
            break;
        }
        case 7: {
            GmDeckSealed settings = {DeckFuzzValue(&in), DeckFuzzValue(&in), {}, DeckFuzzValue(&in)};
            for (uint32_t& weight : settings.weights) weight = DeckFuzzValue(&in);
            FrameBroadcastMsg(GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS,
                              in.Byte() & 1 ? (uintptr_t)&settings : 0, nullptr);
            break;
        }
        case 8:
            // Going through the call rather than writing world.edit also sends the broadcast.
            calls.prefSetFlag(GM_DECK_PREF_FLAG_EDIT, in.Byte() & 1);
            break;
        case 9: { // the list's own notifications
            uint32_t allowed = 0;
            float size2[2] = {0, 0};
            const uint32_t list = FrameGetChild(s_deckPane, GM_DECK_SKILLS_CHILD_LIST);
            // Notification 7 carries two floats and 8 a single word, so the parameter must match
            // the code; either may also come with null.
            const unsigned notify = 7 + in.Byte() % 2;
            FrameNotify(list, notify, 0,
                        in.Byte() & 1 ? (notify == 7 ? (uintptr_t)size2 : (uintptr_t)&allowed) : 0);
            break;
        }
        default:
            FuzzFramePass(in.Byte() % 40);
            break;
        }
        DeckFuzzCheckList();
    }
    // The pane goes first, while the world and both call tables are still in place, since its list
    // may get messages as it is destroyed. s_deck is cleared last.
    FrameDestroy(s_deckPane);
    s_deckPane = 0;
    FuzzFramePass(4);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmSkHelpersSetCallsForTest(nullptr);
    GmDeckSetCallsForTest(nullptr);
    s_deck = nullptr;
    return 0;
}
