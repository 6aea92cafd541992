// GmHelpGuide.cpp: the help guide's histories of recent missions and skills, and the entries of its groups.
#include "Vq/Ui/Game/GmHelpGuide.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/GmContextParts.h"

#include <algorithm>
#include <new>

namespace {

// Takes a TEXT_PARAM_STR1 argument, so a plain string such as a guild name can pass through
// TextFormat and become a caption.
constexpr uint32_t GM_HELP_TEXT_LITERAL = 8;
constexpr uint32_t GM_HELP_TEXT_MISSION = 70139;
constexpr uint32_t GM_HELP_TEXT_PROFESSION = 70157;
constexpr uint32_t N = 0; // no kind text for this map kind

// Kind texts by mission type: {outpost, explorable}.
constexpr uint32_t s_helpKindTexts[][2] = {
    {70144, 70143}, // 0
    {70151, 70150}, // 1
    {N, 70145},     // 2
    {N, 70146},     // 3
    {70147, N},     // 4
    {70149, 70148}, // 5
    {70149, 70148}, // 6
    {70149, 70148}, // 7
    {70149, 70148}, // 8
    {70149, 70148}, // 9
    {70152, N},     // 10
    {70154, 70153}, // 11
    {70151, 70150}, // 12
    {70155, N},     // 13
    {N, N},         // 14
    {70142, N},     // 15
    {70141, 70140}, // 16
    {N, N},         // 17
    {N, 71286},     // 18
    {77604, N},     // 19
    {N, GM_HELP_TEXT_NO_KIND}, // 20
};

// The fixed topics: {caption text, URL id}.
constexpr uint32_t s_helpTopics[][2] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// In both arrays only the first missionCount or skillCount nodes are valid, most recent first.
// GmHelpToFront keeps them free of duplicates and within the array size.
struct GmHelpContext {
    GmHelpMissionNode missions[GM_HELP_RECENT_MISSIONS];
    unsigned missionCount;
    GmHelpSkillNode skills[GM_HELP_RECENT_SKILLS];
    unsigned skillCount;
};
GmHelpContext s_helpContext;
// The context is a static object, so this flag alone tells whether it exists. GmHelpCtx asserts
// it.
bool s_helpContextMade;

GmHelpContext& GmHelpCtx() {
    if (!s_helpContextMade) ASSERT_TEXT("HelpGuide::s_context");
    return s_helpContext;
}

// Moves or puts node to the front of a most-recent-first list of at most room nodes; false when it was first.
template <class Node, class Same> bool GmHelpToFront(Node* nodes, unsigned* count, unsigned room, const Node& node,
                                                     Same same) {
    // A repeat of the newest entry changes nothing. The callers use the false result to leave out
    // the broadcast.
    if (*count && same(nodes[0], node)) return false;
    unsigned at = 0;
    while (at < *count && !same(nodes[at], node)) ++at;
    // Not found, so the list grows by one if there is room. With room 3, adding D to A, B, C gives
    // D, A, B and C is lost. The room must be at least 1, or the subtraction below would wrap.
    if (at == *count) {
        if (*count < room) ++*count;
        at = *count - 1; // the last one drops when the list was full
    }
    // Shifts from the back so that no node is overwritten before it is copied: moving C in A, B, C
    // gives A, A, B and then C, A, B. The node passed in must not lie inside the array, because
    // the shift would change it before the last store.
    for (unsigned i = at; i > 0; --i) nodes[i] = nodes[i - 1];
    nodes[0] = node;
    return true;
}

// Copies the coded text with its terminator counted in size(), so a null pointer still gives a
// string of length 1 and a caption is never empty(). Being a copy, it outlives the text buffers of
// the caller.
std::u16string GmHelpCoded(const wchar* coded) {
    return coded ? std::u16string(coded) + u'\0' : std::u16string(1, u'\0');
}

// Null means the real calls are used. The table is not owned.
const GmHelpGuideCalls* s_helpCalls;

void GmHelpAddMissionEntry(uint32_t mission, uint32_t mapKind, std::vector<GmHelpEntry>* entries) {
    const GmHelpGuideCalls& calls = GmHelpGuideCallsGet();
    // Checked before the id reaches missionType and missionNameText. A bad id costs only its own
    // entry.
    if (mission >= MISSIONS) {
        LogMsg(LOG_ERROR, "GmHelpAddMissionEntry: mission %u is past the table; no entry", mission);
        return;
    }
    const uint32_t kindText = GmHelpGuideMissionKindText(mission, calls.missionType(mission), mapKind);
    // The name and kind buffers must stay alive until TextFormatInto has read them, since it is
    // handed bare pointers into both.
    TArray<wchar> name, kind, caption;
    TextGetInto(&name, calls.missionNameText(mission));
    TextGetInto(&kind, kindText);
    TextFormatInto(&caption, GM_HELP_TEXT_MISSION, TEXT_PARAM_SEGMENT1, (const wchar*)name.Ptr(),
                   TEXT_PARAM_SEGMENT1 + 1, (const wchar*)kind.Ptr());
    entries->push_back({UI_CTL_WEB_LINK_MSG_SET_MISSION, mission, mapKind, {}, GmHelpCoded(caption.Ptr())});
}

void GmHelpAddSkillEntry(uint32_t skill, std::vector<GmHelpEntry>* entries) {
    if (skill >= SKILLS) {
        LogMsg(LOG_ERROR, "GmHelpAddSkillEntry: skill %u is past the table; no entry", skill);
        return;
    }
    entries->push_back({UI_CTL_WEB_LINK_MSG_SET_SKILL, skill, 0, {},
                        GmHelpCoded(TextGet(GmHelpGuideCallsGet().skillNameText(skill)))});
}

void GmHelpQuestEntries(std::vector<GmHelpEntry>* entries) {
    const GmHelpGuideCalls& calls = GmHelpGuideCallsGet();
    unsigned iterator = 0;
    // The enumeration ends at -1. The next quest is fetched in the loop condition, so the continue
    // statements below still move on.
    for (uint32_t quest; (quest = calls.enumQuests(&iterator)) != (uint32_t)-1;) {
        const wchar* name = calls.questName(quest);
        // Why: the link asserts its quest id, which comes from the server.
        if (quest >= UI_CTL_WEB_LINK_CHALLENGES || !name) {
            LogMsg(LOG_ERROR, "GmHelpQuestEntries: quest %u has no page or no name; skipped", quest);
            continue;
        }
        // Why: the name is the server's coded string and is the caption as it stands; set as a literal, its
        // markers made a string the text module refused.
        if (!TextValidateCoded(name)) {
            LogMsg(LOG_ERROR, "GmHelpQuestEntries: quest %u has a malformed name; skipped", quest);
            continue;
        }
        entries->push_back({UI_CTL_WEB_LINK_MSG_SET_QUEST, quest, 0, {}, GmHelpCoded(name)});
    }
    // The current mission follows the quests as a mission entry, so this group can hold two kinds
    // of link.
    if (calls.hasQuestEntries()) GmHelpAddMissionEntry(calls.currentMission(), calls.currentMapKind(), entries);
}

void GmHelpGuildEntries(std::vector<GmHelpEntry>* entries) {
    std::vector<std::u16string> names;
    GmHelpGuideCallsGet().guildNames(&names);
    std::vector<std::u16string> seen;
    for (const std::u16string& name : names) {
        // Why: the link asserts a non-empty name, and the names come from the server.
        if (name.empty()) {
            LogMsg(LOG_ERROR, "GmHelpGuildEntries: an empty guild name; skipped");
            continue;
        }
        // Names are compared exactly and the first occurrence keeps its place, so a guild named
        // twice gives one entry.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        entries->push_back({UI_CTL_WEB_LINK_MSG_SET_GUILD, 0, 0, name,
                            GmHelpCoded(TextFormat(GM_HELP_TEXT_LITERAL, TEXT_PARAM_STR1, name.c_str()))});
    }
}

