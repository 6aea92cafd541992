// ChatEdit.cpp: the sent-line history and its walk, the whisper partners, the whisper-name set and the two
// saved fragments of the chat window's edit lines.
#include "Vq/Chat/ChatEdit.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CHAT_EDIT_REC_FRIEND = 38;
constexpr uint32_t CHAT_EDIT_REC_STATUS = 44;
constexpr int CHAT_EDIT_NONE = -1;

// Sent lines, oldest first. The walk marker sits before line s_marker (s_marker == count: after the last);
// the anchor is the line after which the next walk starts.
std::vector<std::u16string> s_history;
int s_marker = CHAT_EDIT_NONE;
int s_anchor = CHAT_EDIT_NONE;

std::vector<std::u16string> s_partners; // most recent first
uint32_t s_tracking;
TArray<wchar> s_nameSet;

struct ChatEditFragment {
    TArray<wchar> text; // with its terminator once set; Count() 0 after a clear
    uint32_t hadFocus;
};
ChatEditFragment s_fragmentMessage;
ChatEditFragment s_fragmentWhisperName;

// Places the marker when no walk is under way; true when it was already placed.
bool ChatEditPlaceMarker() {
    if (s_marker != CHAT_EDIT_NONE) return true;
    s_marker = s_anchor != CHAT_EDIT_NONE ? s_anchor + 1 : (int)s_history.size();
    return false;
}

// Appends text 8 with name as its literal, terminator included.
void ChatEditAppendName(TArray<wchar>* set, const wchar* name) {
    wchar literal[64];
    // Why: names come from servers; a control word in a literal would make the coded string invalid.
    TextCopyLiteral(literal, name, 64);
    const wchar* coded = TextFormat(CHAT_EDIT_NAME_TEXT_ID, TEXT_PARAM_STR1, (const wchar*)literal);
    set->Add(coded, StrLen(coded) + 1);
}

bool ChatEditIsOwnName(const wchar* name, const wchar* own) {
    return !StrCmp(name, own);
}

void ChatEditSetFragment(ChatEditFragment* fragment, const wchar* text, uint32_t hadFocus) {
    ASSERT(text && "text");
    fragment->text.Assign(text, StrLen(text) + 1);
    fragment->hadFocus = hadFocus;
}

void ChatEditGetFragment(const ChatEditFragment& fragment, TArray<wchar>* text, uint32_t* hadFocus) {
    ASSERT(text && "text");
    ASSERT(hadFocus && "hadFocus");
    text->Assign(fragment.text.Ptr(), fragment.text.Count());
    *hadFocus = fragment.hadFocus;
}

} // namespace

// ---- History

void ChatEditAddHistory(const wchar* line) {
    ASSERT(line);
    if (s_marker != CHAT_EDIT_NONE && s_marker >= 1 && s_history[s_marker - 1] == line) {
        s_anchor = s_marker - 1;
        return;
    }
    ASSERT(*line && "length");
    if (s_history.size() >= CHAT_EDIT_HISTORY_LINES) {
        s_history.erase(s_history.begin());
        if (s_marker > 0) --s_marker;
    }
    s_history.emplace_back(line);
    s_anchor = (int)s_history.size() - 1;
}

const wchar* ChatEditHistoryPrev() {
    if (ChatEditPlaceMarker() && s_marker >= 2) --s_marker;
    return s_marker >= 1 ? s_history[s_marker - 1].c_str() : nullptr;
}

const wchar* ChatEditHistoryNext() {
    ChatEditPlaceMarker();
    if (s_marker >= (int)s_history.size()) return nullptr;
    return s_history[s_marker++].c_str();
}

void ChatEditHistoryReset() {
    s_marker = CHAT_EDIT_NONE;
}

// ---- Whisper partners and the name set

void ChatEditAddWhisperName(const wchar* name) {
    ASSERT(name);
    if (!s_tracking) return;
    for (size_t i = 0; i < s_partners.size(); ++i) {
        if (!StrCmp(s_partners[i].c_str(), name, CHAT_EDIT_PARTNER_COMPARE_CHARS)) {
            std::u16string found = std::move(s_partners[i]);
            s_partners.erase(s_partners.begin() + (ptrdiff_t)i);
            s_partners.insert(s_partners.begin(), std::move(found));
            return;
        }
    }
    if (s_partners.size() >= CHAT_EDIT_PARTNERS) s_partners.pop_back();
    // Why: the new partner goes first before the set is rebuilt, so the set lists partners most recent
    // first as it does after any later rebuild.
    s_partners.insert(s_partners.begin(), std::u16string(name));
    ChatEditRebuildNameSet();
}

