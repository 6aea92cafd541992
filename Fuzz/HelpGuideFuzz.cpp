// HelpGuideFuzz.cpp: the help guide and the damage monitor under fuzzed server data: missions of any id and map
// kind, skills of any id (seen and on the skill bar), professions, quests with coded names (malformed ones
// among them), guild names (empty and repeated ones among them) and the refresh messages of every group, with
// an open guide; and damage records of any skill and amount into a monitor of fuzzed height, with passes of
// fuzzed length between them. Nothing may assert; the histories keep at most 5 and 18 nodes; the monitor keeps
// at most one row past its room.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input makes the help guide
// and the damage monitor anew in a fresh frame context and fills the guide's entry groups.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmContextParts.h"
#include "Vq/Ui/Game/GmDmgMonitor.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/UiMsg/UiMsg.h"

#include <string>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("HelpGuideFuzz", #ok, __LINE__, s_input, s_inputSize))

struct HelpFuzzWorld {
    std::vector<std::pair<uint32_t, std::u16string>> quests;
    std::vector<std::u16string> guilds;
    bool questEntries = false;
    uint32_t mission = 880, mapKind = 0, missionType = 0, agent = 0;
    uint32_t professions[2] = {};
    uint32_t bar[GM_HELP_SKILL_BAR_SLOTS] = {};
};
HelpFuzzWorld s_world;
uint32_t s_guide = 0, s_monitor = 0;

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    GmHelpGuideContextCreate();
    s_guide = FrameCreate(0, 0x20, 35, GmHelpGuideProc, 0, nullptr);
    FrameSetRect(s_guide, {100, 100}, {400, 500});
    s_monitor = FrameCreate(0, 0, 15, GmDmgMonitorProc, 0, nullptr);
}

uint32_t FuzzId(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 11, 12, 879, 880, 1452, 1453, 3435, 3436, 0xFFFFFFFF};
    const uint8_t pick = in->Byte();
    return pick < 128 ? special[pick % (sizeof(special) / sizeof(special[0]))] : in->Word();
}

std::u16string FuzzName(FuzzReader* in) {
    std::u16string name;
    for (unsigned n = in->Byte() % 48; n > 0 && in->More(); --n) {
        // Why: units below 10 are the coded strings' own markers, which a literal never carries.
        const wchar unit = in->Unit();
        if (unit >= STRING_CHAR_FIRST) name.push_back(unit);
    }
    return name;
}

// A quest's name as the server sends it: a text's coded string, its first byte's low bit set, else any words.
std::u16string FuzzQuestName(FuzzReader* in) {
    std::u16string name;
    if (in->Byte() & 1) name = TextGet(in->Unit());
    for (unsigned n = in->Byte() % 8; n > 0 && in->More(); --n) name.push_back(in->Unit());
    return name;
}

GmHelpGuideCalls FuzzHelpCalls() {
    GmHelpGuideCalls calls = {};
    calls.enumQuests = [](unsigned* iterator) -> uint32_t {
        return *iterator < s_world.quests.size() ? s_world.quests[(*iterator)++].first : (uint32_t)-1;
    };
    calls.questName = [](uint32_t quest) -> const wchar* {
        for (const auto& q : s_world.quests)
            if (q.first == quest) return q.second.c_str();
        return nullptr;
    };
    calls.hasQuestEntries = [] { return s_world.questEntries; };
    calls.currentMission = [] { return s_world.mission; };
    calls.currentMapKind = [] { return s_world.mapKind; };
    calls.guildNames = [](std::vector<std::u16string>* names) { *names = s_world.guilds; };
    calls.controlledAgent = [] { return s_world.agent; };
    calls.professions = [](uint32_t, uint32_t* a, uint32_t* b) {
        *a = s_world.professions[0];
        *b = s_world.professions[1];
    };
    calls.skillBarSkill = [](uint32_t, uint32_t slot) { return s_world.bar[slot]; };
    calls.skillNameText = [](uint32_t) { return 0u; };
    calls.missionType = [](uint32_t) { return s_world.missionType; };
    calls.missionNameText = [](uint32_t) { return 0u; };
    calls.professionNameText = [](uint32_t) { return 0u; };
    calls.openUrl = [](const char* url) { Check(url && url[0]); };
    return calls;
}

GmDmgMonitorCalls FuzzDmgCalls() {
    GmDmgMonitorCalls calls = {};
    calls.recordSkill = [](uint32_t skill) { GmHelpGuideAddSkill(skill); };
    calls.skillNameText = [](uint32_t) { return 0u; };
    calls.holdRows = [] { return false; };
    calls.openIcons = []() -> HFrameImageList { return nullptr; };
    calls.closeIcons = [](HFrameImageList) {};
    calls.makeIcon = [](uint32_t row, HFrameImageList, unsigned, uint32_t) {
        return FrameCreate(row, 0x100, GM_DMG_ROW_CHILD_ICON, nullptr, 0, nullptr);
    };
    return calls;
}

