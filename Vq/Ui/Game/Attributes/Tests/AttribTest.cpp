// AttribTest.cpp: the statistic display, the attribute tooltip and the attribute list over a scripted
// character module that applies a raise or lowering at once and broadcasts it as the real one does
// (labels and the unnamed statistic's log line; each tooltip section, its map and points lines; buttons shown,
// enabled and captioned by map, points and level; level colours; clicks; rows added, removed and rebuilt).
#include "Vq/Ui/Game/Attributes/Attrib.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"
#include "Vq/Ui/Game/GmDeckBuilder.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/Game/Tests/GmSkTestWorld.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Entry i is the price of going from rank i to rank i + 1, so the same table also gives the refund
// for leaving rank i + 1. The closing -1 sits at index 12 and marks the top rank, which has no
// next one. Base ranks must therefore stay within 0 to 12.
constexpr int32_t s_rankCosts[13] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
// AGENT is the agent that the scripted calls report as controlled; OTHER plays a hero or an
// unrelated character. Their name texts are 4007 and 4008, since agentName adds 4000 to the id.
constexpr uint32_t AGENT = 7, OTHER = 8;

// Holds the state behind the scripted calls and what the code under test did in return. Tests
// write the fields directly, which notifies nobody: a frame already on screen sees the change once
// a matching broadcast goes out. Several maps are read with operator[], so an agent without an
// entry reads as zeros.
struct AttribWorld {
    // Keyed by agent, then attribute. The ordering lets enumerate walk one agent's attributes in
    // ascending order, and map nodes do not move, so a record pointer handed out stays good until
    // that record is erased.
    std::map<std::pair<uint32_t, uint32_t>, ChCliAttribRecord> records;
    std::map<uint32_t, int32_t> points;
    uint32_t stats[15] = {};
    uint32_t mapKind = 0, pvp = 0, flags = 0;
    // Requests that would go to the server, each as its number followed by its arguments: "15 7 2"
    // is a raise of attribute 2 for agent 7. Tests compare the whole vector, so order and repeats
    // matter.
    std::vector<std::string> sent;
    // Filled by AttribTestLog; tests count the entries to show that an error was logged once or
    // not at all.
    std::vector<std::u16string> errors;
    uint32_t world = 0;
    std::map<uint32_t, AttribTitleData> titles;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> professions; // agent: primary, secondary
    std::map<uint32_t, uint32_t> secondaryBits;
    std::map<uint32_t, std::pair<bool, uint32_t>> heroes; // agent: record found, its flags
    uint32_t chapter5 = 0;
    std::map<uint32_t, uint32_t> rosterChoice;                  // roster frame: its agent
    uint32_t rosterDefault = AGENT;                             // a roster's agent until told another
    bool mobile = false;
    std::vector<std::string> portrait, badges; // what the window told its doll and its badge list
    const CharCliAcctNameData* account = nullptr;
    uint32_t barSlot0 = 0;                 // the skill in every agent's first bar slot
    std::vector<std::string> tips;         // the tooltips the deck builder made: "skill power agent" each
    std::vector<std::pair<uint32_t, uintptr_t>> templatesMsgs; // the templates menus' messages 85 and 86
};
// The call tables and frame procs are plain function pointers that cannot capture the fixture, so
// they reach its world through this pointer. It is set before the calls are installed and cleared
// after they are removed.
AttribWorld* s_world;

// Derives both costs from the base rank, while value is passed separately so that a bonus or
// penalty can be shown. MakeRecord(4, 3, 5) gives a refund of 3 and a next cost of 4; base 0
// refunds 0, and base 12 gets -1 as its next cost.
ChCliAttribRecord MakeRecord(int32_t attribute, int32_t base, int32_t value) {
    return {attribute, base, value, base > 0 ? s_rankCosts[base - 1] : 0, s_rankCosts[base]};
}

// The message is a local passed by address, so receivers have to take what they need before the
// broadcast returns. It announces the record it is given and does not store it in the world.
void Announce(uint32_t agent, const ChCliAttribRecord& record) {
    const CharUiAttribRecord message = {agent, record};
    FrameBroadcastMsg(ATTRIB_UI_MSG_RECORD, (uintptr_t)&message, nullptr);
}

// Reads the points at the moment of the call, so a test must set them first. Tests also use it
// simply to make lists work out their buttons again after the map or mission flags changed.
void AnnouncePoints(uint32_t agent) {
    const CharUiAttribValue message = {agent, s_world->points[agent]};
    FrameBroadcastMsg(ATTRIB_UI_MSG_POINTS, (uintptr_t)&message, nullptr);
}

// As the character module: a change shows at once, then goes to the server (14 lower, 15 raise).
void Change(uint32_t agent, uint32_t attribute, int step) {
    // An attribute the agent does not have is ignored: no request is recorded and nothing is
    // broadcast.
    auto found = s_world->records.find({agent, attribute});
    if (found == s_world->records.end()) return;
    ChCliAttribRecord& record = found->second;
    int32_t& points = s_world->points[agent];
    // The check for a negative cost is needed because -1 would pass the points comparison: the
    // raise would then add a point and make MakeRecord read beyond the cost table.
    if (step > 0 && (record.nextRankCost < 0 || points < record.nextRankCost)) return;
    // Without this, a lowering at base 0 would ask MakeRecord for base -1 and index before the
    // start of the table.
    if (step < 0 && record.baseValue == 0) return;
    // The points must be settled before the record is replaced, because both costs belong to the
    // old rank. From rank 3 with 10 points, a raise takes 4 and leaves 6; the new record refunds
    // 4, so lowering again restores 10.
    points += step > 0 ? -record.nextRankCost : record.rankCost;
    // The reference points into the map, so this changes the stored record. Base and value move by
    // the same step, which keeps the gap between them, a bonus or penalty, as it was.
    record = MakeRecord(record.attribId, record.baseValue + step, record.value + step);
    s_world->sent.push_back(std::to_string(step > 0 ? 15 : 14) + " " + std::to_string(agent) + " " +
                            std::to_string(attribute));
    // Both broadcasts go out after the record and the points are updated, so a row that reads
    // either through the calls while handling the first message already sees the new state.
    Announce(agent, record);
    AnnouncePoints(agent);
}

// Builds the table the attribute code calls instead of the game's modules. Each entry reads or
// writes s_world. The doll and badge list procs are not assigned here; tests that want them set
// them on the fixture's copy before making the window.
AttribCalls AttribTestCalls() {
    AttribCalls calls = {};
    calls.record = [](uint32_t agent, uint32_t attribute) -> const ChCliAttribRecord* {
        auto found = s_world->records.find({agent, attribute});
        return found == s_world->records.end() ? nullptr : &found->second;
    };
    // The iterator holds the lowest attribute id not yet visited, starting at 0. With attributes 2
    // and 6, the first call returns 2 and leaves 3, the second returns 6 and leaves 7, and the
    // third returns null.
    calls.enumerate = [](uint32_t agent, unsigned* iterator) -> const ChCliAttribRecord* {
        for (auto it = s_world->records.lower_bound({agent, *iterator}); it != s_world->records.end(); ++it) {
            // lower_bound can land on the next agent's first record when this agent has none left.
            // Stopping here keeps, for example, OTHER's attributes out of AGENT's list.
            if (it->first.first != agent) break;
            *iterator = it->first.second + 1;
            return &it->second;
        }
        return nullptr;
    };
    calls.points = [](uint32_t agent) { return s_world->points[agent]; };
    calls.total = [](uint32_t) { return 30; };
    calls.increase = [](uint32_t agent, uint32_t attribute) { Change(agent, attribute, 1); };
    calls.decrease = [](uint32_t agent, uint32_t attribute) { Change(agent, attribute, -1); };
    // The index is not checked, so statistics asked for must lie within 0 to 14.
    calls.stat = [](uint32_t stat) { return s_world->stats[stat]; };
    calls.mapKind = [] { return s_world->mapKind; };
    calls.pvpMode = [] { return s_world->pvp; };
    calls.missionFlags = [] { return s_world->flags; };
    // Name and description texts are offsets from the attribute id, so attribute 4 is named by
    // text 1004 and described by text 2004. The tooltip expectations are built from these numbers.
    calls.nameText = [](uint32_t attribute) { return 1000 + attribute; };
    calls.descText = [](uint32_t attribute) { return 2000 + attribute; };
    // Experience ranges of 1,000 points each.
    calls.experienceRange = [](uint32_t experience, uint32_t* start, uint32_t* end) {
        *start = experience / 1000 * 1000, *end = *start + 1000;
    };
    // Each faction gets a different limit, so a bar showing the wrong faction's limit is noticed:
    // faction 2 must show 5002.
    calls.factionLimit = [](uint32_t faction) { return 5000 + faction; };
    calls.missionWorld = [] { return s_world->world; };
    // Works like enumerate, with the next title id to look at as the iterator. The end is
    // signalled by 0xFFFFFFFF, since title id 0 could be a real entry.
    calls.enumTitles = [](unsigned* iterator) -> uint32_t {
        auto it = s_world->titles.lower_bound(*iterator);
        if (it == s_world->titles.end()) return 0xFFFFFFFF;
        *iterator = it->first + 1;
        return it->first;
    };
    // Copies the title out, so later edits of the map reach a page only when it asks again. For an
    // unknown title the output is left untouched and the answer is false.
    calls.title = [](uint32_t title, AttribTitleData* out) {
        auto it = s_world->titles.find(title);
        if (it == s_world->titles.end()) return false;
        *out = it->second;
        return true;
    };
    // Tier t has rank t % 10.
    calls.tier = [](uint32_t tier, uint32_t* flags, uint32_t* rank) {
        *flags = 0, *rank = tier % 10;
        return true;
    };
    calls.tierName = [](uint32_t tier, bool) { return TextGet(3000 + tier); };
    calls.playerTitleTier = [] { return 0xFFFFFFFFu; };
    calls.playerFlags = [] { return 0u; };
    calls.titleDisplay = [](uint32_t title) { s_world->sent.push_back("88 " + std::to_string(title)); };
    calls.titleHide = [] { s_world->sent.push_back("89"); };
    calls.controlledAgent = [] { return AGENT; };
    calls.agentName = [](uint32_t agent) { return TextGet(4000 + agent); };
    calls.professions = [](uint32_t agent, uint32_t* primary, uint32_t* secondary) {
        *primary = s_world->professions[agent].first, *secondary = s_world->professions[agent].second;
    };
    calls.professionName = [](uint32_t profession) { return 4100 + profession; };
    calls.secondaryBits = [](uint32_t agent) { return s_world->secondaryBits[agent]; };
    // Gives three distinct outcomes: false for an agent that is not a hero, true with found unset
    // for a hero whose record is absent, and true with found set and the flags filled in. The
    // profession choices treat the three differently.
    calls.hero = [](uint32_t agent, bool* found, uint32_t* flags) {
        auto it = s_world->heroes.find(agent);
        if (it == s_world->heroes.end()) return false;
        *found = it->second.first, *flags = it->second.second;
        return true;
    };
    calls.mobileHud = [] { return s_world->mobile; };
    // The local player's id, against which the badge handling compares the player named in a flag
    // broadcast.
    calls.playerId = [] { return 3u; };
    calls.playerName = [] { return TextGet(4003); };
    calls.playerFlags = [] { return 5u; };
    calls.account = [] { return s_world->account; };
    return calls;
}

