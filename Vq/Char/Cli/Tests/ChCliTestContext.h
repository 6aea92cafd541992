// ChCliTestContext.h: the character module as the client runs it, for tests: an interactive event context
// with the frame toolkit on a current device of the recording back end and a frame that keeps the module's
// UI messages, its property context holding the character state (slot 11), the agent engine loaded over the
// map fake with the module's character factory, the agent view started, and scripted mission and party
// modules above the character module (g_chCliTestModules). All of it undone at the end.
#pragma once

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Tests/AgTestWorld.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/Model.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliQuest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The scripted modules above the character module.
struct ChCliTestModuleState {
    uint32_t mapKind = MISSION_MAP_GAME;
    uint32_t playerId = 0;
    std::map<uint32_t, std::vector<uint32_t>> teams; // by team token: the party records of its teams
    std::vector<std::pair<uint32_t, uint32_t>> partyAdds, partyRemoves; // {party record, agent}
    std::vector<std::pair<uint32_t, uint32_t>> memberTargets;           // {member, agent}
    std::vector<std::string> prefs; // "prefs <bytes>", "value <pref> <value>", "flag <pref> <value>"
    uint32_t keyHeld = 0;
};
inline ChCliTestModuleState g_chCliTestModules;

inline void ChCliTestModulesInstall() {
    g_chCliTestModules = {};
    CharCliModuleHooks& h = g_charCliModuleHooks;
    h.missionGetMap = []() { return g_chCliTestModules.mapKind; };
    h.missionGetPlayerId = []() { return g_chCliTestModules.playerId; };
    h.missionFindTeam = [](uint32_t token, unsigned index) -> uint32_t {
        auto found = g_chCliTestModules.teams.find(token);
        return found == g_chCliTestModules.teams.end() || index >= found->second.size()
                   ? 0
                   : found->second[index];
    };
    h.partyTeamAddAgent = [](uint32_t party, uint32_t agent) {
        g_chCliTestModules.partyAdds.push_back({party, agent});
    };
    h.partyTeamRemoveAgent = [](uint32_t party, uint32_t agent) {
        g_chCliTestModules.partyRemoves.push_back({party, agent});
    };
    h.partySetMemberTarget = [](uint32_t member, uint32_t agent) {
        g_chCliTestModules.memberTargets.push_back({member, agent});
    };
    h.isKeyAction148Held = []() { return g_chCliTestModules.keyHeld; };
    h.prefLoadCharacter = [](uint32_t bytes, const void* data) {
        std::string line = "prefs";
        for (uint32_t i = 0; i < bytes; ++i) line += " " + std::to_string(((const uint8_t*)data)[i]);
        g_chCliTestModules.prefs.push_back(line);
    };
    h.prefSetValue = [](uint32_t pref, uint32_t value) {
        g_chCliTestModules.prefs.push_back("value " + std::to_string(pref) + " " + std::to_string(value));
    };
    h.prefSetFlag = [](uint32_t pref, uint32_t value) {
        g_chCliTestModules.prefs.push_back("flag " + std::to_string(pref) + " " + std::to_string(value));
    };
    // The agent view asks the mission module the same.
    g_avModuleHooks.missionGetMap = h.missionGetMap;
    g_avModuleHooks.missionGetPlayerId = h.missionGetPlayerId;
}

inline void ChCliTestModulesRemove() {
    g_charCliModuleHooks = {};
    g_avModuleHooks.missionGetMap = nullptr;
    g_avModuleHooks.missionGetPlayerId = nullptr;
    g_chCliTestModules = {};
}

// ---- What the tests compare

