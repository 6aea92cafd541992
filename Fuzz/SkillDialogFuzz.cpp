// SkillDialogFuzz.cpp: the skill dialogs under offers the server could send: capture offers of any words
// (boss and skill counts that overrun the record, ids past the skill table, repeats), placement and tome
// offers of any skill, item and profession, then picks, button clicks, close requests and the broadcasts
// that refill or close them. Nothing may assert, and each dialog answers the server at most once.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Base/Rtl/BitArray.h"
#include "Engine/Controls/CtlBtn.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImageLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/GmSkDlg.h"
#include "Vq/Ui/Game/GmSkDlgLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

// Globals rather than parameters, because the check macro also expands inside the callbacks of
// SkDlgFuzzCalls, which are captureless and see no locals.
const uint8_t* s_skDlgFuzzInput = nullptr;
size_t s_skDlgFuzzSize = 0;

#define SK_DLG_FUZZ_CHECK(ok)                                                                                \
    ((ok) ? (void)0 : FuzzCheckFailed("SkillDialogFuzz", #ok, __LINE__, s_skDlgFuzzInput, s_skDlgFuzzSize))

// The event context that was active in SkDlgFuzzStart. Its property member is what PropContextSet
// installs before dialogs are opened or driven from outside a frame pass.
EventContext* s_skDlgFuzzContext = nullptr;
TBitArray s_skDlgFuzzUnlocked;
// Counts every reply through captureCancel, captureChoose, skillPlace and useTome together. The
// final check compares this total with the number of dialogs opened: three dialogs allow at most
// three replies.
unsigned s_skDlgFuzzAnswers = 0;
// The embedded list: the entries added and the current pick, per list frame.
std::map<uint32_t, std::vector<SkillListEntryData>> s_skDlgFuzzLists;
// Keyed by frame id like the entries. Reading a list that has no pick yet creates {0, 0}.
std::map<uint32_t, SkillListSelection> s_skDlgFuzzPicks;

void SkDlgFuzzStart(const EventHdr*, const void*) {
    s_skDlgFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

// Stands in for the real skill list inside the dialogs and keeps its state in the two maps. The
// lookup with [] registers a frame at its first message of any kind, which lets SkDlgFuzzAct tell
// a list from another child by asking whether the map has its id.
int32_t SkDlgFuzzListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    std::vector<SkillListEntryData>& entries = s_skDlgFuzzLists[hdr->frameId];
    switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
        entries.clear();
        s_skDlgFuzzPicks[hdr->frameId] = {0, 0};
        return 0;
    case GM_CTL_SKILL_LIST_MSG_ADD:
        entries.push_back(*(const SkillListEntryData*)msg);
        return 0;
    case GM_CTL_SKILL_LIST_MSG_REMOVE:
        // Searches from the back and removes one copy only, so with entries 7, 9, 7 removing 7
        // leaves 7, 9. The pick is left alone, even if it names the removed skill.
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i].skillId == msg) {
                entries.erase(entries.begin() + (long)i);
                break;
            }
        return 0;
    case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
        uint32_t count = 0;
        // Each comparison adds 0 or 1, so the result is the number of copies listed, and 0 for a
        // skill that is not there.
        for (const SkillListEntryData& e : entries) count += e.skillId == msg;
        *(uint32_t*)result = count;
        return 0;
    }
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        *(SkillListSelection*)result = s_skDlgFuzzPicks[hdr->frameId];
        return 0;
    case GM_CTL_SKILL_LIST_MSG_SELECT:
        // Only a listed skill can become the pick; any other id leaves the previous pick in place.
        // The loop does not stop at a match, so among duplicates the flags of the last one win.
        for (const SkillListEntryData& e : entries)
            if (e.skillId == msg) s_skDlgFuzzPicks[hdr->frameId] = {e.skillId, e.flags};
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