int32_t AttribPlainProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// The deck builder's roster: the controlled agent until told another (86); 85 answers its agent. A fixed size.
int32_t AttribRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Remembers the choice per roster frame, so several deck builders can hold rosters with
    // different agents at once. The message still goes on to the base proc.
    if (hdr->msgId == GM_POSSE_ROSTER_MSG_SET_AGENT) s_world->rosterChoice[hdr->frameId] = (uint32_t)msg;
    if (hdr->msgId == GM_POSSE_ROSTER_MSG_GET_AGENT) {
        const auto it = s_world->rosterChoice.find(hdr->frameId);
        *(uint32_t*)result = it == s_world->rosterChoice.end() ? s_world->rosterDefault : it->second;
        // The query is answered completely here and does not reach the base proc, so nothing
        // further down can overwrite the result.
        return 0;
    }
    // The 90 by 40 size is what the mobile strip's measurements are checked against.
    if (hdr->msgId == FRAME_MSG_MEASURE) *((const FrameMsgMeasure*)msg)->result = {90, 40};
    return FrameCallBaseProc(hdr, msg, result);
}
// The window's doll and badge list: record what they are told.
int32_t AttribDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Writes the doll's messages as short strings in the order they arrive, so a test can check
    // both the settings and that they come before the agent.
    if (hdr->msgId == AGENT_DOLL_MSG_VIEW) {
        const GmAgentDollView& view = *(const GmAgentDollView*)msg;
        s_world->portrait.push_back("view " + std::to_string(view.kind) + " " + std::to_string(view.value));
    } else if (hdr->msgId == AGENT_DOLL_MSG_MOUSE) {
        const GmDollMouse& mouse = *(const GmDollMouse*)msg;
        s_world->portrait.push_back("mouse " + std::to_string(mouse.rotate) + " " + std::to_string(mouse.customCursor) +
                                    " " + std::to_string(mouse.view));
    } else if (hdr->msgId == AGENT_DOLL_MSG_SET_AGENT) {
        s_world->portrait.push_back("agent " + std::to_string(msg));
    }
    return FrameCallBaseProc(hdr, msg, result);
}
int32_t AttribBadgesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // On creation msg points to the frame's create parameter rather than being the parameter
    // itself, hence the extra dereference; a null msg is recorded as "made 0".
    if (hdr->msgId == FRAME_MSG_CREATE)
        s_world->badges.push_back("made " + std::to_string(msg ? *(const uintptr_t*)msg : 0));
    else if (hdr->msgId == GM_CTL_BADGE_LIST_MSG_SET_BITS || hdr->msgId == GM_CTL_BADGE_LIST_MSG_SET_VALUE)
        s_world->badges.push_back(std::to_string(hdr->msgId) + " " + std::to_string(msg));
    return FrameCallBaseProc(hdr, msg, result);
}

// The skill tooltip: records what it was made with.
int32_t AttribTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Two levels have to be present: msg points to the create parameter, and that parameter is
    // itself the address of the tooltip's data. Without either there is nothing to record.
    if (hdr->msgId == FRAME_MSG_CREATE && msg && *(const uintptr_t*)msg) {
        const TipSkillMsgCreate& tip = *(const TipSkillMsgCreate*)*(const uintptr_t*)msg;
        s_world->tips.push_back(std::to_string(tip.skillId) + " " + std::to_string(tip.powerType) + " " +
                                std::to_string(tip.agentId));
    }
    // A change of agent on an existing tooltip is recorded as "85" and the agent, which sets it
    // apart from a tooltip newly made, recorded as skill, power and agent.
    if (hdr->msgId == GM_DECK_BUILDER_TIP_MSG_SET_AGENT) s_world->tips.push_back("85 " + std::to_string(msg));
    return FrameCallBaseProc(hdr, msg, result);
}

// The templates menu: records what the window tells it. A fixed size.
int32_t AttribTemplatesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Message and value are kept in arrival order, which lets a test require that the type is set
    // before the agent.
    if (hdr->msgId == TEMPLATES_MENU_MSG_SET_AGENT || hdr->msgId == TEMPLATES_MENU_MSG_SET_TYPE)
        s_world->templatesMsgs.push_back({hdr->msgId, msg});
    if (hdr->msgId == FRAME_MSG_MEASURE) *((const FrameMsgMeasure*)msg)->result = {20, 20};
    return FrameCallBaseProc(hdr, msg, result);
}

// The deck builder's skills pane, which these tests leave aside: no skills anywhere.
GmDeckCalls AttribDeckCalls() {
    // Starts from the deck builder's default calls and replaces those that would reach into the
    // game, so an entry not assigned below keeps its default behaviour.
    GmDeckCalls calls = GmDeckDefaultCalls();
    calls.skillListProc = calls.skillBarProc = calls.skillImageProc = AttribPlainProc;
    calls.rosterProc = AttribRosterProc;
    calls.templatesProc = AttribTemplatesProc;
    calls.controlledAgent = [] { return AGENT; };
    calls.agentName = [](uint32_t agent) { return TextGet(4000 + agent); };
    calls.professions = [](uint32_t agent, uint32_t* primary, uint32_t* secondary) {
        *primary = s_world->professions[agent].first, *secondary = s_world->professions[agent].second;
    };
    // The comma expression first marks the hero as found and then returns true. The skill vector
    // is left as it came, which amounts to a hero that adds no skills.
    calls.heroSkills = [](uint32_t, bool* found, std::vector<uint32_t>*) { return *found = true, true; };
    calls.heroIndex = [](uint32_t) { return -1; };
    calls.inventoryNext = [](unsigned*, uint32_t*, uint32_t*) { return false; };
    calls.characterUnlocked = calls.accountUnlocked = []() -> const TBitArray* { return nullptr; };
    calls.playerFlags = [] { return 0u; };
    // Only slot 0 ever holds a skill, and it is the same one for every agent; a 0 there stands for
    // an empty slot.
    calls.barSkill = [](uint32_t, uint32_t slot) { return slot == 0 ? s_world->barSlot0 : 0u; };
    calls.skillTipProc = AttribTipProc;
    // Reads the same field as the attribute calls do, so one assignment in a test moves the
    // attribute code and the deck builder to the same kind of map.
    calls.mapKind = [] { return s_world->mapKind; };
    calls.missionFlags = calls.missionType = [] { return 0u; };
    calls.chapter5 = [] { return s_world->chapter5; };
    calls.sealedMission = [] { return false; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.prefSetFlag = [](uint32_t, uint32_t) {};
    calls.prefValue = [](uint32_t) { return 0u; };
    calls.chatCoded = [](uint32_t, const wchar*) {};
    calls.selectionSlots = []() -> uint32_t* { return nullptr; };
    // Records the request and leaves the professions alone: the deck builder asks the server, and
    // the world here does not answer.
    calls.setSecondary = [](uint32_t agent, uint32_t profession) {
        s_world->sent.push_back("65 " + std::to_string(agent) + " " + std::to_string(profession));
    };
    return calls;
}

// The pieces' own Error lines (the text layer's lines about the missing string files left out).
unsigned AttribTestLog(unsigned severity, const wchar* text) {
    // rfind with position 0 can match only at the start, so this is a prefix test. Other
    // severities are dropped, and a null world means that no test is currently collecting.
    if (severity == LOG_ERROR && s_world && std::u16string(text).rfind(u"Text:", 0) != 0)
        s_world->errors.push_back(text);
    return 0;
}

// Shared ground for the frame tests: a fresh world, the two call tables installed over it, and
// helpers that make frames, read what they show and send broadcasts. Frames made through Make
// belong to the fixture and are destroyed in TearDown; a test that destroys one itself must also
// take it out of m_frames.
class AttribTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_world = &m_world;
        m_calls = AttribTestCalls();
        // The table is registered by address, so a test can replace an entry of m_calls later and
        // the code picks it up, as the experience bar test does in mid-run.
        AttribSetCallsForTest(&m_calls);
        m_deckCalls = AttribDeckCalls();
        GmDeckSetCallsForTest(&m_deckCalls);
        LogAddHandler(AttribTestLog);
    }
    void TearDown() override {
        // The frames go first, while the world and both call tables are still in place, because a
        // frame's proc may use them as it is torn down. Clearing s_world earlier would leave those
        // calls with a null pointer.
        InContext([this] {
            for (uint32_t frame : m_frames) FrameDestroy(frame);
        });
        LogRemoveHandler(AttribTestLog);
        AttribSetCallsForTest(nullptr);
        GmDeckSetCallsForTest(nullptr);
        s_world = nullptr;
        FrameTest::TearDown();
    }
    // Makes a top-level frame of 300 by 400 and registers it for destruction. The size is given
    // after creation, so the proc's creation step runs before it.
    uint32_t Make(FrameProc proc, uintptr_t createParam) {
        uint32_t frame = 0;
        InContext([&] {
            // The child code comes from the number of registered frames, which keeps codes
            // distinct among live ones. Popping an entry frees its code for the next frame, so the
            // popped frame must be destroyed already.
            frame = FrameCreate(0, 0x300, 30 + (uint32_t)m_frames.size(), proc, createParam, nullptr);
            FrameSetRect(frame, {100, 100}, {300, 400});
        });
        m_frames.push_back(frame);
        return frame;
    }
    // The list is made without an agent and told one afterwards, so its rows come from the same
    // message that a later change of agent uses.
    uint32_t MakeList(uint32_t agent) {
        const uint32_t list = Make(AttribListProc, 0);
        InContext([&] { FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, agent, nullptr); });
        return list;
    }
    // Returns the text in its coded form, before it is turned into readable words, so comparisons
    // do not depend on string files. A control without text gives an empty string. The copy is
    // needed because the coded array is local.
    std::u16string Coded(uint32_t frameId) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            CtlTextGetCodedText(frameId, &coded);
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    }
    // The coded form of a bare number as the controls show it, for comparison with Coded. It is
    // unsigned, so expectations for levels below 0 are written as 0.
    std::u16string Number(uint32_t number) {
        std::u16string text;
        InContext([&] { text = TextFormat(4, TEXT_PARAM_NUM1, number); });
        return text;
    }
    // Collects the row codes, which are attribute ids, in display order.
    std::vector<uint32_t> Rows(uint32_t list) {
        std::vector<uint32_t> codes;
        InContext([&] {
            const uint32_t rows = AttribListGetRows(list);
            uint32_t code = 0, item = 0;
            CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            // The walk ends on a missing item and not on code 0, since 0 can be a valid row code.
            while (item) {
                codes.push_back(code);
                CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
            }
        });
        return codes;
    }
    uint32_t Row(uint32_t list, uint32_t attribute) {
        uint32_t row = 0;
        InContext([&] { row = CtlFrameListGetItemFrameId(AttribListGetRows(list), attribute); });
        return row;
    }
    // kind chooses the lowering or the raising part of the row; the clickable button is one level
    // further down. Visibility is checked on the part, while enabled state, caption and clicks
    // belong to this inner button.
    uint32_t Button(uint32_t list, uint32_t attribute, uint32_t kind) {
        return FrameGetChild(FrameGetChild(Row(list, attribute), kind), ATTRIB_BTNS_CHILD_BUTTON);
    }
    uint32_t Level(uint32_t list, uint32_t attribute) {
        return FrameGetChild(FrameGetChild(Row(list, attribute), ATTRIB_ITEM_CHILD_LEVEL), ATTRIB_LEVEL_CHILD_TEXT);
    }
    // The text is copied while the buffer is still alive, since what the renderer returns may
    // point into it. With sections 0 the tooltip holds the name and description.
    std::u16string Tip(uint32_t agent, uint32_t attribute, uint32_t sections) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> buffer;
            text = GmTipCharAttribRender(&buffer, agent, attribute, sections);
        });
        return text;
    }
    // The words are sent as the raw bytes of the message, so they must follow the layout of a
    // struct made of 32-bit fields, such as {agent, attribute} for a removal. The array lives
    // until the broadcast returns.
    void Broadcast(unsigned msgId, std::vector<uint32_t> words) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)words.data(), nullptr); });
    }

    AttribWorld m_world;
    AttribCalls m_calls;
    GmDeckCalls m_deckCalls;
    // Frames to be destroyed in TearDown, in order of creation. Some tests rely on that order and
    // take front() or back() as their first or latest list.
    std::vector<uint32_t> m_frames;
};