const uint32_t s_refreshers[] = {UI_MSG_CHAR_14E,  UI_MSG_CHAR_152,       UI_MSG_CHAR_15A,    UI_MSG_GUILD_RESET,
                                 UI_MSG_GUILD_OWN, UI_MSG_CHAR_04E,       UI_MSG_CHAR_05E,    GM_HELP_MSG_MISSIONS,
                                 GM_HELP_MSG_SKILLS, UI_MSG_GUILD_INVITE_ADDED};

unsigned MonitorRows() {
    const uint32_t list = FrameGetChild(s_monitor, GM_DMG_CHILD_LIST);
    unsigned rows = 0;
    uint32_t frame = 0, code = 0;
    for (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code); frame;
         CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &frame, &code))
        ++rows;
    return rows;
}

void Step(FuzzReader* in) {
    switch (in->Byte() % 10) {
    case 0:
        GmHelpGuideAddMission(FuzzId(in), in->Byte() % 4);
        break;
    case 1:
        GmHelpGuideAddSkill(FuzzId(in));
        break;
    case 2:
        if (s_world.quests.size() < 24) s_world.quests.emplace_back(FuzzId(in), FuzzQuestName(in));
        s_world.questEntries = in->Byte() & 1;
        break;
    case 3:
        if (s_world.guilds.size() < 24) s_world.guilds.push_back(FuzzName(in));
        break;
    case 4:
        s_world.mission = FuzzId(in), s_world.mapKind = in->Byte() % 4, s_world.missionType = in->Byte() % 24;
        break;
    case 5:
        s_world.agent = in->Byte() & 1 ? 7 : 0;
        s_world.professions[0] = FuzzId(in), s_world.professions[1] = in->Byte() % 13;
        s_world.bar[in->Byte() % GM_HELP_SKILL_BAR_SLOTS] = FuzzId(in);
        break;
    case 6: {
        const uint32_t agent = s_world.agent;
        FrameBroadcastMsg(s_refreshers[in->Byte() % (sizeof(s_refreshers) / sizeof(s_refreshers[0]))],
                          (uintptr_t)&agent, nullptr);
        break;
    }
    case 7: {
        const GmDmgRecord record = {in->Word(), FuzzId(in)};
        FrameBroadcastMsg(GM_DMG_MSG_DAMAGE, (uintptr_t)&record, nullptr);
        break;
    }
    case 8:
        FrameSetRect(s_monitor, {(float)in->Byte() * 4, 100}, {(float)in->Byte() * 2, (float)in->Byte() * 2});
        break;
    default:
        FuzzFramePass(in->Byte() * 40u);
        break;
    }
}

} // namespace

int HelpGuideFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    s_world = HelpFuzzWorld();
    const GmHelpGuideCalls help = FuzzHelpCalls();
    const GmDmgMonitorCalls dmg = FuzzDmgCalls();
    GmHelpGuideSetCallsForTest(&help);
    GmDmgMonitorSetCallsForTest(&dmg);
    static const HArchive s_archive = FuzzArchiveOpen("HelpGuideFuzz");
    (void)s_archive;
    UrlSetSite(URL_SITE_WIKI, "https://wiki.site.test");
    UrlSetLanguage(0);

    FuzzFrameStart(StartHandler);
    Check(s_guide && s_monitor);
    for (unsigned steps = 0; in.More() && steps < 200; ++steps) {
        Step(&in);
        const GmHelpMissionNode* missions;
        const GmHelpSkillNode* skills;
        Check(GmHelpGuideGetMissions(&missions) <= GM_HELP_RECENT_MISSIONS);
        Check(GmHelpGuideGetSkills(&skills) <= GM_HELP_RECENT_SKILLS);
        // The monitor trims its rows at its next layout.
        FuzzFramePass(16);
        MathVec2 position, sizeNow;
        FrameGetGeometry(s_monitor, &position, &sizeNow, nullptr, nullptr);
        const float h = GmDmgMonitorRowHeight(s_monitor);
        // A monitor of no width or height keeps its rows (it lays out nothing); otherwise one row past its room.
        if (sizeNow.x > 0 && sizeNow.y > 0) Check(h > 0 && MonitorRows() <= (unsigned)(sizeNow.y / h) + 1);
    }
    FrameDestroy(s_guide);
    FrameDestroy(s_monitor);
    s_guide = s_monitor = 0;
    GmHelpGuideContextDestroy();
    FuzzFrameQuit();
    FuzzFrameClose();
    GmHelpGuideSetCallsForTest(nullptr);
    GmDmgMonitorSetCallsForTest(nullptr);
    return 0;
}