// Builds the dialogs' view of the game: fixed answers for the queries, and counting checks for the
// calls that would answer the server.
GmSkDlgCalls SkDlgFuzzCalls() {
    GmSkDlgCalls c = {};
    c.skillListProc = SkDlgFuzzListProc;
    c.controlledAgent = [] { return 5u; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    c.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) {
        *primary = 3;
        *secondary = 0;
    };
    // Every fourth id counts as known (0, 4, 8 and so on), so offers mix known and unknown skills.
    c.skillKnown = [](uint32_t skill) { return (skill & 3) == 0; };
    // Gives each slot its own skill: slot 0 holds 0, slot 1 holds 7, slot 7 holds 49.
    c.barSkill = [](uint32_t, uint32_t slot) { return slot * 7; };
    c.chapterMaskPvm = [] { return 0x5u; };
    c.accountUnlockedSkills = []() -> const TBitArray* { return &s_skDlgFuzzUnlocked; };
    c.itemExists = [](uint32_t item) { return (item & 1) != 0; };
    c.captureCancel = [] { ++s_skDlgFuzzAnswers; };
    c.captureChoose = [](uint32_t skill) {
        // Offers may carry 0, SKILLS or 0xFFFFFFFF, since SkDlgFuzzSkill produces them. None of
        // these may come back as a choice.
        SK_DLG_FUZZ_CHECK(skill != 0 && skill < SKILLS);
        ++s_skDlgFuzzAnswers;
    };
    c.skillPlace = [](uint32_t slot) {
        // Accepts the eight slots 0 to 7, or the one extra value for placing the skill later.
        SK_DLG_FUZZ_CHECK(slot < 8 || slot == GM_SK_PLACE_LATER);
        ++s_skDlgFuzzAnswers;
    };
    c.useTome = [](uint32_t, uint32_t skill) {
        SK_DLG_FUZZ_CHECK(skill != 0 && skill < SKILLS);
        ++s_skDlgFuzzAnswers;
    };
    return c;
}

// The skill image's and skill helpers' worlds: the controlled character 5, nothing targeted, every chapter.
void SkDlgFuzzSetSkillWorld() {
    // Static, as is the helpers table below, because the pointers handed over at the end stay
    // installed after this function returns, until the entry point resets them.
    static const GmCtlSkImageCalls s_image = [] {
        GmCtlSkImageCalls c = {};
        c.controlledAgent = [] { return 5u; };
        c.target = [] { return 0u; };
        c.allegiance = [](uint32_t) { return 3u; };
        c.comboState = [](uint32_t) { return 0u; };
        c.charFlags = [](uint32_t) { return 0u; };
        c.isObserver = [] { return 0u; };
        c.agentInventory = [](uint32_t) { return 0u; };
        c.equippedType = [](uint32_t, uint32_t) { return 0u; };
        // Skill 0 has no icon; any other skill gets a file number of its own, so skill 5 gives
        // 300005.
        c.iconFile = [](unsigned skill) { return skill ? 300000 + skill : 0u; };
        c.deviceMetric = [](unsigned) { return 0u; };
        return c;
    }();
    static const GmSkHelpersCalls s_helpers = [] {
        GmSkHelpersCalls c = {};
        c.prefFlag = [](uint32_t) { return 0u; };
        c.prefValue = [](uint32_t) { return 0u; };
        c.currentMission = [] { return (uint32_t)MISSIONS; };
        c.isChapter5Mission = [] { return 0u; };
        c.isPvpMode = [] { return 0u; };
        c.playerFlag11 = [] { return 0u; };
        c.chapterMaskPvp = [] { return 0xFFFFFFFFu; };
        // All chapters are open to the helpers, while the dialogs' own chapterMaskPvm in
        // SkDlgFuzzCalls has just bits 0 and 2 set.
        c.chapterMaskPvm = [] { return 0xFFFFFFFFu; };
        c.controlledAgent = [] { return 5u; };
        c.primaryProfession = [](uint32_t) { return 3u; };
        c.isHero = [](uint32_t) { return false; };
        c.attributeValue = [](uint32_t, uint32_t) { return 0; };
        c.titleNext = [](unsigned*) { return 0xFFFFFFFFu; };
        c.titleRecord = [](uint32_t, uint32_t*, uint32_t*) { return false; };
        c.titleTier = [](uint32_t, uint32_t*, uint32_t*) { return false; };
        c.sealedDeckHas = [](unsigned, uint32_t, unsigned, bool) { return false; };
        c.skillBarSkill = [](uint32_t, unsigned) { return 0u; };
        c.keyAction148Held = [] { return false; };
        c.selectManual = [] { return 0u; };
        c.selectAuto = [] { return 0u; };
        c.validate = [](uint32_t) { return true; };
        c.autoIsActive = [] { return false; };
        c.setManual = [](uint32_t) {};
        c.canTarget = [](uint32_t, uint32_t) { return true; };
        c.skillUse = [](uint32_t, unsigned, uint32_t, bool) {};
        return c;
    }();
    GmCtlSkImageSetCallsForTest(&s_image);
    GmSkHelpersSetCallsForTest(&s_helpers);
}