// The coded text that the named pieces make joined as the tooltip joins its parts: (text id, params) each.
struct TipPart {
    uint32_t textId;
    std::vector<uint32_t> numbers; // NUM1, NUM2, ...
    int nameAttribute;             // -1: no name parameter
};

} // namespace

// Compares two lists that differ in one style bit, 0x1000, and expects the left and top insets of
// the view to differ by exactly the border width.
TEST_F(AttribTest, TheListsViewWearsTheFrameBorderUnlessTheListsStyleSaysNone) {
    MathRect insets[2] = {};
    const uint32_t styles[2] = {0x300, 0x1300};
    for (unsigned i = 0; i < 2; ++i) {
        InContext([&] {
            // Created directly because Make uses a fixed style. Each list is destroyed in the same
            // block after its inset is read, so it is not added to m_frames.
            const uint32_t list = FrameCreate(0, styles[i], 60 + i, AttribListProc, 0, nullptr);
            FrameGetInsets(&insets[i], FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW));
            FrameDestroy(list);
        });
    }
    EXPECT_EQ(insets[0].x0, insets[1].x0 + UI_FRAME_BORDER_WIDTH);
    EXPECT_EQ(insets[0].y1, insets[1].y1 + UI_FRAME_BORDER_WIDTH);
}

TEST_F(AttribTest, StatisticsShowTheirLabelValueAndTooltipAndAnUnnamedOneLogsAndShowsText3) {
    // Statistics 13 and 14 work as a pair: the tooltip of 13 tells how far it is from 14. These
    // values make that distance 100 - 40 = 60.
    m_world.stats[13] = 40, m_world.stats[14] = 100, m_world.stats[9] = 5;
    // The create parameter is the statistic's number. Both of these have names, so neither may log
    // an error.
    const uint32_t pair = Make(GmCharStatProc, 13), charge = Make(GmCharStatProc, 9);
    EXPECT_TRUE(m_world.errors.empty());
    const uint32_t unnamed = Make(GmCharStatProc, 0);
    ASSERT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(m_world.errors[0], u"GmCharStat has no name for stat 0.");

    const auto name = [](uint32_t frame) { return FrameGetChild(FrameGetChild(frame, 0), UI_CTL_STAT_CHILD_NAME); };
    const auto value = [](uint32_t frame) { return FrameGetChild(FrameGetChild(frame, 0), UI_CTL_STAT_CHILD_VALUE); };
    std::u16string text772, text768, text3, tip13, tip9, tip0;
    InContext([&] {
        text772 = TextGet(772), text768 = TextGet(768), text3 = TextGet(3);
        // The expected tooltip carries the distance first and the limit second: 60 and 100.
        tip13 = TextFormat(773, TEXT_PARAM_NUM1, 60, TEXT_PARAM_NUM1 + 1, 100);
        tip9 = TextGet(769), tip0 = TextGet(3);
    });
    EXPECT_EQ(Coded(name(pair)), text772);
    EXPECT_EQ(Coded(name(charge)), text768);
    EXPECT_EQ(Coded(name(unnamed)), text3);
    EXPECT_EQ(Coded(value(pair)), Number(40));
    EXPECT_EQ(Coded(value(charge)), Number(5));
    InContext([&] {
        EXPECT_EQ(std::u16string(GmCharStatGetTooltip(13)), tip13);
        EXPECT_EQ(std::u16string(GmCharStatGetTooltip(9)), tip9);
        EXPECT_EQ(std::u16string(GmCharStatGetTooltip(0)), tip0);
    });

    // Statistic 14 moves the tooltip of 13 (the distance to it) but not its number; 13 moves both.
    m_world.stats[14] = 150;
    Broadcast(ATTRIB_UI_MSG_STAT, {14});
    EXPECT_EQ(Coded(value(pair)), Number(40));
    m_world.stats[13] = 45;
    Broadcast(ATTRIB_UI_MSG_STAT, {13});
    EXPECT_EQ(Coded(value(pair)), Number(45));
    EXPECT_EQ(Coded(value(charge)), Number(5));
    InContext([&] {
        // After both changes the distance is 150 - 45 = 105. The tooltip function is called afresh
        // here and reads the statistics at that moment.
        EXPECT_EQ(std::u16string(GmCharStatGetTooltip(13)),
                  std::u16string(TextFormat(773, TEXT_PARAM_NUM1, 105, TEXT_PARAM_NUM1 + 1, 150)));
    });
}

// Builds each expected tooltip from its text ids and numbers and compares the coded result as a
// whole, so a line too many, a missing separator or a changed order all fail.
TEST_F(AttribTest, TheTooltipShowsTheSectionsAskedForWithTheMapAndPointsLines) {
    m_world.records[{AGENT, 4}] = MakeRecord(4, 3, 5); // raise costs 4, lowering refunds 3
    m_world.points[AGENT] = 1;
    struct Case {
        const char* what;
        uint32_t sections, mapKind, pvp;
        std::vector<TipPart> parts;
    };
    const std::vector<Case> cases = {
        {"name and description", 0, 0, 0, {{1004, {}, -1}, {2, {}, -1}, {2004, {}, -1}}},
        {"levels differ", ATTRIB_TIP_LEVELS, 0, 0, {{708, {3, 5}, 4}}},
        {"lowering in an outpost", ATTRIB_TIP_DECREASE, 0, 0, {{709, {3, 3, 2}, 4}}},
        {"lowering on a game map", ATTRIB_TIP_DECREASE, 1, 0, {{709, {3, 3, 2}, 4}, {710, {}, -1}}},
        {"lowering on a game map in PvP", ATTRIB_TIP_DECREASE, 1, 1, {{709, {3, 3, 2}, 4}}},
        {"raise short of points", ATTRIB_TIP_INCREASE, 0, 0, {{711, {4, 3, 4}, 4}, {712, {3}, 4}}},
        {"all three",
         ATTRIB_TIP_LEVELS | ATTRIB_TIP_DECREASE | ATTRIB_TIP_INCREASE,
         1,
         0,
         {{708, {3, 5}, 4},
          {2, {}, -1},
          {2, {}, -1},
          {709, {3, 3, 2}, 4},
          {710, {}, -1},
          {2, {}, -1},
          {2, {}, -1},
          {711, {4, 3, 4}, 4},
          {712, {3}, 4}}},
    };
    for (const Case& c : cases) {
        m_world.mapKind = c.mapKind, m_world.pvp = c.pvp;
        std::u16string expected;
        InContext([&] {
            // The name is needed as a coded string of its own because it goes into the lines as a
            // parameter. It has to stay alive until each line has been formatted.
            TArray<wchar> buffer, name;
            TextAppendCoded(&name, TextGet(1004));
            for (const TipPart& part : c.parts) {
                std::vector<TextArg> args;
                // The format list alternates parameter id and value, and successive numbers use
                // successive ids from NUM1 upwards.
                for (unsigned i = 0; i < part.numbers.size(); ++i) {
                    args.push_back(TextArg(TEXT_PARAM_NUM1 + i));
                    args.push_back(TextArg(part.numbers[i]));
                }
                if (part.nameAttribute >= 0) {
                    args.push_back(TextArg(TEXT_PARAM_SEGMENT1));
                    args.push_back(TextArg((const wchar*)name.Ptr()));
                }
                // A zero id ends the list; without it the formatter would read on past the vector.
                args.push_back(TextArg(0u));
                TextAppendFormatList(&buffer, part.textId, args.data());
            }
            expected = buffer.Ptr();
        });
        EXPECT_EQ(Tip(AGENT, 4, c.sections), expected) << c.what;
    }

    // Points arrive: the short-of-points line goes.
    m_world.mapKind = 0;
    m_world.points[AGENT] = 4;
    std::u16string affordable;
    InContext([&] {
        TArray<wchar> name;
        TextAppendCoded(&name, TextGet(1004));
        affordable = TextFormat(711, TEXT_PARAM_NUM1, 4, TEXT_PARAM_NUM1 + 1, 3, TEXT_PARAM_NUM1 + 2, 4,
                                TEXT_PARAM_SEGMENT1, (const wchar*)name.Ptr());
    });
    EXPECT_EQ(Tip(AGENT, 4, ATTRIB_TIP_INCREASE), affordable);
    // Equal levels use 707; a level below 0 shows as 0.
    m_world.records[{AGENT, 4}] = MakeRecord(4, 0, -2);
    std::u16string levels;
    InContext([&] {
        TArray<wchar> name;
        TextAppendCoded(&name, TextGet(1004));
        levels = TextFormat(708, TEXT_PARAM_NUM1, 0, TEXT_PARAM_NUM1 + 1, 0, TEXT_PARAM_SEGMENT1,
                            (const wchar*)name.Ptr());
    });
    EXPECT_EQ(Tip(AGENT, 4, ATTRIB_TIP_LEVELS), levels);
}

// Separates two ways of refusing a change: a button that can never apply at this rank is hidden,
// while one blocked by the map or by lack of points stays visible but disabled.
TEST_F(AttribTest, ButtonsFollowTheMapPointsAndLevelsAndLevelsTheirColours) {
    m_world.records[{AGENT, 2}] = MakeRecord(2, 3, 3);   // raise 4, lowering 3
    m_world.records[{AGENT, 5}] = MakeRecord(5, 0, -2);  // base 0: no lowering; shows 0 plainly
    m_world.records[{AGENT, 9}] = MakeRecord(9, 12, 14); // top: no raise
    m_world.records[{AGENT, 11}] = MakeRecord(11, 4, -2); // shows 0 in red
    m_world.records[{OTHER, 3}] = MakeRecord(3, 1, 1);
    // With 3 points the raise of attribute 2, which costs 4, is out of reach in every case of the
    // table; what varies between the cases is the lowering.
    m_world.points[AGENT] = 3;

    struct Case {
        const char* what;
        uint32_t mapKind, pvp, flags;
        bool lowering, raising; // enabled: attribute 2's buttons
    };
    const Case cases[] = {
        {"outpost", 0, 0, 0, true, false},
        {"game map", 1, 0, 0, false, false},
        {"game map in PvP", 1, 1, 0, true, false},
        {"outpost of a mission that locks raises", 0, 0, 0x40000, true, false},
    };
    for (const Case& c : cases) {
        m_world.mapKind = c.mapKind, m_world.pvp = c.pvp, m_world.flags = c.flags;
        // Each case makes a new list, and the earlier ones stay alive. The checks after the loop
        // use this: back() is the list of the last case and front() the list of the first.
        const uint32_t list = MakeList(AGENT);
        // Attribute 3 belongs to OTHER and must not show up. The remaining rows follow the order
        // in which the module enumerates them.
        EXPECT_EQ(Rows(list), (std::vector<uint32_t>{2, 5, 9, 11})) << c.what;
        EXPECT_EQ(FrameIsEnabled(Button(list, 2, ATTRIB_ITEM_CHILD_DEC)) != 0, c.lowering) << c.what;
        EXPECT_EQ(FrameIsEnabled(Button(list, 2, ATTRIB_ITEM_CHILD_INC)) != 0, c.raising) << c.what;
        EXPECT_EQ(FrameIsShown(FrameGetChild(Row(list, 5), ATTRIB_ITEM_CHILD_DEC)), 0u) << c.what;
        EXPECT_EQ(FrameIsShown(FrameGetChild(Row(list, 5), ATTRIB_ITEM_CHILD_INC)), 1u) << c.what;
        EXPECT_EQ(FrameIsShown(FrameGetChild(Row(list, 9), ATTRIB_ITEM_CHILD_INC)), 0u) << c.what;
        EXPECT_EQ(FrameIsShown(FrameGetChild(Row(list, 9), ATTRIB_ITEM_CHILD_DEC)), 1u) << c.what;
    }

    // Points arrive: the raise becomes affordable, except where the mission locks raises off its outposts.
    m_world.points[AGENT] = 10;
    // At this point the last case still applies: an outpost with the 0x40000 flag set. The raise
    // is expected to be enabled, which shows that the flag alone does not block it.
    InContext([] { AnnouncePoints(AGENT); });
    const uint32_t lockedList = m_frames.back();
    EXPECT_EQ(FrameIsEnabled(Button(lockedList, 2, ATTRIB_ITEM_CHILD_INC)), 1u);
    m_world.flags = 0x40000, m_world.mapKind = 1;
    // The map and flag were changed silently, so this broadcast, with the points unchanged, is
    // what makes the buttons look at them again.
    InContext([] { AnnouncePoints(AGENT); });
    EXPECT_EQ(FrameIsEnabled(Button(lockedList, 2, ATTRIB_ITEM_CHILD_INC)), 0u);

    // Level numbers: below 0 shows 0, red above base 0 and plain at base 0; above the base blue.
    const uint32_t list = m_frames.front();
    // Attributes 5 and 11 both have the value -2 and show 0, but their colours differ: with base 0
    // nothing is lost, while with base 4 the level lies below its base. Attribute 9 shows 14 over
    // a base of 12.
    const struct {
        uint32_t attribute, shown, colour;
    } levels[] = {{2, 3, ATTRIB_LEVEL_COLOUR_EQUAL},
                  {5, 0, ATTRIB_LEVEL_COLOUR_EQUAL},
                  {9, 14, ATTRIB_LEVEL_COLOUR_ABOVE},
                  {11, 0, ATTRIB_LEVEL_COLOUR_BELOW}};
    for (const auto& level : levels) {
        EXPECT_EQ(Coded(Level(list, level.attribute)), Number(level.shown)) << level.attribute;
        // Level enters the frame context again through Row, so this depends on InContext calls
        // being allowed to nest.
        InContext([&] { EXPECT_EQ(CtlTextGetColor(Level(list, level.attribute)), level.colour) << level.attribute; });
    }
}

