// GmChatCalls.cpp: the real calls behind the chat window's and the chat log's table.
#include "Vq/Ui/Game/GmChatLocal.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Chat/ChatEdit.h"
#include "Vq/Chat/ChatFilter.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Binds the table of function pointers through which the chat window and the chat log reach the
// mission, agent view, character, preference, chat, account and URL modules. GmChatDefaultCalls
// builds a new table by value, and the static table here starts as one. GmChatCallsGet hands out a
// reference to that static table, and GmChatSetCallsForTest overwrites it in place, so a reference
// taken earlier sees the replaced pointers too. Small adapters stand in where a module call needs
// a fallback or two lookups joined into one.
GmChatCalls s_chatCalls = GmChatDefaultCalls();

// Why: a window made outside a game session (no chat state yet) restores empty edits instead of asserting.
void GmChatRealMessageFragment(TArray<wchar>* text, uint32_t* hadFocus) {
    if (ChatEditHasFragments()) return ChatEditGetMessageFragment(text, hadFocus);
    // Assigning one character stores just the terminator, so the caller still receives a
    // terminated, empty text.
    text->Assign(u"", 1);
    *hadFocus = 0;
}

void GmChatRealNameFragment(TArray<wchar>* text, uint32_t* hadFocus) {
    if (ChatEditHasFragments()) return ChatEditGetWhisperNameFragment(text, hadFocus);
    text->Assign(u"", 1);
    *hadFocus = 0;
}

// Goes from name to player and from player to agent. A failure at either step, or an agent that
// AvValidate rejects, gives 0, so callers need a single test.
uint32_t GmChatRealAgentByName(const wchar* name) {
    const uint32_t player = CharCliPlayerFindByName(name);
    if (!player) return 0;
    const uint32_t agent = CharCliPlayerGetAgent(player);
    return AvValidate(agent) ? agent : 0;
}

} // namespace

GmChatCalls GmChatDefaultCalls() {
    // Starts with all pointers null. A field added to GmChatCalls needs its line here, since users
    // such as ChatTemplateTypeOf call through the table without a null check.
    GmChatCalls calls = {};
    calls.isObserver = MissionCliIsObserver;
    calls.isGameMaster = MissionCliIsGameMaster;
    calls.isOutpost = [] { return MissionCliGetMap() == MISSION_MAP_OUTPOST ? 1u : 0u; };
    // Why: the mission module does not yet say which districts lift the territory character rules, so the
    // rules stay on (the stricter answer).
    calls.isChatUnrestricted = [] { return 0u; };
    calls.territory = GcGetCurrentTerritory;
    calls.manualSelection = AvSelectGetManual;
    calls.target = AvSelectGetTarget;
    calls.setManualSelection = AvSelectSetManual;
    calls.playerAgentByName = GmChatRealAgentByName;
    calls.playerName = CharCliPlayerGetName;
    calls.prefFlag = PrGetFlag;
    calls.setPrefFlag = PrSetFlag;
    calls.prefValue = PrGetValue;
    calls.setPrefValue = PrSetValue;
    calls.chatLanguageMode = PrGetChatLanguageMode;
    calls.sendText = CommCliSendText;
    calls.displayCodedText = CommCliDisplayCodedText;
    calls.historyAdd = ChatEditAddHistory;
    calls.historyPrev = ChatEditHistoryPrev;
    calls.historyNext = ChatEditHistoryNext;
    calls.historyReset = ChatEditHistoryReset;
    calls.lastWhisperName = ChatEditGetLastWhisperName;
    calls.getNameSet = ChatEditGetNameSet;
    calls.setMessageFragment = ChatEditSetMessageFragment;
    calls.setNameFragment = ChatEditSetWhisperNameFragment;
    calls.getMessageFragment = GmChatRealMessageFragment;
    calls.getNameFragment = GmChatRealNameFragment;
    calls.chatDump = ChatLogDump;
    calls.isHidden = ChatTypeIsHidden;
    calls.filterPref = ChatTypeGetFilterPref;
    calls.logEnum = ChatLogGetLine;
    calls.filterApply = ChatFilterApply;
    calls.templateType = AcctCliTemplateClassifyCode;
    calls.urlGet = UrlGet;
    calls.urlSearch = UrlBuildSearch;
    calls.openUrl = UiOpenUrlText;
    calls.fileTime = TimeGetFileTime;
    calls.clockFormat = OsTimeGetClockFormat;
    return calls;
}

void GmChatSetCallsForTest(const GmChatCalls* calls) {
    // Copies the whole table, so the caller's struct need not outlive this call.
    s_chatCalls = calls ? *calls : GmChatDefaultCalls();
}

const GmChatCalls& GmChatCallsGet() {
    return s_chatCalls;
}