// An odd byte picks an edge value. An even one draws from 0 to SKILLS + 7, so the last eight ids
// of that range lie past the table.
uint32_t SkDlgFuzzSkill(FuzzReader& in) {
    static const uint32_t s_edges[] = {0, 1, 2, 3, 4, SKILLS - 1, SKILLS, 0xFFFFFFFF};
    return in.Byte() & 1 ? in.Pick(s_edges) : in.Unit() % (SKILLS + 8);
}

// Opens one of the three dialogs and returns its frame id. In each case one operand in eight (a
// multiple of 8) replaces the creation record with 0, so the dialogs also start without one.
uint32_t SkDlgFuzzOpen(FuzzReader& in) {
    switch (in.Byte() % 3) {
    case 0: {
        std::vector<uint32_t> words;
        const unsigned count = in.Byte() % 12;
        // Builds up to 11 words, fewer if the input runs out. Small numbers from 0 to 5 are mixed
        // with skill ids, so words that act as counts may promise more than the record holds.
        for (unsigned i = 0; i < count && in.More(); ++i) words.push_back(in.Byte() & 1 ? (uint32_t)(in.Byte() % 6) : SkDlgFuzzSkill(in));
        // The record points into words, so both must stay alive until FrameCreate returns. An
        // empty offer is a null pointer with count 0.
        const GmSkCaptureCreate create = {words.empty() ? nullptr : words.data(), (uint32_t)words.size()};
        return FrameCreate(0, 0, 0, GmSkCaptureProc, in.Byte() % 8 ? (uintptr_t)&create : 0, nullptr);
    }
    case 1: {
        const GmSkPlaceCreate create = {SkDlgFuzzSkill(in), in.Word(), in.Byte() & 1u};
        return FrameCreate(0, 0, 0, GmSkPlaceProc, in.Byte() % 8 ? (uintptr_t)&create : 0, nullptr);
    }
    default: {
        const GmSkTomeCreate create = {(uint32_t)(in.Byte() % 4), (uint32_t)(in.Byte() % 14), in.Byte() & 1u};
        return FrameCreate(0, 0, 0, GmSkTomeProc, in.Byte() % 8 ? (uintptr_t)&create : 0, nullptr);
    }
    }
}