TEST_F(AttribTest, AnUnaffordableRaiseShowsItsCostDisabledAndAClickShowsAtOnce) {
    m_world.records[{AGENT, 2}] = MakeRecord(2, 3, 3);
    m_world.points[AGENT] = 3;
    const uint32_t list = MakeList(AGENT);
    const uint32_t raise = Button(list, 2, ATTRIB_ITEM_CHILD_INC), lower = Button(list, 2, ATTRIB_ITEM_CHILD_DEC);
    // The caption is caught on its way into the button.
    std::map<uint32_t, std::u16string> captions;
    InContext([&] {
        for (uint32_t button : {raise, lower}) {
            // The extra class sits on top of the button's own procs and sees the caption message
            // first. The handler stores the text and passes the message on, so the button still
            // gets its caption.
            FrameAddClass(button, FrameTestProc(1), 0);
            On(
                button, CTL_BTN_MSG_SET_TEXT,
                [&captions, button](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                    captions[button] = (const wchar*)msg;
                    return FrameCallBaseProc(hdr, msg, result);
                },
                1);
        }
        // The captions set when the list was built were missed, as the hook came later. Announcing
        // unchanged points makes the buttons set them again.
        AnnouncePoints(AGENT);
    });
    EXPECT_EQ(captions[raise], Number(4));
    EXPECT_EQ(captions[lower], Number(3));
    EXPECT_EQ(FrameIsEnabled(raise), 0u);
    // A click on a disabled button must have no effect. The scripted module would refuse this
    // raise as well, so together with the disabled check above an empty log shows that nothing was
    // sent.
    InContext([&] { CtlBtnClick(raise); });
    EXPECT_TRUE(m_world.sent.empty());

    m_world.points[AGENT] = 10;
    InContext([] { AnnouncePoints(AGENT); });
    ASSERT_EQ(FrameIsEnabled(raise), 1u);
    InContext([&] { CtlBtnClick(raise); });
    // The raise pays 4 of the 10 points and leads to rank 4, where the next raise costs 5 and a
    // lowering refunds 4. Those are the numbers expected in the captions below.
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"15 7 2"}));
    EXPECT_EQ(Coded(Level(list, 2)), Number(4));
    EXPECT_EQ(captions[raise], Number(5));
    EXPECT_EQ(captions[lower], Number(4));

    InContext([&] { CtlBtnClick(lower); });
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"15 7 2", "14 7 2"}));
    EXPECT_EQ(Coded(Level(list, 2)), Number(3));
}

// Follows one list through added, removed and rebuilt rows. Messages for another agent must leave
// it alone at each step, because broadcasts reach every list.
TEST_F(AttribTest, RowsAreAddedRemovedAndRebuiltForTheListsAgentOnly) {
    m_world.records[{AGENT, 2}] = MakeRecord(2, 1, 1);
    m_world.records[{AGENT, 6}] = MakeRecord(6, 1, 1);
    const uint32_t list = MakeList(AGENT);
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{2, 6}));

    // A new attribute's record adds its row; another agent's does nothing; the same record twice one row.
    m_world.records[{AGENT, 8}] = MakeRecord(8, 0, 0);
    // The row is added from the announced record. The second announcement of attribute 8 must find
    // the row already there, and attribute 9 goes unseen because it belongs to OTHER.
    InContext([&] {
        Announce(AGENT, m_world.records[{AGENT, 8}]);
        Announce(AGENT, m_world.records[{AGENT, 8}]);
        Announce(OTHER, MakeRecord(9, 0, 0));
    });
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{2, 6, 8}));
    // This broadcast removes the row only; the world still holds the record of attribute 6. Keep
    // that in mind for the rebuild below, where the attribute comes back.
    Broadcast(ATTRIB_UI_MSG_REMOVED, {AGENT, 6});
    Broadcast(ATTRIB_UI_MSG_REMOVED, {AGENT, 40}); // no such row
    Broadcast(ATTRIB_UI_MSG_REMOVED, {OTHER, 2});
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{2, 8}));

    // The professions changed: the module's list is read again in its order.
    m_world.records.erase({AGENT, 2});
    // These edits alone change nothing on screen. The row of attribute 2 is still expected after
    // OTHER's rebuild message and goes when AGENT's arrives.
    m_world.records[{AGENT, 1}] = MakeRecord(1, 0, 0);
    Broadcast(ATTRIB_UI_MSG_REBUILD, {OTHER, 1, 2});
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{2, 8}));
    Broadcast(ATTRIB_UI_MSG_REBUILD, {AGENT, 1, 2});
    // The rows match the module's records and not the earlier messages: 1 is new, 2 is erased, and
    // 6 returns because its record was never taken out of the world.
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{1, 6, 8}));

    // Another agent: its rows; the same agent again keeps the rows it has.
    m_world.records[{OTHER, 3}] = MakeRecord(3, 0, 0);
    InContext([&] { FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, OTHER, nullptr); });
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{3}));
    const uint32_t row = Row(list, 3);
    InContext([&] { FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, OTHER, nullptr); });
    // The same frame id shows that the row was kept and not replaced by an equal one, so telling a
    // list its current agent again costs no rebuild.
    EXPECT_EQ(Row(list, 3), row);
    // Agent 0 means no agent: the list must drop its rows and not keep the last agent's.
    InContext([&] { FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, 0, nullptr); });
    EXPECT_TRUE(Rows(list).empty());
}

TEST(AttribLevelValueTable, ListZeroHoldsTwoPairsAndAnyOtherFlagLeavesTheOutputs) {
    // The outputs start as null and 0 so that the first call can be seen to leave both untouched;
    // after the second call they hold the table.
    const AttribValuePair* entries = nullptr;
    unsigned count = 0;
    AttribLevelGetValueTable(1, &entries, &count);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0u);
    AttribLevelGetValueTable(0, &entries, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(entries[0].value, 1u);
    EXPECT_EQ(entries[0].code, 0u);
    EXPECT_EQ(entries[1].value, 0u);
    EXPECT_EQ(entries[1].code, 1u);
}

// ---- Panels and window

namespace {

// Fills the fields that sorting and progress use and leaves the rest zero. A next threshold of -1
// marks a title at its top tier; nextTier is set to tier + 1 even then.
AttribTitleData Title(uint32_t flags, uint32_t points, uint32_t tier, uint32_t threshold, int32_t next) {
    AttribTitleData title = {};
    title.flags = flags, title.points = points, title.tier = tier, title.tierThreshold = threshold;
    title.nextTier = tier + 1, title.nextThreshold = next;
    return title;
}

} // namespace