bool GmHelpOnSkillBar(uint32_t agent, uint32_t skill) {
    // Without a controlled agent no skill counts as being on the bar, so the skills group then
    // filters nothing out.
    if (!agent) return false;
    for (uint32_t slot = 0; slot < GM_HELP_SKILL_BAR_SLOTS; ++slot)
        if (GmHelpGuideCallsGet().skillBarSkill(agent, slot) == skill) return true;
    return false;
}

void GmHelpCharacterEntries(std::vector<GmHelpEntry>* entries) {
    const GmHelpGuideCalls& calls = GmHelpGuideCallsGet();
    const uint32_t agent = calls.controlledAgent();
    if (!agent) return;
    // Zeroed first, because 0 is skipped below as no profession. A character with professions 3
    // and 0 gets one profession entry.
    uint32_t professions[2] = {};
    calls.professions(agent, &professions[0], &professions[1]);
    for (const uint32_t profession : professions) {
        if (!profession) continue;
        // Why: the character module answers 11 for an agent without a record; the table asserts it.
        if (profession >= CHAR_PROFESSIONS) {
            LogMsg(LOG_ERROR, "GmHelpCharacterEntries: profession %u is past the table; skipped", profession);
            continue;
        }
        TArray<wchar> name;
        TextGetInto(&name, calls.professionNameText(profession));
        entries->push_back({UI_CTL_WEB_LINK_MSG_SET_PROFESSION, profession, 0, {},
                            GmHelpCoded(TextFormat(GM_HELP_TEXT_PROFESSION, TEXT_PARAM_SEGMENT1,
                                                   (const wchar*)name.Ptr()))});
    }
    // Empty slots answer 0 and are passed over. The skills follow the professions in slot order.
    for (uint32_t slot = 0; slot < GM_HELP_SKILL_BAR_SLOTS; ++slot)
        if (const uint32_t skill = calls.skillBarSkill(agent, slot)) GmHelpAddSkillEntry(skill, entries);
}

} // namespace