// Performs one action on a dialog chosen from all those opened so far. Ids are never taken off the
// list, as its size is the limit on answers, so the choice may fall on a dialog that is already
// gone; live guards every action that touches it.
void SkDlgFuzzAct(FuzzReader& in, std::vector<uint32_t>* dialogs) {
    const uint32_t dialog = dialogs->empty() ? 0 : (*dialogs)[in.Byte() % dialogs->size()];
    const bool live = dialog && FrameIsValid(dialog);
    switch (in.Byte() % 8) {
    case 0:
        // A failed creation returns 0 and is not recorded, so it does not raise the number of
        // answers allowed.
        if (const uint32_t made = SkDlgFuzzOpen(in)) dialogs->push_back(made);
        break;
    case 1:
        // A pick in the dialog's list (capture and tome lists are child 3 and 2).
        if (live) {
            // Either child code is tried on any kind of dialog, so the child found may be another
            // control. The map lookup below lets only frames served by SkDlgFuzzListProc through.
            const uint32_t list = FrameGetChild(dialog, in.Byte() & 1 ? (uint32_t)GM_SK_CAPTURE_CHILD_LIST : (uint32_t)GM_SK_TOME_CHILD_LIST);
            if (list && s_skDlgFuzzLists.count(list)) {
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, SkDlgFuzzSkill(in), nullptr);
                // If the skill was not in the list, this is still the earlier pick, or {0, 0}, and
                // the dialog is notified of that one again.
                const SkillListSelection pick = s_skDlgFuzzPicks[list];
                FrameNotify(list, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&pick, 0);
            }
        }
        break;
    case 2:
        if (live)
            if (const uint32_t button = FrameGetChild(dialog, in.Byte() % 7)) CtlBtnClick(button);
        break;
    case 3:
        if (live) {
            // A press on a placement slot as the toolkit tells it.
            const uint32_t code = GM_SK_PLACE_CHILD_SLOT_FIRST + in.Byte() % 8;
            if (const uint32_t slot = FrameGetChild(dialog, code)) {
                FrameMsgMouse mouse = {};
                // The record and the zeroed mouse data live on the stack, which suffices because
                // the message is sent here and not queued by this code. It goes to the dialog
                // itself, in the form of a notification from its slot.
                const FrameNotifyRecord press = {slot, code, FRAME_NOTIFY_MOUSE_DOWN, 0, (uintptr_t)&mouse};
                FrameMsgSend(FrameFromId(dialog), FRAME_MSG_NOTIFY, (uintptr_t)&press, nullptr);
            }
        }
        break;
    case 4:
        if (live) FrameClose(dialog);
        break;
    case 5: {
        static const uint32_t s_msgs[] = {CHAR_UI_SKILL_KNOWN, CHAR_UI_SKILL_COPY_LOST, CHAR_UI_SKILL_KNOWN_BITS,
                                          UI_MSG_SKILL_UNLOCK_SET, UI_MSG_SKILL_UNLOCKS_REPLACED, ITEM_UI_REMOVED,
                                          UI_MSG_ITEM_0F1, CHAR_UI_PROFESSION, CHAR_UI_SKILL_BAR};
        // One four-word record serves every message in the table. An odd first byte makes word 0
        // the id 5, the agent controlledAgent reports, so a good share of the messages concern the
        // player's own character.
        const uint32_t record[4] = {in.Byte() & 1 ? 5u : SkDlgFuzzSkill(in), (uint32_t)(in.Byte() % 4), (uint32_t)(in.Byte() % 12), 0};
        FrameBroadcastMsg(s_msgs[in.Byte() % (sizeof s_msgs / sizeof s_msgs[0])], (uintptr_t)record, nullptr);
        break;
    }
    case 6:
        // The remainder keeps the bit index below SKILLS, since SkDlgFuzzSkill can return ids past
        // the table. Bits are only added during a run and cleared at the start of the next.
        s_skDlgFuzzUnlocked.SetBit(SkDlgFuzzSkill(in) % SKILLS);
        break;
    default:
        // The property context is set again after the pass, so the next action works under the
        // right one whatever the pass left current.
        FuzzFramePass(in.Byte());
        PropContextSet(s_skDlgFuzzContext->property);
        break;
    }
}

} // namespace

int SkillDialogFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // Static, so the archive is opened once per process and shared by all inputs.
    static const HArchive s_archive = FuzzArchiveOpen("SkillDialogFuzz");
    (void)s_archive;
    s_skDlgFuzzInput = data;
    s_skDlgFuzzSize = size;
    FuzzReader in = {data, size, 0};
    // Cleared so that the check after FuzzFrameStart proves the start handler ran for this input,
    // instead of passing on a pointer from the last one.
    s_skDlgFuzzContext = nullptr;
    s_skDlgFuzzUnlocked.Clear();
    s_skDlgFuzzLists.clear();
    s_skDlgFuzzPicks.clear();
    s_skDlgFuzzAnswers = 0;
    const GmSkDlgCalls calls = SkDlgFuzzCalls();
    // Must be in place before any dialog exists. The table is a local of this function, so it is
    // withdrawn again before the return.
    GmSkDlgSetCallsForTest(&calls);
    SkDlgFuzzSetSkillWorld();
    FuzzFrameStart(SkDlgFuzzStart);
    SK_DLG_FUZZ_CHECK(s_skDlgFuzzContext != nullptr);
    PropContextSet(s_skDlgFuzzContext->property);
    std::vector<uint32_t> dialogs;
    // At most 64 actions per input, which also bounds the number of dialogs open at once.
    for (unsigned step = 0; in.More() && step < 64; ++step) SkDlgFuzzAct(in, &dialogs);
    // Dialogs still open are destroyed before the answers are counted, so a reply sent on
    // destruction is included.
    for (const uint32_t frame : dialogs)
        if (FrameIsValid(frame)) FrameDestroy(frame);
    // Each dialog answers the server at most once, whatever way it ended.
    SK_DLG_FUZZ_CHECK(s_skDlgFuzzAnswers <= dialogs.size());
    // Dropped before the frame system shuts down, as the property pointer came from the event
    // context of this run.
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmSkDlgSetCallsForTest(nullptr);
    GmCtlSkImageSetCallsForTest(nullptr);
    GmSkHelpersSetCallsForTest(nullptr);
    return 0;
}