// The function answers 1 when the first title belongs after the second. Equal titles give 1
// whichever way round they are passed, so the answer cannot be used directly as a strict less-than
// for a sort.
TEST(AttribTitleOrder, TopTitlesFirstThenCategoryRankAndProgress) {
    struct Case {
        const char* what;
        AttribTitleData a;
        uint32_t rankA, rankB;
        AttribTitleData b;
        uint32_t after;
    };
    // Progress is the share of the way from the current threshold to the next: with thresholds 50
    // and 100, 90 points give 0.8 and 60 give 0.2, so 90 comes first. Progress decides only when
    // top tier, category and rank do not.
    const Case cases[] = {
        {"a top tier before one in progress", Title(0, 50, 3, 50, -1), 3, 3, Title(0, 99, 3, 50, 100), 0},
        {"one in progress after a top tier", Title(0, 99, 3, 50, 100), 3, 3, Title(0, 50, 3, 50, -1), 1},
        {"category 0 before 1", Title(0, 60, 3, 50, 100), 3, 3, Title(1, 600, 3, 0, 2000), 0},
        {"unranked (category 2) after ranked", Title(0, 60, 3, 50, 100), 0, 3, Title(1, 60, 3, 50, 100), 1},
        {"higher rank first", Title(0, 60, 3, 50, 100), 4, 3, Title(0, 60, 3, 50, 100), 0},
        {"nearer its next tier first", Title(0, 90, 3, 50, 100), 3, 3, Title(0, 60, 3, 50, 100), 0},
        {"farther from its next tier after", Title(0, 60, 3, 50, 100), 3, 3, Title(0, 90, 3, 50, 100), 1},
        {"equal progress: a after b", Title(0, 75, 3, 50, 100), 3, 3, Title(0, 75, 3, 50, 100), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(AttribTitleSortsAfter(c.a, c.rankA, c.rankB, c.b), c.after) << c.what;
    // Tenths titles count to 1,000 at most; a next threshold equal to the tier's is full progress.
    EXPECT_FLOAT_EQ(AttribTitleProgress(Title(1, 2500, 3, 0, 9000)), 1.0f);
    // With flag value 1 the count is measured against 1,000 and not against the threshold of 9000:
    // 250 gives 0.25, and the 2500 above is held at 1.
    EXPECT_FLOAT_EQ(AttribTitleProgress(Title(1, 250, 3, 0, 9000)), 0.25f);
    EXPECT_FLOAT_EQ(AttribTitleProgress(Title(0, 50, 3, 50, 50)), 1.0f);
    // Points below the current threshold would give (40 - 50) / 50 = -0.2; the result is held at
    // 0.
    EXPECT_FLOAT_EQ(AttribTitleProgress(Title(0, 40, 3, 50, 100)), 0.0f);
}

TEST_F(AttribTest, OutsideWorld2WithoutPointsOnlyFaction2ShowsAndPointsShowAllFour) {
    // Walks the shown rows only. Hidden factions still have their rows in the list, so the plain
    // walk used elsewhere would not tell them apart.
    const auto shown = [this](uint32_t page) {
        std::vector<uint32_t> codes;
        InContext([&] {
            const uint32_t rows = AttribPageGetRows(page);
            uint32_t item = 0, code = 0;
            CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            while (item) {
                codes.push_back(code);
                CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
            }
        });
        return codes;
    };
    const uint32_t page = Make(AttribFactionsProc, 0);
    EXPECT_EQ(shown(page), (std::vector<uint32_t>{2}));
    // Each of the three statistics is tried alone: any one above 0 brings out all four rows, and
    // returning it to 0 hides the other three again. The order 2, 0, 1, 3 is the display order.
    for (uint32_t stat : {2u, 4u, 6u}) {
        m_world.stats[stat] = 3;
        Broadcast(ATTRIB_UI_MSG_STAT, {stat});
        EXPECT_EQ(shown(page), (std::vector<uint32_t>{2, 0, 1, 3})) << stat;
        m_world.stats[stat] = 0;
        Broadcast(ATTRIB_UI_MSG_STAT, {stat});
        EXPECT_EQ(shown(page), (std::vector<uint32_t>{2})) << stat;
    }
    m_world.world = 2;
    // A new page is made, so the world number is read during creation; the statistics are all 0
    // here, which leaves world 2 as the reason for the four rows.
    EXPECT_EQ(shown(Make(AttribFactionsProc, 0)), (std::vector<uint32_t>{2, 0, 1, 3}));

    // A row's bar: the limit, the current statistic.
    m_world.stats[11] = 1234;
    // Statistic 11 is the current amount of faction 2. The bar's maximum is that faction's
    // scripted limit, 5000 + 2.
    Broadcast(ATTRIB_UI_MSG_STAT, {11});
    InContext([&] {
        const uint32_t bar = FrameGetChild(CtlFrameListGetItemFrameId(AttribPageGetRows(page), 2), ATTRIB_FACTION_CHILD_BAR);
        EXPECT_EQ(CtlProgressGetMax(bar), 5002u);
        EXPECT_EQ(CtlProgressGetCurrent(bar), 1234u);
    });
}

TEST_F(AttribTest, TheExperienceBarStartsEmptyAtARangesStartAndItsTooltipFollowsStatistic9) {
    // The scripted ranges are 1,000 wide, so 3000 lies exactly at the start of 3000 to 4000: the
    // bar is empty, and the tooltip names the full 1000 still to go.
    m_world.stats[0] = 3000, m_world.stats[9] = 19;
    const uint32_t stats = Make(AttribStatsProc, 0);
    const uint32_t bar = FrameGetChild(stats, ATTRIB_STATS_CHILD_BAR);
    InContext([&] {
        EXPECT_EQ(CtlProgressGetMax(bar), 1000u);
        EXPECT_EQ(CtlProgressGetCurrent(bar), 0u);
        EXPECT_EQ(std::u16string(AttribStatsGetExperienceTip()), std::u16string(TextFormat(774, TEXT_PARAM_NUM1, 1000)));
    });
    // Now 4000 - 3250 = 750 remain. Statistic 9 going from 19 to 20 switches the tooltip from text
    // 774 to 775, although the broadcast names only statistic 0.
    m_world.stats[9] = 20, m_world.stats[0] = 3250;
    Broadcast(ATTRIB_UI_MSG_STAT, {0});
    InContext([&] {
        EXPECT_EQ(CtlProgressGetCurrent(bar), 250u);
        EXPECT_EQ(std::u16string(AttribStatsGetExperienceTip()), std::u16string(TextFormat(775, TEXT_PARAM_NUM1, 750)));
    });
    EXPECT_TRUE(m_world.errors.empty());
    // Experience outside the range the table gives fills the bar and logs.
    m_calls.experienceRange = [](uint32_t, uint32_t* start, uint32_t* end) { *start = 5000, *end = 6000; };
    // The experience is still 3250, below the replaced range of 5000 to 6000. A plain subtraction
    // would give a negative amount; the page is expected to show a full bar and log once.
    Broadcast(ATTRIB_UI_MSG_STAT, {0});
    InContext([&] { EXPECT_EQ(CtlProgressGetCurrent(bar), CtlProgressGetMax(bar)); });
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(AttribTest, TitlesSortByAchievementAndTickingARowDisplaysItsTitle) {
    m_world.titles[1] = Title(0, 60, 3, 50, 100);
    m_world.titles[2] = Title(0, 90, 3, 50, 100);
    m_world.titles[3] = Title(0, 50, 3, 50, -1);
    const uint32_t page = Make(AttribTitlesProc, 0);
    const auto order = [&] {
        std::vector<uint32_t> codes;
        InContext([&] {
            const uint32_t rows = AttribPageGetRows(page);
            uint32_t item = 0, code = 0;
            CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            while (item) {
                codes.push_back(code);
                CtlFrameListGetRelatedItem(rows, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
            }
        });
        return codes;
    };
    // Title 3 is at its top tier and leads. Titles 2 and 1 share tier and rank, so their progress
    // of 0.8 and 0.2 decides.
    EXPECT_EQ(order(), (std::vector<uint32_t>{3, 2, 1}));
    // Title 1 gains points past title 2 and a new title appears.
    m_world.titles[1].points = 95;
    m_world.titles[4] = Title(0, 10, 2, 0, 100);
    // The message carries just the title's id, and the page fetches the data through the calls.
    // That serves both cases here: an existing row that moves and a title that has no row yet.
    Broadcast(ATTRIB_UI_MSG_TITLE, {1});
    Broadcast(ATTRIB_UI_MSG_TITLE, {4});
    // Title 1 now stands at (95 - 50) / 50 = 0.9 and passes title 2. Title 4 has tier 2 and so
    // rank 2, which puts it below the titles of rank 3.
    EXPECT_EQ(order(), (std::vector<uint32_t>{3, 1, 2, 4}));

    InContext([&] {
        const uint32_t check = FrameGetChild(CtlFrameListGetItemFrameId(AttribPageGetRows(page), 2), ATTRIB_TITLE_CHILD_CHECK);
        // The first click ticks the row and asks for title 2 to be displayed; the second unticks
        // it and asks for the title to be hidden, a request that names no title.
        CtlBtnClick(check);
        CtlBtnClick(check);
    });
    EXPECT_EQ(m_world.sent, (std::vector<std::string>{"88 2", "89"}));
}

TEST_F(AttribTest, TheWindowOpensOnItsTabAndFollowsTheDeckBuildersAgent) {
    // The second argument tells whether the window has a deck tab. Without one, a remembered deck
    // tab falls back to the factions tab, while a remembered tab that exists is kept.
    EXPECT_EQ(AttribFrameStartTab(ATTRIB_TAB_NONE, true), ATTRIB_TAB_DECK);
    EXPECT_EQ(AttribFrameStartTab(ATTRIB_TAB_NONE, false), ATTRIB_TAB_FACTIONS);
    EXPECT_EQ(AttribFrameStartTab(ATTRIB_TAB_DECK, false), ATTRIB_TAB_FACTIONS);
    EXPECT_EQ(AttribFrameStartTab(ATTRIB_TAB_DECK, true), ATTRIB_TAB_DECK);
    EXPECT_EQ(AttribFrameStartTab(ATTRIB_TAB_GENERAL, false), ATTRIB_TAB_GENERAL);

    m_world.professions[AGENT] = {2, 5};
    m_world.professions[OTHER] = {6, 0};
    // The remembered tab outlives a window, so it must be set before the window is made and put
    // back at the end, or a later test would start on this one's tab.
    AttribFrameRememberedTab() = ATTRIB_TAB_DECK;
    const uint32_t window = Make(AttribFrameProc, 0);
    std::u16string both, alone, name7, name8;
    InContext([&] {
        EXPECT_EQ(CtlPageGetCurrentPage(FrameGetChild(window, ATTRIB_FRAME_CHILD_TABS)), (int32_t)ATTRIB_TAB_FACTIONS);
        TArray<wchar> a, b;
        TextAppendCoded(&a, TextGet(4102));
        TextAppendCoded(&b, TextGet(4105));
        // Two professions are joined through text 767, each as a coded segment. With no secondary,
        // as OTHER has, the primary's name stands alone.
        both = TextFormat(767, TEXT_PARAM_SEGMENT1, (const wchar*)a.Ptr(), TEXT_PARAM_SEGMENT1 + 1, (const wchar*)b.Ptr());
        alone = TextGet(4106), name7 = TextGet(4007), name8 = TextGet(4008);
    });
    EXPECT_EQ(Coded(FrameGetChild(window, ATTRIB_FRAME_CHILD_PROFESSIONS)), both);
    EXPECT_EQ(Coded(FrameGetChild(window, ATTRIB_FRAME_CHILD_NAME)), name7);
    InContext([&] { FrameBroadcastMsg(ATTRIB_UI_MSG_DECK_BUILDER_AGENT, OTHER, nullptr); });
    EXPECT_EQ(Coded(FrameGetChild(window, ATTRIB_FRAME_CHILD_PROFESSIONS)), alone);
    EXPECT_EQ(Coded(FrameGetChild(window, ATTRIB_FRAME_CHILD_NAME)), name8);
    // The deck builder closing (agent 0) leaves the window on its agent.
    InContext([&] { FrameBroadcastMsg(ATTRIB_UI_MSG_DECK_BUILDER_AGENT, 0, nullptr); });
    EXPECT_EQ(Coded(FrameGetChild(window, ATTRIB_FRAME_CHILD_NAME)), name8);
    AttribFrameRememberedTab() = ATTRIB_TAB_NONE;
}

TEST_F(AttribTest, TheDeckBuildersAttributePaneFollowsItsAgentAndTheWindowsFollowEachOther) {
    m_world.records[{AGENT, 2}] = MakeRecord(2, 3, 3);
    m_world.records[{OTHER, 5}] = MakeRecord(5, 1, 1);
    m_world.points[AGENT] = 7;
    // Both windows are alive at once, so a single broadcast can be checked in each of them.
    const uint32_t deck = Make(GmDeckBuilderProc, 0), window = Make(AttribFrameProc, 0);
    const uint32_t pane = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_ATTRIBUTES);
    const uint32_t list = FrameGetChild(pane, ATTRIB_PANE_CHILD_LIST);
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{2}));
    std::u16string header, name8;
    // The header shows the free points and the total: 7 of AGENT and the scripted 30.
    InContext([&] { header = TextFormat(57737, TEXT_PARAM_NUM1, 7, TEXT_PARAM_NUM1 + 1, 30), name8 = TextGet(4008); });
    EXPECT_EQ(Coded(FrameGetChild(pane, ATTRIB_PANE_CHILD_HEADER)), header);

    // Another deck builder names a hero: this one and the attributes window follow.
    InContext([&] { FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_AGENT, OTHER, nullptr); });
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{5}));
    EXPECT_EQ(Coded(FrameGetChild(window, ATTRIB_FRAME_CHILD_NAME)), name8);
    uint32_t asked = 0;
    // The query is a broadcast whose result pointer the deck builder fills in. It should now name
    // the agent it was moved to and not the one its roster first gave.
    InContext([&] { FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_GET_AGENT, 0, &asked); });
    EXPECT_EQ(asked, OTHER);
    // Points of its agent change the header.
    m_world.points[OTHER] = 2;
    InContext([&] {
        AnnouncePoints(OTHER);
        header = TextFormat(57737, TEXT_PARAM_NUM1, 2, TEXT_PARAM_NUM1 + 1, 30);
    });
    EXPECT_EQ(Coded(FrameGetChild(pane, ATTRIB_PANE_CHILD_HEADER)), header);
}