// The context's tables and values as bytes, owned texts and arrays followed into: two states of one digest
// hold the same data. With objects, the server's view kept by each character object joins it.
class ChCliTestDigest {
public:
    explicit ChCliTestDigest(const CharCliContext* c, bool objects = true) {
        for (const ChCliBase* o = objects ? c->charList.Head() : nullptr; o; o = c->charList.Next(o)) {
            for (uint32_t value : {o->m_agent, o->m_classId, o->m_classOverride, o->m_classWord, o->m_flags,
                                   o->m_status, o->m_sourceTime, (uint32_t)o->m_carried})
                Bytes(&value, sizeof(value));
            Bytes(o->m_items, sizeof(o->m_items));
            Bytes(&o->m_source, sizeof(o->m_source));
            Bytes(&o->m_turnFloat, sizeof(o->m_turnFloat));
        }
        if (c->acctNameData) {
            Text(c->acctNameData->name);
            Bytes(c->acctNameData->values, sizeof(c->acctNameData->values));
        }
        Array(c->codedText);
        Array(c->codedText2);
        for (const TArray<uint32_t>& list : c->accumIntList) Array(list);
        Array(c->pendingRecordList);
        Array(c->agentPools);
        Array(c->displayList);
        Bytes(&c->clientFlags, sizeof(c->clientFlags));
        Bytes(c->pendingParams, sizeof(c->pendingParams));
        Array(c->listedAgents);
        Array(c->mapBits);
        Bytes(c->mapDims, sizeof(c->mapDims));
        Array(c->accumMapInitData);
        Bytes(c->accumMapInitDims, sizeof(c->accumMapInitDims));
        Bytes(&c->accumMapInitOffset, sizeof(c->accumMapInitOffset));
        for (unsigned i = 0; i < c->markers.Count(); ++i) {
            Bytes(&c->markers[i], offsetof(CharCliMapMarker, text));
            Text(c->markers[i].text);
        }
        for (const TArray<uint32_t>& set : c->completionSets) Array(set);
        for (uint32_t value : {c->eventValue, c->controlledPlayerId, c->lastEventAgent, c->playerTeamToken})
            Bytes(&value, sizeof(value));
        Bytes(&c->playerControlledChar, sizeof(c->playerControlledChar));
        Text(c->playerNameOverride);
        Bytes(&c->lastReportedPosition, sizeof(c->lastReportedPosition));
        for (unsigned i = 0; i < c->agentRecords.Count(); ++i) {
            const CharCliAgentRecord& r = c->agentRecords[i];
            Bytes(&r, offsetof(CharCliAgentRecord, nameOverride));
            Text(r.nameOverride);
        }
        for (unsigned i = 0; i < c->npcClasses.Count(); ++i) {
            const CharCliNpcClass& n = c->npcClasses[i];
            Bytes(n.data, sizeof(n.data));
            Text(n.name);
            Bytes(n.composites, n.compositeCount * 4);
        }
        for (unsigned i = 0; i < c->players.Count(); ++i) {
            const CharCliPlayer& p = c->players[i];
            for (uint32_t value : {p.agent, p.groupOwner, p.value, p.flags, p.group.player, p.group.value})
                Bytes(&value, sizeof(value));
            Bytes(p.data, sizeof(p.data));
            Text(p.displayName);
            Text(p.rawName);
            if (p.group.members) Array(*p.group.members);
        }
        for (unsigned i = 0; i < c->titleTiers.Count(); ++i) {
            Bytes(&c->titleTiers[i], offsetof(CharCliTitleTier, name));
            Text(c->titleTiers[i].name);
        }
        Array(c->completionSetF);
        Stores(c);
    }
    bool operator==(const ChCliTestDigest& other) const { return m_bytes == other.m_bytes; }

private:
    // The agents whose per-agent stores the digest reads: the ids the tests use.
    static constexpr uint32_t STORE_AGENTS = 64;