// ---- The context

void GmHelpGuideContextCreate() {
    if (s_helpContextMade) ASSERT_TEXT("!HelpGuide::s_context");
    s_helpContext = {};
    s_helpContextMade = true;
}

void GmHelpGuideContextDestroy() {
    s_helpContextMade = false; // the game-UI context's destruction without one is harmless
    // Clears the histories as well as the flag, so nothing from the old context remains.
    s_helpContext = {};
}

void GmHelpGuideContextReset() {
    GmHelpContext& context = GmHelpCtx();
    // Resetting the counts is enough, since readers take only that many nodes. Nothing is
    // broadcast here, so open views are not told.
    context.missionCount = 0;
    context.skillCount = 0;
}

void GmHelpGuideAddMission(uint32_t mission, uint32_t mapKind) {
    GmHelpContext& context = GmHelpCtx();
    // Why: the id comes from the server and indexes the mission table.
    if (mission >= MISSIONS) {
        LogMsg(LOG_ERROR, "GmHelpGuideAddMission: mission %u is past the table; not recorded", mission);
        return;
    }
    const GmHelpMissionNode node = {mission, mapKind};
    if (!GmHelpToFront(context.missions, &context.missionCount, GM_HELP_RECENT_MISSIONS, node,
                       [](const GmHelpMissionNode& a, const GmHelpMissionNode& b) {
                           // The map kind is part of the identity: one mission seen as outpost and
                           // as explorable takes two places in the history.
                           return a.mission == b.mission && a.mapKind == b.mapKind;
                       }))
        return;
    FrameBroadcastMsg(GM_HELP_MSG_MISSIONS, 0, nullptr);
}

// Returns the front node, also when the skill was already there and nothing was broadcast, or null
// for an id past the table. The node lives in the context and the next skill added overwrites it,
// so copy what must be kept.
const GmHelpSkillNode* GmHelpGuideAddSkill(uint32_t skill) {
    GmHelpContext& context = GmHelpCtx();
    if (skill >= SKILLS) {
        LogMsg(LOG_ERROR, "GmHelpGuideAddSkill: skill %u is past the table; not recorded", skill);
        return nullptr;
    }
    if (GmHelpToFront(context.skills, &context.skillCount, GM_HELP_RECENT_SKILLS, GmHelpSkillNode{skill},
                      [](const GmHelpSkillNode& a, const GmHelpSkillNode& b) { return a.skill == b.skill; }))
        FrameBroadcastMsg(GM_HELP_MSG_SKILLS, 0, nullptr);
    return &context.skills[0];
}