// Checks the list of professions, the index of the selected entry, the mark value and the number
// of errors for characters, heroes and bad data.
TEST_F(AttribTest, TheSecondaryProfessionChoicesOfferAllowedOnesAndNeverThePrimaryAgain) {
    struct Case {
        const char* what;
        uint32_t primary, secondary, bits;
        int hero; // -1 a character, 0 a hero without its record, 1 a hero with flags 0, 2 with flags set
        std::vector<uint32_t> offered;
        unsigned selected;
        uint32_t mark;
        unsigned errors;
    };
    // Bit p of the mask allows profession p, and 0 stands for no secondary. In the first case bits
    // 2, 4 and 7 are set, but 2 is the primary, leaving {0, 4, 7}. A current secondary is listed
    // even when its bit is clear, and takes the place of the 0. The selected number is an index:
    // in {1, 9} the secondary 9 is at 1.
    const Case cases[] = {
        {"no secondary: the primary alone plus the allowed", 2, 0, 1u << 2 | 1u << 4 | 1u << 7, -1, {0, 4, 7}, 0, 0, 0},
        {"a secondary: no longer \"none\", the secondary selected", 2, 4, 1u << 7, -1, {4, 7}, 0, 0, 0},
        {"a secondary no longer allowed still shows", 2, 9, 1u << 1, -1, {1, 9}, 1, 0, 0},
        {"a hero may take any", 3, 0, 0, 1, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}, 0, 11, 0},
        {"a hero's flags mark the entries", 3, 5, 0, 2, {1, 2, 4, 5, 6, 7, 8, 9, 10}, 3, 10, 0},
        {"equal professions: shown as no secondary", 2, 2, 1u << 4, -1, {0, 4}, 0, 0, 1},
        {"a profession past the table", 11, 0, 0xFFFF, -1, {}, 0, 0, 1},
        {"a hero without its record", 3, 0, 0, 0, {}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        m_world.professions[AGENT] = {c.primary, c.secondary};
        m_world.secondaryBits[AGENT] = c.bits;
        m_world.heroes.clear();
        // Turns the hero column into the three outcomes of the hero call: -1 leaves no entry, 0
        // gives an entry without a record, and 1 and 2 give a record with flags 0 or 1.
        if (c.hero >= 0) m_world.heroes[AGENT] = {c.hero > 0, c.hero == 2 ? 1u : 0u};
        m_world.errors.clear();
        uint32_t out[11] = {};
        // Starting from 99 shows that selected and mark are written in every case, including those
        // that offer nothing and expect 0.
        unsigned selected = 99;
        uint32_t mark = 99;
        const unsigned count = GmDeckProfessionChoices(AGENT, out, &selected, &mark);
        EXPECT_EQ(std::vector<uint32_t>(out, out + count), c.offered) << c.what;
        EXPECT_EQ(selected, c.selected) << c.what;
        EXPECT_EQ(mark, c.mark) << c.what;
        EXPECT_EQ(m_world.errors.size(), c.errors) << c.what;
    }
    uint32_t out[11];
    unsigned selected;
    uint32_t mark;
    // With agent 0 there is nobody to choose for. The count is 0, and only the count is checked,
    // since the outputs start uninitialised here.
    EXPECT_EQ(GmDeckProfessionChoices(0, out, &selected, &mark), 0u);
}

TEST_F(AttribTest, ABarSkillDraggedOverTheDeckBuilderInAnOutpostLeavesTheBar) {
    const uint32_t deck = Make(GmDeckBuilderProc, 0);
    // All conditions have to hold together for the answer 5: a skill drag, a slot number that does
    // not mark a skill from outside the bar, and an outpost. Each other case breaks one of them.
    const struct {
        const char* what;
        uint32_t op, hotKey, mapKind;
        int32_t answer;
    } cases[] = {
        {"a bar skill in an outpost", MOUSE_OP_DRAG_SKILL, 3, 0, 5},
        {"a bar skill outside outposts", MOUSE_OP_DRAG_SKILL, 3, 1, 0},
        {"a skill from a list", MOUSE_OP_DRAG_SKILL, SKILL_DRAG_FROM_OUTSIDE, 0, 0},
        {"another drag", 5, 3, 0, 0},
    };
    for (const auto& c : cases) {
        m_world.mapKind = c.mapKind;
        const GmSkillDragData data = {12, AGENT, c.hotKey};
        int32_t answer = 0;
        // The answer travels back through a pointer inside the message. It starts at 0, so a drag
        // that the window does not take leaves it at 0.
        FrameMsgDrag drag = {0, 0, c.op, &data, 0, &answer, 0, 0};
        InContext([&] { FrameMsgSend(FrameFromId(deck), FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag, nullptr); });
        EXPECT_EQ(answer, c.answer) << c.what;
    }
}

TEST_F(AttribTest, TheDropListOffersTheChoicesEnabledInOutpostsWithTwoAndAChoiceSends65) {
    m_world.professions[AGENT] = {2, 0};
    m_world.secondaryBits[AGENT] = 1u << 4;
    m_world.professions[OTHER] = {6, 0};
    const struct {
        const char* what;
        uint32_t mapKind, agent;
        unsigned count;
        bool enabled;
    } cases[] = {
        {"an outpost, two entries", 0, AGENT, 2, true},
        {"an explorable map", 1, AGENT, 2, false},
        {"an outpost, no other profession allowed", 0, OTHER, 1, false},
    };
    for (const auto& c : cases) {
        m_world.mapKind = c.mapKind;
        const uint32_t deck = Make(GmDeckBuilderProc, 0);
        // The new deck builder starts on the roster's agent, so the case's agent is named by
        // broadcast before the list is read.
        InContext([&] { FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_AGENT, c.agent, nullptr); });
        const uint32_t drop = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_PROFESSIONS);
        uint32_t count = 0;
        unsigned enabled = 0;
        int32_t selection = -2;
        InContext([&] {
            // The choice is enabled only in an outpost and with more than one entry: OTHER, whose
            // mask allows nothing, has the entry for its primary alone and so nothing to choose.
            count = CtlDropListGetCount(drop), enabled = FrameIsEnabled(drop), selection = CtlDropListGetSelection(drop);
        });
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(enabled != 0, c.enabled) << c.what;
        EXPECT_EQ(selection, 0) << c.what;
        // The frame is destroyed before its entry is popped. Otherwise the next deck builder would
        // get the same child code, and this one would go on answering broadcasts.
        InContext([&] { FrameDestroy(deck); });
        m_frames.pop_back();
    }
    // The primary alone first, then the primary with the allowed one; choosing it asks the server (65).
    const uint32_t deck = Make(GmDeckBuilderProc, 0);
    const uint32_t drop = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_PROFESSIONS);
    m_world.sent.clear();
    InContext([&] {
        EXPECT_EQ(CtlDropListGetItemData(drop, 1), 4u);
        // Index 1 is the entry whose data is profession 4, so the request must carry the
        // profession and not the index. The deck builder here stands on the roster's default
        // agent, 7.
        FrameNotify(drop, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    });
    EXPECT_EQ(m_world.sent, std::vector<std::string>{"65 7 4"});
}

// Each case makes one deck builder from its agent and pane flags and checks its children, its
// agent, its title and what the templates menu was told. Pane flags of 0 ask for all panes.
TEST_F(AttribTest, TheDeckBuilderMakesThePanesOfItsFlagsOnTheRostersAgentAndTitlesTheFullWindow) {
    std::u16string name7, name8, plain, ch5;
    // Builds the expected title: the window's text and the agent's name as two coded segments of
    // text 51772. Both arrays must live until the format call is done.
    auto titled = [](uint32_t title, const std::u16string& name) {
        TArray<wchar> a, b;
        TextAppendCoded(&a, TextGet(title));
        TextAppendCoded(&b, name.c_str());
        return std::u16string(
            TextFormat(51772, TEXT_PARAM_SEGMENT1, (const wchar*)a.Ptr(), TEXT_PARAM_SEGMENT1 + 1, (const wchar*)b.Ptr()));
    };
    InContext([&] { name7 = TextGet(4007), name8 = TextGet(4008), plain = TextGet(35886), ch5 = TextGet(78942); });
    const uint32_t NO_TITLE = 0xFFFFFFFF;
    struct Case {
        const char* what;
        GmDeckBuilderCreate create;
        uint32_t chapter5;
        std::vector<uint32_t> children; // the children made, in code order
        bool othersHidden;              // no child but the skills pane shows
        uint32_t agent;
        uint32_t title; // NO_TITLE: left alone; else the agent named with it (0: the plain title alone)
    };
    // With a roster the agent comes from it, after it was told the agent given, if any. Without
    // one the given agent is used, and with neither the agent stays 0, because no other deck
    // builder is alive to ask.
    const Case cases[] = {
        {"all panes: the roster's agent", {0, 0}, 0, {0, 1, 2, 3, 4, 5, 7}, false, AGENT, 35886},
        {"all panes: the roster is given the agent first", {OTHER, 0}, 0, {0, 1, 2, 3, 4, 5, 7}, false, OTHER, 35886},
        {"chapter 5: only the skills pane shows, no name", {0, 0}, 1, {0, 1, 2, 3, 4, 5, 7}, true, AGENT, 0},
        {"the attribute pane alone takes the given agent", {OTHER, GM_DECK_PANE_ATTRIBUTES}, 0, {0}, false, OTHER, NO_TITLE},
        {"or the one the other deck builders hold", {0, GM_DECK_PANE_ATTRIBUTES}, 0, {0}, false, 0, NO_TITLE},
        {"the skills pane alone takes the given agent", {OTHER, GM_DECK_PANE_SKILLS}, 0, {5}, true, OTHER, NO_TITLE},
        {"the profession row", {OTHER, GM_DECK_PANE_PROFESSION}, 0, {1, 3, 7}, false, OTHER, NO_TITLE},
        {"the roster and its divider", {0, GM_DECK_PANE_ROSTER}, 0, {2, 4}, false, AGENT, NO_TITLE},
    };
    for (const Case& c : cases) {
        m_world.chapter5 = c.chapter5;
        m_world.templatesMsgs.clear();
        const uint32_t deck = Make(GmDeckBuilderProc, (uintptr_t)&c.create);
        std::vector<uint32_t> children;
        bool othersHidden = true;
        uint32_t agent = 99;
        std::u16string title;
        InContext([&] {
            for (uint32_t code = 0; code < 8; ++code)
                if (const uint32_t child = FrameGetChild(deck, code)) {
                    children.push_back(code);
                    // The skills pane is left out of this check, so "othersHidden" is also true
                    // when it is the only child made.
                    if (code != GM_DECK_BUILDER_CHILD_SKILLS && FrameIsShown(child)) othersHidden = false;
                }
            FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_GET_AGENT, 0, &agent);
            title = GmDeckBuilderGetTitle(deck);
        });
        EXPECT_EQ(children, c.children) << c.what;
        EXPECT_EQ(othersHidden, c.othersHidden) << c.what;
        // Every frame answers the query; the last one made answers last.
        EXPECT_EQ(agent, c.agent) << c.what;
        if (c.title == NO_TITLE) EXPECT_TRUE(title.empty()) << c.what;
        else if (c.title == 0) EXPECT_EQ(title, ch5) << c.what;
        else InContext([&] { EXPECT_EQ(title, titled(c.title, c.agent == AGENT ? name7 : name8)) << c.what; });
        // The templates menu lists skill templates and acts on the agent.
        if (std::count(c.children.begin(), c.children.end(), 7u)) {
            // The type comes first and the agent second. With no agent the second message is not
            // expected at all, rather than one carrying 0.
            std::vector<std::pair<uint32_t, uintptr_t>> expected = {{TEMPLATES_MENU_MSG_SET_TYPE, 0}};
            if (c.agent) expected.push_back({TEMPLATES_MENU_MSG_SET_AGENT, c.agent});
            EXPECT_EQ(m_world.templatesMsgs, expected) << c.what;
        }
        // Each deck builder has to be gone before the next case: it would answer the agent query
        // too, and a later one with no agent of its own would take over its agent.
        InContext([&] { FrameDestroy(deck); });
        m_frames.pop_back();
    }
    m_world.chapter5 = 0;
    // The full window whose roster has no agent shows the plain title.
    m_world.rosterDefault = 0;
    // Made after the roster's default became 0, so even the full window has no agent, and its
    // title is text 35886 without the joining text.
    const uint32_t bare = Make(GmDeckBuilderProc, 0);
    InContext([&] { EXPECT_EQ(std::u16string(GmDeckBuilderGetTitle(bare)), plain); });
}