    // The attribute state, buffs, quests, morale, professions and scores, as their queries answer.
    void Stores(const CharCliContext* c) {
        for (uint32_t agent = 1; agent < STORE_AGENTS; ++agent) {
            unsigned iterator = 0;
            while (const ChCliAttribRecord* r = ChCliAttribEnum(c->attribState, agent, &iterator))
                Bytes(r, sizeof(*r));
            for (int32_t value :
                 {ChCliAttribGetPoints(c->attribState, agent), ChCliAttribGetTotal(c->attribState, agent)})
                Bytes(&value, sizeof(value));
            iterator = 0;
            while (const CharBuffSource* b = CharCliBuffEnumSources(agent, &iterator)) Bytes(b, sizeof(*b));
            iterator = 0;
            while (const CharBuffTarget* b = CharCliBuffEnumTargets(agent, &iterator)) Bytes(b, sizeof(*b));
            for (uint32_t value : {CharCliMoraleGet(agent), CharCliProfessionGetPrimary(agent),
                                   CharCliProfessionGetSecondary(agent),
                                   CharCliProfessionGetSecondaryBits(agent), CharCliProfessionGetFlag(agent)})
                Bytes(&value, sizeof(value));
        }
        unsigned iterator = 0;
        for (uint32_t id; (id = CharCliEnumQuests(&iterator)) != 0xFFFFFFFF;) {
            CharQuestInfo info;
            CharCliGetQuestInfo(id, &info);
            Bytes(&id, sizeof(id));
            Bytes(&info.flags, sizeof(info.flags));
            Text(info.name);
            Text(info.description);
            CharQuestDetails details = {};
            if (CharCliGetQuestDetails(id, &details)) {
                Text(details.logText1);
                Text(details.logText2);
            }
        }
        uint32_t active = 0, map = 0;
        CharQuestMarker marker = {};
        CharCliGetActiveQuest(&active, &marker, &map);
        for (uint32_t value : {active, map}) Bytes(&value, sizeof(value));
        Bytes(&marker, sizeof(marker));
        Array(CharCliGetCompletedQuests());
        iterator = 0;
        for (uint32_t id; (id = CharCliEnumQuestEntries(&iterator)) != 0xFFFFFFFF;) {
            CharQuestLogEntryInfo entry;
            CharCliGetQuestLogEntry(id, &entry);
            Bytes(&id, sizeof(id));
            Bytes(&entry.flags, sizeof(entry.flags));
            Text(entry.text);
        }
        const uint32_t slices = CharCliScoreGetSliceCount();
        Bytes(&slices, sizeof(slices));
        unsigned index = 0, series = 0;
        while (CharCliScoreEnumSeries(&index, &series))
            for (unsigned column = 0; column < CHAR_SCORE_VALUES; ++column) {
                TArray<uint32_t> values;
                CharCliScoreGetColumn(series, column, &values);
                Array(values);
            }
    }
    void Bytes(const void* data, size_t bytes) {
        m_bytes.append(std::to_string(bytes)).push_back(':');
        if (bytes) m_bytes.append((const char*)data, bytes);
    }
    template <typename T> void Array(const TArray<T>& array) { Bytes(array.Ptr(), array.Bytes()); }
    void Text(const wchar* text) { Bytes(text, text ? StrBytes(text) : 0); }

    std::string m_bytes;
};

// The Error lines logged since the set-up (or the last clear).
inline std::vector<std::u16string> g_chCliTestErrors;
inline unsigned ChCliTestLogHandler(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) g_chCliTestErrors.push_back(text);
    return 0;
}
// How many Error lines hold part.
inline unsigned ChCliTestErrorCount(const char* part) {
    const std::u16string wide(part, part + strlen(part));
    unsigned count = 0;
    for (const std::u16string& line : g_chCliTestErrors) count += line.find(wide) != std::u16string::npos;
    return count;
}

// A UI message the module broadcast: its id, the words of its record (a list's count and values inline) and
// its texts (copied; text is the first, a null text an empty one).
struct ChCliTestMsg {
    unsigned id;
    std::vector<uint32_t> words;
    std::u16string text;
    std::vector<std::u16string> texts;
};

// The record layouts of UI messages the context records by layout, by id: 'w' a 32-bit word (a float as its
// bits), 't' a text pointer, 'l' followed by a digit k a 32-bit count and a pointer to count entries of k
// words (count, then the words, inline). Pointers lie at 8-byte boundaries, as in the records. The context
// subscribes to every id registered before its set-up.
inline std::map<unsigned, std::string>& ChCliTestUiLayouts() {
    static std::map<unsigned, std::string> s_layouts;
    return s_layouts;
}
inline bool ChCliTestUiRegister(std::initializer_list<std::pair<unsigned, const char*>> layouts) {
    for (const auto& [id, layout] : layouts) ChCliTestUiLayouts()[id] = layout;
    return true;
}