const wchar* ChatEditGetLastWhisperName() {
    return s_partners.empty() ? nullptr : s_partners.front().c_str();
}

void ChatEditGetNameSet(TArray<wchar>* packedEncodedTextSet) {
    ASSERT(packedEncodedTextSet && "packedEncodedTextSet");
    packedEncodedTextSet->Assign(s_nameSet.Ptr(), s_nameSet.Count());
}

void ChatEditRebuildNameSet() {
    if (!s_tracking) return;
    TArray<wchar> set;
    const wchar* ownName = GuildCliGetMemberName();
    if (!ownName) ownName = u"";

    for (const std::u16string& partner : s_partners)
        if (!ChatEditIsOwnName(partner.c_str(), ownName)) ChatEditAppendName(&set, partner.c_str());

    const uint32_t playerId = MissionCliGetPlayerId();
    const unsigned players = PartyCliGetPlayerCount(0);
    for (unsigned i = 0; i < players; ++i) {
        const PartyPlayer* player = PartyCliGetPlayer(0, i);
        if (!player || !(player->flags & 1) || player->playerId == playerId) continue;
        const wchar* rawName = CharCliPlayerGetNameAlt(player->playerId);
        if (!rawName) continue;
        wchar baseName[64];
        ChatCopyBaseName(baseName, rawName, 64);
        ChatEditAppendName(&set, baseName);
    }

    uint32_t friendId = 0;
    while (const FriendRecord* record = FriendGetNext(&friendId)) {
        ++friendId;
        if (record->status && !ChatEditIsOwnName(record->characterName, ownName))
            ChatEditAppendName(&set, record->characterName);
    }

    uint32_t cursor = 0;
    while (const wchar* key = GuildCliNextMember(&cursor)) {
        // The name GuildCliNextMember answers is the first field of the member's entry.
        const GuildMemberEntry* member = reinterpret_cast<const GuildMemberEntry*>(key);
        if (member->online && !ChatEditIsOwnName(member->charName, ownName))
            ChatEditAppendName(&set, member->charName);
    }

    const bool changed = set.Count() != s_nameSet.Count() ||
                         (set.Count() && memcmp(set.Ptr(), s_nameSet.Ptr(), set.Bytes()) != 0);
    s_nameSet = std::move(set);
    if (changed) FrameBroadcastMsg(UI_MSG_CHAT_NAME_SET, (uintptr_t)&s_nameSet, nullptr);
}

void ChatEditRefresh() {
    ChatEditRebuildNameSet();
}

void ChatEditEnable() {
    s_tracking = 1;
    ChatEditRebuildNameSet();
}

void ChatEditDisable() {
    s_tracking = 0;
}

void ChatEditOnAccountRecord(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    if (!EventPostRead(hdr, data, &head, nullptr)) return;
    if (head.type == CHAT_EDIT_REC_FRIEND || head.type == CHAT_EDIT_REC_STATUS) ChatEditRebuildNameSet();
}

// ---- Fragments

void ChatEditSetMessageFragment(const wchar* text, uint32_t hadFocus) {
    ChatEditSetFragment(&s_fragmentMessage, text, hadFocus);
}

void ChatEditSetWhisperNameFragment(const wchar* text, uint32_t hadFocus) {
    ChatEditSetFragment(&s_fragmentWhisperName, text, hadFocus);
}

uint32_t ChatEditHasFragments() {
    return s_fragmentMessage.text.Count() && s_fragmentWhisperName.text.Count() ? 1 : 0;
}

void ChatEditGetMessageFragment(TArray<wchar>* text, uint32_t* hadFocus) {
    ASSERT(s_fragmentMessage.text.Count() && "s_fragmentMessage.Count()");
    ChatEditGetFragment(s_fragmentMessage, text, hadFocus);
}

void ChatEditGetWhisperNameFragment(TArray<wchar>* text, uint32_t* hadFocus) {
    ASSERT(s_fragmentWhisperName.text.Count() && "s_fragmentWhisperName.Count()");
    ChatEditGetFragment(s_fragmentWhisperName, text, hadFocus);
}

// ---- Life

void ChatEditClear() {
    s_partners.clear();
    s_history.clear();
    s_marker = CHAT_EDIT_NONE;
    s_anchor = CHAT_EDIT_NONE;
    s_fragmentMessage.text.Clear();
    s_fragmentMessage.hadFocus = 0;
    s_fragmentWhisperName.text.Clear();
    s_fragmentWhisperName.hadFocus = 0;
    ChatEditRebuildNameSet();
    EventUnregisterHandler(EVENT_POSTED, ChatEditOnAccountRecord);
}