void GmHelpGuideViewEntered() {
    // A view made without a game-UI context (a test of the view alone) has no histories to keep.
    if (!s_helpContextMade) return;
    const GmHelpGuideCalls& calls = GmHelpGuideCallsGet();
    const uint32_t mission = calls.currentMission();
    // MISSIONS itself is passed over silently as no mission. A larger value goes on to
    // GmHelpGuideAddMission, which logs and refuses it.
    if (mission != MISSIONS) GmHelpGuideAddMission(mission, calls.currentMapKind());
}

// Lends the context's own array, which a later add reorders in place. Read it before adding again.
unsigned GmHelpGuideGetMissions(const GmHelpMissionNode** nodes) {
    GmHelpContext& context = GmHelpCtx();
    *nodes = context.missions;
    return context.missionCount;
}

unsigned GmHelpGuideGetSkills(const GmHelpSkillNode** nodes) {
    GmHelpContext& context = GmHelpCtx();
    *nodes = context.skills;
    return context.skillCount;
}

// ---- The entries

uint32_t GmHelpGuideMissionKindText(uint32_t mission, uint32_t missionType, uint32_t mapKind) {
    constexpr unsigned types = sizeof(s_helpKindTexts) / sizeof(s_helpKindTexts[0]);
    // The row's position is the mission type, so rows must not be reordered. Type 1 with map kind
    // 1 gives 70150, while type 2 with map kind 0 gives N and falls through to the logged
    // fallback.
    const uint32_t text = missionType < types && mapKind < 2 ? s_helpKindTexts[missionType][mapKind] : N;
    if (text != N) return text;
    LogMsg(LOG_ERROR,
           "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for missionId %u and "
           "missionMap (%u)",
           mission, mapKind);
    return GM_HELP_TEXT_NO_KIND;
}

void GmHelpGuideGroupEntries(uint32_t type, std::vector<GmHelpEntry>* entries) {
    if (type >= HELP_ENTRY_GROUP_TYPES) ASSERT_TEXT("m_groupType < HELP_ENTRY_GROUP_TYPES");
    // The list is rebuilt from nothing on each call, so entries of a group shown before do not
    // linger.
    entries->clear();
    switch (type) {
    case GM_HELP_GROUP_QUESTS:
        GmHelpQuestEntries(entries);
        break;
    case GM_HELP_GROUP_GUILDS:
        GmHelpGuildEntries(entries);
        break;
    // This group and the skills group read the histories and so need a created context. The other
    // groups do not touch it.
    case GM_HELP_GROUP_MISSIONS: {
        const GmHelpMissionNode* nodes;
        const unsigned count = GmHelpGuideGetMissions(&nodes);
        for (unsigned i = 0; i < count; ++i) GmHelpAddMissionEntry(nodes[i].mission, nodes[i].mapKind, entries);
        break;
    }
    case GM_HELP_GROUP_SKILLS: {
        const GmHelpSkillNode* nodes;
        const unsigned count = GmHelpGuideGetSkills(&nodes);
        const uint32_t agent = GmHelpGuideCallsGet().controlledAgent();
        // Skills on the bar are passed over without using up a place, so older ones move up until
        // GM_HELP_GROUP_SKILLS_MAX are listed or the history ends.
        for (unsigned i = 0, listed = 0; i < count && listed < GM_HELP_GROUP_SKILLS_MAX; ++i) {
            if (GmHelpOnSkillBar(agent, nodes[i].skill)) continue;
            GmHelpAddSkillEntry(nodes[i].skill, entries);
            ++listed;
        }
        break;
    }
    case GM_HELP_GROUP_CHARACTER:
        GmHelpCharacterEntries(entries);
        break;
    case GM_HELP_GROUP_TOPICS:
        for (const auto& topic : s_helpTopics)
            entries->push_back({UI_CTL_WEB_LINK_MSG_SET_URL, topic[1], 0, {}, GmHelpCoded(TextGet(topic[0]))});
        break;
    }
}

const GmHelpGuideCalls& GmHelpGuideCallsGet() {
    // Built once, at the first call, and kept even while a test table is in force.
    static const GmHelpGuideCalls s_real = GmHelpGuideDefaultCalls();
    return s_helpCalls ? *s_helpCalls : s_real;
}

void GmHelpGuideSetCallsForTest(const GmHelpGuideCalls* calls) {
    // Only the pointer is kept, so the table must outlive its use. Passing null brings the real
    // calls back.
    s_helpCalls = calls;
}