// The calls the stand-ins of modules not built yet reported since the set-up: "name args".
inline std::vector<std::string> g_chCliTestStandIns;
inline void ChCliTestStandInRecorder(const char* receiver, const char* args) {
    g_chCliTestStandIns.push_back(std::string(receiver) + " " + args);
}

class ChCliTestContext : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_archive.Open("ChCliTest"));
        ArchiveSetDefault(m_archive.Archive());
        std::vector<unsigned> ids = {
            CHAR_UI_MAP_READY,           CHAR_UI_AGENT_NAME,        CHAR_UI_AGENT_EVENT,
            CHAR_UI_ACCT_NAME_SET,       CHAR_UI_ACCT_NAME_RENAME,  CHAR_UI_ACCT_NAME_UPDATE,
            CHAR_UI_BUNDLE_TAKEN,        CHAR_UI_BUNDLE_DROPPED,    CHAR_UI_LISTED_AGENT_ADD,
            CHAR_UI_LISTED_AGENT_REMOVE, CHAR_UI_PLAYER_GROUP,      CHAR_UI_PLAYER_VALUE,
            CHAR_UI_PLAYER_FLAGS,        CHAR_UI_INT_LIST,          CHAR_UI_INT_LIST_PAIRS,
            CHAR_UI_PENDING_RECORDS,     CHAR_UI_PLAYER_CONTROLLED, CHAR_UI_CHAR_STOPPED};
        for (const auto& [id, layout] : ChCliTestUiLayouts()) ids.push_back(id);
        ASSERT_NO_FATAL_FAILURE(m_event.Open(Listener, ids));
        ChCliTestModulesInstall();
        AgTestLoadWorld(AgTestFactory);
        AgentRegisterDef(VQ_AGENTDEF_CHAR, CharCliCharFactory);
        MapVisSetAllVisible();
        AvStartup();
        m_context = CharCliGetContext();
        ASSERT_NE(m_context, nullptr);
        s_messages.clear();
        g_chCliTestErrors.clear();
        LogAddHandler(ChCliTestLogHandler);
        g_chCliTestStandIns.clear();
        StandInSetRecorder(ChCliTestStandInRecorder);
    }
    void TearDown() override {
        LogRemoveHandler(ChCliTestLogHandler);
        StandInSetRecorder(nullptr);
        AvShutdown();
        MapUnload();
        ModelShutdown();
        ChCliTestModulesRemove();
        m_event.Close();
        ArchiveSetDefault(nullptr);
        m_archive.Close();
    }

    // ---- The world
    // A character agent of classId in both worlds at (x, y), as message 32 makes one; its object is made by
    // the module's factory and told of its creation.
    static void AddChar(uint32_t agent, uint32_t classId, uint32_t teamToken = 0, float x = 0, float y = 0) {
        AddAgent(agent, VQ_AGENTDEF_CHAR, classId, teamToken, x, y);
    }
    static void AddAgent(uint32_t agent, uint32_t agentDef, uint32_t creationValue, uint32_t teamToken,
                         float x, float y) {
        AgAgentInit init = AgTestAgentInit(agent, x, y);
        init.agentDef = agentDef;
        init.creationValue = creationValue;
        init.teamToken = teamToken;
        AgTestAgentCreate(init);
    }
    static void RemoveAgent(uint32_t agent) {
        for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC})
            AgWorldAgent(AgContextGet(), world, agent)->Destroy();
        AgNotifyDeliver(AgContextGet());
    }
    static ChCliBase* Object(uint32_t agent) { return CharCliAgentGetObject(agent); }

    // A non-player class with a level and class flags.
    static void DefineClass(uint32_t index, uint32_t flags = 0, uint32_t level = 1,
                            const wchar* name = nullptr) {
        const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0, 0, flags, 0, 0, level};
        CharCliNpcClassSet(index, data, name);
    }

    // ---- UI messages since the set-up (or the last clear)
    static std::vector<ChCliTestMsg> Messages(unsigned id) {
        std::vector<ChCliTestMsg> found;
        for (const ChCliTestMsg& msg : s_messages)
            if (msg.id == id) found.push_back(msg);
        return found;
    }
    static std::vector<ChCliTestMsg>& AllMessages() { return s_messages; }
    static void ClearMessages() { s_messages.clear(); }

    CharCliContext* m_context = nullptr;