TEST_F(AttribTest, ARosterChoiceInOneDeckBuilderMovesTheOthersAndTheTemplatesMenu) {
    m_world.records[{AGENT, 2}] = MakeRecord(2, 3, 3);
    m_world.records[{OTHER, 5}] = MakeRecord(5, 1, 1);
    const GmDeckBuilderCreate rosterOnly = {0, GM_DECK_PANE_ROSTER}, attributesOnly = {0, GM_DECK_PANE_ATTRIBUTES};
    // The order of creation matters: the strip has a roster and therefore an agent, and the pane
    // made after it has none and takes its agent from the others.
    const uint32_t full = Make(GmDeckBuilderProc, 0);
    const uint32_t strip = Make(GmDeckBuilderProc, (uintptr_t)&rosterOnly);
    const uint32_t pane = Make(GmDeckBuilderProc, (uintptr_t)&attributesOnly);
    const uint32_t list = FrameGetChild(FrameGetChild(pane, GM_DECK_BUILDER_CHILD_ATTRIBUTES), ATTRIB_PANE_CHILD_LIST);
    // The pane-only frame followed the strip's agent when the strip was made.
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{2}));
    // Drops the messages from creation, so that the comparison below covers just what the choice
    // causes.
    m_world.templatesMsgs.clear();
    // Sends the notification the roster would send when an agent is picked, which reaches the
    // strip as its parent. The other two windows can learn of it only from the strip's broadcast.
    InContext([&] { FrameNotify(FrameGetChild(strip, GM_DECK_BUILDER_CHILD_ROSTER), GM_POSSE_ROSTER_NOTIFY_CHOSEN, OTHER, 0); });
    EXPECT_EQ(Rows(list), (std::vector<uint32_t>{5}));
    // Exactly one message is expected: the full window follows the choice once and the change does
    // not come back round as a second one.
    EXPECT_EQ(m_world.templatesMsgs, (std::vector<std::pair<uint32_t, uintptr_t>>{{TEMPLATES_MENU_MSG_SET_AGENT, OTHER}}));
    std::u16string title, expected;
    InContext([&] {
        title = GmDeckBuilderGetTitle(full);
        TArray<wchar> a, b;
        TextAppendCoded(&a, TextGet(35886));
        TextAppendCoded(&b, TextGet(4008));
        expected = TextFormat(51772, TEXT_PARAM_SEGMENT1, (const wchar*)a.Ptr(), TEXT_PARAM_SEGMENT1 + 1, (const wchar*)b.Ptr());
    });
    EXPECT_EQ(title, expected);
}

TEST_F(AttribTest, TheDeckBuilderStacksRosterRowPaneAndSkillsAndMeasuresItsMobileStrips) {
    const uint32_t deck = Make(GmDeckBuilderProc, 0);
    struct Placed {
        MathVec2 position, size;
    };
    auto place = [&](uint32_t frame, uint32_t code) {
        Placed p = {};
        InContext([&] { FrameGetGeometry(FrameGetChild(frame, code), &p.position, &p.size, nullptr, nullptr); });
        return p;
    };
    // Child positions are read only after a layout pass has placed them. The y axis runs upwards,
    // so the top of the window is at 400 and the bottom at 0.
    RunPass(16);
    const Placed roster = place(deck, 4), divider = place(deck, 2), menu = place(deck, 7), label = place(deck, 3),
                 drop = place(deck, 1), attributes = place(deck, 0), skills = place(deck, 5);
    // From the top down: roster, divider, a gap of 3, the row, the attribute pane, the skills to the bottom.
    EXPECT_FLOAT_EQ(roster.position.y + roster.size.y, 400);
    EXPECT_FLOAT_EQ(roster.size.x, 300);
    EXPECT_FLOAT_EQ(divider.position.y + divider.size.y, roster.position.y);
    // The divider's lower edge less the gap of 3 is the upper limit for the three parts of the
    // row. They may differ in height, so each is checked to stay below it and not to touch it.
    const float rowTop = divider.position.y - 3;
    EXPECT_FLOAT_EQ(menu.position.x, 1);
    EXPECT_FLOAT_EQ(label.position.x, 1 + menu.size.x + 10);
    EXPECT_FLOAT_EQ(drop.position.x, label.position.x + label.size.x + 5);
    EXPECT_FLOAT_EQ(drop.position.x + drop.size.x, 300);
    for (const Placed& p : {menu, label, drop}) EXPECT_LE(p.position.y + p.size.y, rowTop + 0.001f);
    // The attribute pane has to clear the lowest part of the row by 6. The small tolerance covers
    // rounding in the float arithmetic.
    EXPECT_LE(attributes.position.y + attributes.size.y, std::min({menu.position.y, label.position.y, drop.position.y}) - 6 + 0.001f);
    EXPECT_FLOAT_EQ(skills.position.y, 0);
    EXPECT_FLOAT_EQ(skills.position.y + skills.size.y, attributes.position.y - 6);

    // The mobile HUD's strips answer their own size: the roster's with the divider and a gap, the row's with 16.
    m_calls.mobileHud = [] { return true; };
    AttribSetCallsForTest(&m_calls);
    const GmDeckBuilderCreate rosterOnly = {0, GM_DECK_PANE_ROSTER}, rowOnly = {0, GM_DECK_PANE_PROFESSION};
    const uint32_t strip = Make(GmDeckBuilderProc, (uintptr_t)&rosterOnly), row = Make(GmDeckBuilderProc, (uintptr_t)&rowOnly);
    InContext([&] {
        MathVec2 size = {0, 0}, a = {0, 0}, b = {0, 0}, c = {0, 0};
        FrameMeasure(&size, strip, {0, 0});
        FrameMeasure(&a, FrameGetChild(strip, 2), {0, 0});
        // Width is the roster's fixed 90, the divider's own width and a gap of 3: on the mobile
        // HUD they stand side by side, so the height is just the roster's 40.
        EXPECT_FLOAT_EQ(size.x, 90 + a.x + 3);
        EXPECT_FLOAT_EQ(size.y, 40);
        FrameMeasure(&size, row, {0, 0});
        FrameMeasure(&a, FrameGetChild(row, 3), {0, 0});
        FrameMeasure(&b, FrameGetChild(row, 1), {0, 0});
        FrameMeasure(&c, FrameGetChild(row, 7), {0, 0});
        // The 16 is the sum of the row's fixed spaces seen in the desktop layout above: 1 before
        // the menu, 10 before the label and 5 before the list. The height is that of the tallest
        // part.
        EXPECT_FLOAT_EQ(size.x, a.x + b.x + c.x + 16);
        EXPECT_FLOAT_EQ(size.y, std::max({a.y, b.y, c.y}));
    });
}

TEST_F(AttribTest, TheWindowsPortraitFollowsItsAgentAndTheBadgesTheLocalPlayersFlags) {
    // Both procs must be in place before the window is made, because it creates the two children
    // with them during its own creation.
    m_calls.dollProc = AttribDollProc;
    m_calls.badgeListProc = AttribBadgesProc;
    const uint32_t window = Make(AttribFrameProc, 0);
    EXPECT_EQ(m_world.portrait, (std::vector<std::string>{"view 0 1", "mouse 0 0 14", "agent 7"}));
    // Badges: made with the player's flag word, then the value 1 (message 86).
    EXPECT_EQ(m_world.badges, (std::vector<std::string>{"made 5", "86 1"}));
    // Clearing the logs separates what creation sent from what the change of agent sends;
    // afterwards the doll is told the new agent and the view settings are not repeated.
    m_world.portrait.clear(), m_world.badges.clear();
    InContext([&] { FrameBroadcastMsg(ATTRIB_UI_MSG_DECK_BUILDER_AGENT, OTHER, nullptr); });
    EXPECT_EQ(m_world.portrait, (std::vector<std::string>{"agent 8"}));
    // The flag broadcast of the local player (3) reaches the badges; another player's does not.
    const CharUiPlayerFlags other = {4, 0, 2}, own = {3, 0, 6};
    // The first field names the player and the third holds the flag word. Only the second message
    // carries the local id 3, so "85 6" is the single entry expected.
    InContext([&] {
        FrameBroadcastMsg(0x10000067, (uintptr_t)&other, nullptr);
        FrameBroadcastMsg(0x10000067, (uintptr_t)&own, nullptr);
    });
    EXPECT_EQ(m_world.badges, (std::vector<std::string>{"85 6"}));
    EXPECT_TRUE(FrameGetChild(window, ATTRIB_FRAME_CHILD_DOLL));
    EXPECT_FALSE(FrameGetChild(window, ATTRIB_FRAME_CHILD_DECK_ROSTER));
}

TEST_F(AttribTest, OnTheMobileHudTheWindowCarriesTheDeckBuilderAndStartsOnItsAgentAndTab) {
    m_world.mobile = true;
    m_calls.dollProc = AttribDollProc;
    m_world.professions[OTHER] = {6, 0};
    // The roster strip starts on a hero: the window asks the deck builders and starts there too.
    m_world.rosterDefault = OTHER;
    // With nothing remembered and a deck tab present, the window should start on that tab, as
    // AttribFrameStartTab gives for (none, true).
    AttribFrameRememberedTab() = ATTRIB_TAB_NONE;
    const uint32_t window = Make(AttribFrameProc, 0);
    const uint32_t tabs = FrameGetChild(window, ATTRIB_FRAME_CHILD_TABS);
    std::u16string name8;
    uint32_t deckTabAgent = 0;
    InContext([&] {
        name8 = TextGet(4008);
        EXPECT_EQ(CtlPageGetCurrentPage(tabs), (int32_t)ATTRIB_TAB_DECK);
        const uint32_t page = CtlPageGetPageFrame(tabs, ATTRIB_TAB_DECK);
        // A failed ASSERT inside the lambda leaves the lambda and not the test; it is here to keep
        // the lookups below from running on a missing page.
        ASSERT_TRUE(page);
        EXPECT_TRUE(FrameGetChild(page, GM_DECK_BUILDER_CHILD_SKILLS));
        // The deck tab holds the skills without a roster, since the roster is a strip of its own
        // beside the tabs. The tab therefore has to get its agent from the other deck builders.
        EXPECT_FALSE(FrameGetChild(page, GM_DECK_BUILDER_CHILD_ROSTER));
        FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_GET_AGENT, 0, &deckTabAgent);
    });
    EXPECT_EQ(deckTabAgent, OTHER);
    EXPECT_EQ(Coded(FrameGetChild(window, ATTRIB_FRAME_CHILD_NAME)), name8);
    // The strips: the roster, the profession row and the attribute pane; no portrait.
    const struct {
        uint32_t code, shown, absent;
    } strips[] = {
        {ATTRIB_FRAME_CHILD_DECK_ROSTER, GM_DECK_BUILDER_CHILD_ROSTER, GM_DECK_BUILDER_CHILD_SKILLS},
        {ATTRIB_FRAME_CHILD_DECK_ROW, GM_DECK_BUILDER_CHILD_PROFESSIONS, GM_DECK_BUILDER_CHILD_ATTRIBUTES},
        {ATTRIB_FRAME_CHILD_DECK_PANE, GM_DECK_BUILDER_CHILD_ATTRIBUTES, GM_DECK_BUILDER_CHILD_PROFESSIONS},
    };
    // Each strip is a separate deck builder with one pane. Looking for a child it must not have
    // shows that the pane flags were passed on and that it is not a full window.
    for (const auto& strip : strips) {
        const uint32_t deck = FrameGetChild(window, strip.code);
        EXPECT_TRUE(FrameGetChild(deck, strip.shown)) << strip.code;
        EXPECT_FALSE(FrameGetChild(deck, strip.absent)) << strip.code;
    }
    EXPECT_FALSE(FrameGetChild(window, ATTRIB_FRAME_CHILD_DOLL));
    // The recording doll proc is installed, so an empty log shows that no doll was created even
    // for a moment.
    EXPECT_TRUE(m_world.portrait.empty());
    AttribFrameRememberedTab() = ATTRIB_TAB_NONE;
}

