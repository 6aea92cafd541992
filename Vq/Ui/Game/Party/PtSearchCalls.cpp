// PtSearchCalls.cpp: the real modules behind the party search window's call table.
#include "Vq/Ui/Game/Party/PtSearchLocal.h"

#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Chat/ChatFilter.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Party/PtUtil.h"

namespace {

// Fills the search window's call table with the functions that serve it in play and hands that
// table out. Many slots point straight at module functions; the small wrappers here fix an
// argument such as party 0, or supply a value while no mission is current. Callers reach
// everything through PtSearchCallsGet, which answers the test table while one is set and otherwise
// a default table built once.
constexpr uint32_t PT_SEARCH_PREF_ALL_LANGUAGES = 43;

// Borrowed, not copied: the table a test passes in must outlive its use here. Null selects the
// default table.
const PtSearchCalls* s_ptSearchCallsTest = nullptr;

unsigned PtSearchOwnSize() {
    return PtUtilGetPartySizeNoNpc(0);
}
unsigned PtSearchOwnSizeFull() {
    return PtUtilGetPartySize(0);
}
unsigned PtSearchPlayerCount() {
    return PartyCliGetPlayerCount(0);
}
// The range check comes before the lookup, so a mission id of MISSIONS or more yields null. The
// four getters below turn that null into 0, which makes a size limit of 0 mean that no mission is
// current.
const ConstMissionClientData* PtSearchMission() {
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? &ConstMissionGetClientData(mission) : nullptr;
}
unsigned PtSearchMaxPartySize() {
    const ConstMissionClientData* data = PtSearchMission();
    return data ? data->partyMax : 0;
}
// Type and flags of the mission played; 0 while none is (the mission module asserts when asked then).
uint32_t PtSearchMissionType() {
    const ConstMissionClientData* data = PtSearchMission();
    return data ? data->type : 0;
}
uint32_t PtSearchMissionFlags() {
    const ConstMissionClientData* data = PtSearchMission();
    return data ? data->flags : 0;
}
// The mission's player limit is its second party maximum.
unsigned PtSearchMaxPlayers() {
    const ConstMissionClientData* data = PtSearchMission();
    return data ? data->partyMax2 : 0;
}
bool PtSearchAllLanguages() {
    return PrGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES) != 0;
}
void PtSearchFilterText(wchar* text) {
    ChatFilterApply(text, PrGetChatLanguageMode());
}
void PtSearchAddHenchman(uint32_t agentId) {
    PartyCliInviteAgent(agentId);
}
void PtSearchKickHenchman(uint32_t agentId) {
    PartyCliKickAgent(agentId);
}
// The outpost's henchmen are the character module's listed agents (113 adds one, its agent's removal takes it
// out).
bool PtSearchHenchmanAt(unsigned i, uint32_t* agentId) {
    unsigned iterator = 0;
    uint32_t agent = 0;
    for (unsigned at = 0; at <= i; ++at)
        if (!(agent = CharCliEnumListedAgents(&iterator))) return false;
    *agentId = agent;
    return true;
}

} // namespace

// The table starts zeroed, so a slot added to PtSearchCalls stays a null pointer until it is
// assigned here.
PtSearchCalls PtSearchDefaultCalls() {
    PtSearchCalls calls = {};
    calls.entry = PartyCliGetSearchEntry;
    calls.next = PartyCliSearchNext;
    calls.ownSearchId = PartyCliGetSearchId;
    calls.hasOutgoing = PartyCliSearchTestSent;
    calls.hasIncoming = PartyCliSearchTestReceived;
    calls.testFlag10 = PartyCliTestFlag10;
    calls.isLeader = PartyCliIsLeader;
    calls.ownSize = PtSearchOwnSize;
    calls.ownSizeFull = PtSearchOwnSizeFull;
    calls.playerCount = PtSearchPlayerCount;
    calls.maxPartySize = PtSearchMaxPartySize;
    calls.maxPlayers = PtSearchMaxPlayers;
    calls.missionType = PtSearchMissionType;
    calls.missionFlags = PtSearchMissionFlags;
    calls.isBusy = PartyCliIsBusy;
    calls.publish = PartyCliPostSearch;
    calls.setCategory = PartyCliSearchSend174;
    calls.withdraw = PartyCliSendSearch171;
    calls.request = PartyCliSearchRequest;
    calls.cancelRequest = PartyCliSearchAnswer;
    calls.addHenchman = PtSearchAddHenchman;
    calls.kickHenchman = PtSearchKickHenchman;
    calls.districtInstance = MissionCliGetDistrictInstance;
    calls.districtLanguage = MissionCliGetDistrictLanguage;
    calls.territory = GcGetCurrentTerritory;
    calls.allLanguages = PtSearchAllLanguages;
    calls.getFlag = PrGetFlag;
    calls.setFlag = PrSetFlag;
    calls.filterText = PtSearchFilterText;
    calls.henchmanAt = PtSearchHenchmanAt;
    return calls;
}

void PtSearchSetCallsForTest(const PtSearchCalls* calls) {
    s_ptSearchCallsTest = calls;
}

// The default table is built on the first call, even when a test table is the one answered. The
// choice is made anew on every call, so a reference kept across PtSearchSetCallsForTest still
// names the earlier table.
const PtSearchCalls& PtSearchCallsGet() {
    static const PtSearchCalls s_default = PtSearchDefaultCalls();
    return s_ptSearchCallsTest ? *s_ptSearchCallsTest : s_default;
}