private:
    static void Copy(std::vector<uint32_t>* words, const uint32_t* values, unsigned count) {
        if (count) words->insert(words->end(), values, values + count);
    }
    // A record walked along its registered layout.
    static void RecordByLayout(ChCliTestMsg* record, const std::string& layout, uintptr_t msg) {
        size_t at = 0;
        for (size_t i = 0; i < layout.size(); ++i) {
            if (layout[i] == 'w') {
                record->words.push_back(*(const uint32_t*)(msg + at));
                at += 4;
                continue;
            }
            if (layout[i] == 'l') {
                const uint32_t count = *(const uint32_t*)(msg + at);
                record->words.push_back(count);
                at += 4;
            }
            at = (at + 7) & ~(size_t)7;
            const void* pointer = *(const void* const*)(msg + at);
            at += 8;
            if (layout[i] == 't') {
                const std::u16string text = pointer ? (const wchar*)pointer : u"";
                if (record->texts.empty()) record->text = text;
                record->texts.push_back(text);
                continue;
            }
            const unsigned words = layout[++i] - '0';
            Copy(&record->words, (const uint32_t*)pointer, record->words.back() * words);
        }
    }
    static ChCliTestMsg Record(unsigned id, uintptr_t msg) {
        ChCliTestMsg record = {id, {}, {}, {}};
        const auto* words = (const uint32_t*)msg;
        const auto layout = ChCliTestUiLayouts().find(id);
        if (layout != ChCliTestUiLayouts().end()) {
            if (msg) RecordByLayout(&record, layout->second, msg);
            return record;
        }
        switch (id) {
        case CHAR_UI_MAP_READY:
        case CHAR_UI_CHAR_STOPPED:
            break;
        case CHAR_UI_ACCT_NAME_SET:
        case CHAR_UI_ACCT_NAME_RENAME:
        case CHAR_UI_ACCT_NAME_UPDATE: {
            const auto* acct = (const CharCliAcctNameData*)msg;
            Copy(&record.words, acct->values, CHAR_ACCT_VALUES);
            if (acct->name) record.text = acct->name;
            break;
        }
        case CHAR_UI_AGENT_NAME: {
            const auto* name = (const CharUiAgentText*)msg;
            record.words = {name->agent};
            if (name->name) record.text = name->name;
            break;
        }
        case CHAR_UI_INT_LIST: {
            const auto* list = (const CharUiIntList*)msg;
            record.words = {list->value, list->count};
            Copy(&record.words, list->values, list->count);
            break;
        }
        case CHAR_UI_INT_LIST_PAIRS: {
            const auto* lists = (const CharUiIntListPairs*)msg;
            record.words = {lists->value, lists->count};
            Copy(&record.words, lists->first, lists->count);
            Copy(&record.words, lists->second, lists->count);
            break;
        }
        case CHAR_UI_PENDING_RECORDS: {
            const auto* list = (const CharUiPendingRecords*)msg;
            record.words = {list->value, list->count};
            for (unsigned i = 0; i < list->count; ++i) Copy(&record.words, list->entries[i].words, 4);
            if (list->text) record.text = list->text;
            break;
        }
        case CHAR_UI_PLAYER_FLAGS:
            Copy(&record.words, words, 3);
            break;
        case CHAR_UI_AGENT_EVENT:
        case CHAR_UI_BUNDLE_TAKEN:
        case CHAR_UI_PLAYER_VALUE:
            Copy(&record.words, words, 2);
            break;
        default: // an agent or a player
            Copy(&record.words, words, 1);
            break;
        }
        return record;
    }
    static int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        s_messages.push_back(Record(hdr->msgId, msg));
        return 0;
    }

    static inline std::vector<ChCliTestMsg> s_messages;

    CAvTestContext m_event;
    CExeScratchArchive m_archive;

protected:
    // The test's content archive, to make it the default again after a test used one of its own.
    HArchive ScratchArchive() { return m_archive.Archive(); }
};