TEST_F(AttribTest, TheGeneralPageShowsTheQuotedAccountNameOnceKnownAndItsStatisticRows) {
    const uint32_t page = Make(AttribGeneralPageProc, 0);
    const uint32_t line = FrameGetChild(page, ATTRIB_GENERAL_CHILD_ACCOUNT);
    unsigned shown = 9;
    InContext([&] { shown = FrameIsShown(line); });
    // No account record exists yet, so the line for the name is hidden instead of showing an empty
    // name.
    EXPECT_EQ(shown, 0u);
    // The name's markup characters stay plain text.
    CharCliAcctNameData account = {u"Rook<b>", {11, 12, 13, 0, 15, 16}, 0, nullptr};
    // The world now points to a local variable. The pointer is cleared at the end of the test,
    // because the frames are destroyed later, in TearDown, and must not find a dead record.
    m_world.account = &account;
    std::u16string expected;
    InContext([&] {
        FrameBroadcastMsg(0x1000002a, (uintptr_t)&account, nullptr);
        shown = FrameIsShown(line);
        // The number in the quote mark is 7, the length of Rook<b>, so the mark covers the whole
        // name and its <b> is not read as markup.
        expected = TextFormat(59947, TEXT_PARAM_STR1, u"<quote=7>Rook<b>");
        EXPECT_EQ(std::u16string(AttribGeneralAccountText(u"Rook<b>")), expected);
    });
    EXPECT_EQ(shown, 1u);
    // An empty name hides the line again.
    account.name = u"";
    InContext([&] {
        FrameBroadcastMsg(0x1000002b, (uintptr_t)&account, nullptr);
        shown = FrameIsShown(line);
    });
    EXPECT_EQ(shown, 0u);

    // Each row kind shows its number of the record; kind 3 shows text 63456 for 0; a change refreshes.
    const AttribStatSectionCreate all = {68600, 0x3F};
    // The mask 0x3F sets the six lowest bits, one for each row kind from 0 to 5, so this section
    // shows them all.
    const uint32_t section = Make(AttribStatSectionProc, (uintptr_t)&all);
    const uint32_t rows = FrameGetChild(section, ATTRIB_SECTION_CHILD_LIST);
    auto value = [&](uint32_t kind) {
        uint32_t row = 0;
        InContext([&] { row = CtlFrameListGetItemFrameId(rows, kind); });
        return Coded(FrameGetChild(row, UI_CTL_STAT_CHILD_VALUE));
    };
    // The rows do not follow the record's order. Kinds 0 to 5 take values 4, 1, 5, 3, 2 and 0 of
    // the array; all the numbers differ, so a mixed-up index shows at once.
    const uint32_t shownNumber[6] = {15, 12, 16, 0, 13, 11};
    std::u16string none;
    InContext([&] { none = TextGet(63456); });
    for (uint32_t kind = 0; kind < 6; ++kind)
        EXPECT_EQ(value(kind), kind == 3 ? none : Number(shownNumber[kind])) << kind;
    account.values[3] = 40;
    // The record was changed in place, so the broadcast is what makes the row read it again. Kind
    // 3 leaves its special text as soon as the number is not 0.
    InContext([&] { FrameBroadcastMsg(0x1000002c, (uintptr_t)&account, nullptr); });
    EXPECT_EQ(value(3), Number(40));
    // The general page's own section holds the one row of kind 2.
    const uint32_t own = FrameGetChild(FrameGetChild(page, ATTRIB_GENERAL_CHILD_SECTION), ATTRIB_SECTION_CHILD_LIST);
    std::vector<uint32_t> codes;
    InContext([&] {
        uint32_t code = 0, item = 0;
        CtlFrameListGetRelatedItem(own, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            CtlFrameListGetRelatedItem(own, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
        }
    });
    EXPECT_EQ(codes, std::vector<uint32_t>{2});
    // Must happen before the local record goes out of scope, as described where the pointer was
    // set.
    m_world.account = nullptr;
}

TEST_F(AttribTest, OnTheMobileHudTheDeckBuilderShowsTheFirstBarSkillsTooltipAndTakesTooltipsOfItsWindow) {
    m_world.mobile = true;
    // The skills pane's summary describes the bar's skills: the skill texts' outside calls scripted.
    const GmSkHelpersCalls helpers = GmSkHelpersTestCalls();
    // The helper table is a local registered by address, so it has to be removed before this
    // function ends, and every frame that might use it has to be gone by then.
    GmSkHelpersSetCallsForTest(&helpers);
    // The first bar slot's skill for the agent; none for an empty slot or an id past the table.
    const struct {
        // Skill 12 gives a tooltip for agent 7, recorded as "12 0 7". An empty slot and an id
        // beyond the skill table must both give no tooltip child at all.
        uint32_t skill;
        std::vector<std::string> tips;
    } slots[] = {{12, {"12 0 7"}}, {0, {}}, {3436, {}}};
    for (const auto& c : slots) {
        m_world.barSlot0 = c.skill, m_world.tips.clear();
        const GmDeckBuilderCreate skills = {AGENT, GM_DECK_PANE_SKILLS};
        const uint32_t deck = Make(GmDeckBuilderProc, (uintptr_t)&skills);
        EXPECT_EQ(m_world.tips, c.tips) << c.skill;
        EXPECT_EQ(FrameGetChild(deck, GM_DECK_BUILDER_CHILD_TIP) != 0, !c.tips.empty()) << c.skill;
        InContext([&] { FrameDestroy(deck); });
        m_frames.pop_back();
    }

    // A tooltip asked for by a frame inside the window's grandparent shows in the window, not as a pop-up.
    m_world.barSlot0 = 12;
    // The tree is outer over holder over the deck builder, so outer is its grandparent. inside
    // hangs under outer next to the holder, and outside is a separate top-level frame.
    uint32_t outer = 0, holder = 0, deck = 0, inside = 0, outside = 0;
    const GmDeckBuilderCreate skills = {AGENT, GM_DECK_PANE_SKILLS};
    InContext([&] {
        outer = FrameCreate(0, 0x300, 60, AttribPlainProc, 0, nullptr);
        holder = FrameCreate(outer, 0x300, 1, AttribPlainProc, 0, nullptr);
        deck = FrameCreate(holder, 0x300, 1, GmDeckBuilderProc, (uintptr_t)&skills, nullptr);
        inside = FrameCreate(outer, 0x300, 2, AttribPlainProc, 0, nullptr);
        outside = FrameCreate(0, 0x300, 61, AttribPlainProc, 0, nullptr);
    });
    // Only the two top-level frames are registered; holder, deck and inside go when outer is
    // destroyed, and listing them as well would destroy them twice.
    m_frames.push_back(outside), m_frames.push_back(outer);
    const TipSkillMsgCreate asked = {30, 0, TipSkillMsgCreate::POWER_AGENT, OTHER, 0};
    // Sends the query that comes before a pop-up tooltip and returns its cancel flag: 1 means the
    // deck builder took the tooltip into its own window, 0 that it left the pop-up to appear.
    auto ask = [&](uint32_t owner) {
        m_world.tips.clear();
        uint32_t cancel = 0;
        FrameMsgTooltipQuery query = {owner, AttribTipProc, (uintptr_t)&asked, &cancel};
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_TOOLTIP_QUERY, (uintptr_t)&query, nullptr); });
        return cancel;
    };
    EXPECT_EQ(ask(outside), 0u);
    EXPECT_TRUE(m_world.tips.empty());
    EXPECT_EQ(ask(inside), 1u);
    EXPECT_EQ(m_world.tips, std::vector<std::string>{"30 0 8"});
    // Flag preference 12 shows the tooltip child as its value (the summary it also reaches left with an empty bar).
    m_world.barSlot0 = 0;
    // Both start at 9, a value the visibility checks are not expected to give, so a result that
    // was never written cannot pass.
    unsigned before = 9, after = 9;
    InContext([&] {
        const uint32_t tip = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_TIP);
        before = FrameIsVisible(tip);
        const PrefMsg flag = {GM_DECK_PREF_FLAG_EDIT, 0};
        FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&flag, nullptr);
        after = FrameIsVisible(tip);
    });
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(after, 0u);
    // A new agent is told to the tooltip child; it stays while the agent's first slot is empty and gives way
    // to that slot's skill.
    const struct {
        // In the first switch the slot is empty, so the tooltip is told agent 8 and stays the same
        // frame. In the second it is first told agent 7 and then replaced by a new one for skill
        // 12, which is why two entries are expected.
        uint32_t agent, skill;
        std::vector<std::string> tips;
        bool kept;
    } switches[] = {{OTHER, 0, {"85 8"}, true}, {AGENT, 12, {"85 7", "12 0 7"}, false}};
    for (const auto& c : switches) {
        m_world.barSlot0 = c.skill, m_world.tips.clear();
        uint32_t tipBefore = 0, tipAfter = 0;
        InContext([&] {
            tipBefore = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_TIP);
            FrameBroadcastMsg(GM_DECK_BUILDER_UI_MSG_AGENT, c.agent, nullptr);
            tipAfter = FrameGetChild(deck, GM_DECK_BUILDER_CHILD_TIP);
        });
        EXPECT_EQ(m_world.tips, c.tips) << c.agent;
        EXPECT_NE(tipAfter, 0u);
        // Comparing the child's id before and after tells a tooltip that was kept from one that
        // was replaced, which the recorded strings alone would not prove.
        EXPECT_EQ(tipAfter == tipBefore, c.kept) << c.agent;
    }
    // The frames are destroyed here and not in TearDown because the helper table ends with this
    // function. Clearing the vector keeps TearDown from destroying them again, and the table is
    // removed only afterwards.
    InContext([&] {
        for (uint32_t frame : m_frames) FrameDestroy(frame);
    });
    m_frames.clear();
    GmSkHelpersSetCallsForTest(nullptr);
}

TEST_F(AttribTest, EveryShownRowButTheLastHasADividerAndFactionRowsTheirIcon) {
    // Faction 2 alone, then all four shown: the divider follows the last shown row.
    const uint32_t page = Make(AttribFactionsProc, 0);
    // Returns the codes of the shown rows that have a child under the given divider code. The code
    // is a parameter because faction rows and title rows keep their divider under different ones.
    const auto dividers = [&](uint32_t rowsPage, uint32_t dividerCode) {
        std::vector<uint32_t> codes;
        InContext([&] {
            const uint32_t rows = AttribPageGetRows(rowsPage);
            uint32_t item = 0, code = 0;
            CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            while (item) {
                if (FrameGetChild(item, dividerCode)) codes.push_back(code);
                CtlFrameListGetRelatedShownItem(rows, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
            }
        });
        return codes;
    };
    // A single shown row is also the last one, so it has no divider even though hidden rows exist
    // besides it.
    EXPECT_EQ(dividers(page, ATTRIB_ROW_CHILD_DIVIDER), std::vector<uint32_t>{});
    m_world.stats[2] = 3;
    Broadcast(ATTRIB_UI_MSG_STAT, {2});
    // When the other three rows appear, faction 2 is no longer last and gains a divider; faction 3
    // ends the list and goes without one.
    EXPECT_EQ(dividers(page, ATTRIB_ROW_CHILD_DIVIDER), (std::vector<uint32_t>{2, 0, 1}));
    InContext([&] {
        // Goes through every faction by its code and not through the display order, so each row is
        // checked wherever it stands.
        for (uint32_t faction = 0; faction < ATTRIB_FACTIONS; ++faction)
            EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(AttribPageGetRows(page), faction), ATTRIB_FACTION_CHILD_ICON))
                << faction;
    });
    // Two titles: the first sorted has the divider (the title row's divider is its child 1).
    m_world.titles[1] = {0, 10, 3, 5, 0, 4, 50, 0, nullptr, nullptr};
    m_world.titles[2] = {0, 40, 3, 5, 0, 4, 50, 0, nullptr, nullptr};
    const uint32_t titles = Make(AttribTitlesProc, 0);
    // Checks the number of dividers and not which title has it: of two rows, one is last and goes
    // without.
    EXPECT_EQ(dividers(titles, 1).size(), 1u);
}
