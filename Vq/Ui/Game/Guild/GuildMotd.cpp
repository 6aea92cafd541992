// GuildMotd.cpp: the message-of-the-day pane's state (editing, the shown text and author, the buttons) and
// the history's rows.
#include "Vq/Ui/Game/Guild/GuildMotd.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"

namespace {

constexpr uint32_t GUILD_TEXT_AUTHOR = 579, GUILD_TEXT_EDITING = 578;
constexpr uint32_t GUILD_MOTD_RANK = 4;
constexpr uint32_t GUILD_TEXT_HISTORY_ROW = 31279;

} // namespace

GuildMotdButtons GuildMotdButtonStates(uint32_t rank, bool editing) {
    if (rank < GUILD_MOTD_RANK) return {false, false, false, false};
    return {true, !editing, editing, editing};
}

void CGuildMotd::SetAuthor(const wchar* author) {
    m_authorCoded = author && author[0] ? TextFormat(GUILD_TEXT_AUTHOR, TEXT_PARAM_STR1, author) : u"";
}

void CGuildMotd::Create() {
    const GuildCalls& calls = GuildCallsGet();
    m_rank = calls.ownRank();
    m_editing = false;
    const wchar* message = calls.message();
    m_text = message ? message : u"";
    SetAuthor(calls.messageAuthor());
}

void CGuildMotd::OnChanged(const wchar* message, const wchar* author) {
    if (m_editing) return;
    m_text = message ? message : u"";
    SetAuthor(author);
}

void CGuildMotd::OnRank(uint32_t rank) {
    m_rank = rank;
    if (rank < GUILD_MOTD_RANK && m_editing) Cancel();
}

void CGuildMotd::Edit() {
    if (m_rank < GUILD_MOTD_RANK || m_editing) return;
    m_editing = true;
    const wchar* message = GuildCallsGet().message();
    m_text = message ? message : u"";
    m_authorCoded = TextGet(GUILD_TEXT_EDITING);
}

void CGuildMotd::Type(const std::u16string& text) {
    if (m_editing) m_text = text.substr(0, GUILD_MOTD_CHARS - 1);
}

void CGuildMotd::EndEdit() {
    m_editing = false;
    const GuildCalls& calls = GuildCallsGet();
    const wchar* message = calls.message();
    m_text = message ? message : u"";
}

void CGuildMotd::Cancel() {
    if (!m_editing) return;
    EndEdit();
    SetAuthor(GuildCallsGet().messageAuthor());
}

void CGuildMotd::Submit() {
    if (!m_editing) return;
    const GuildCalls& calls = GuildCallsGet();
    const std::u16string sent = m_text.substr(0, GUILD_MOTD_CHARS - 1);
    calls.setMessage(sent.c_str(), 0);
    EndEdit();
    SetAuthor(sent.empty() ? nullptr : calls.memberName());
}

// ---- CGuildHistory

bool CGuildHistory::Add(const GuildEventEntry& event) {
    // The event's value is its packed date; the text is the server's coded text. Both go in as embedded
    // segments; the text is copied bounded, as the module keeps it.
    wchar text[GUILD_TEXT_CHARS];
    StrCopy(text, event.text, GUILD_TEXT_CHARS);
    // Why: the event text comes from the server; one that is no well-formed coded string cannot be embedded.
    if (!TextValidateCoded(text)) {
        LogMsg(LOG_ERROR, "GuildHistory: event %u's text is no coded text; the event is not listed",
               event.id);
        return false;
    }
    const wchar* date = ConstTimeFormatDate(OsTimeFromPacked(event.value));
    m_rows.insert(m_rows.begin(), TextFormat(GUILD_TEXT_HISTORY_ROW, TEXT_PARAM_SEGMENT1, date,
                                             TEXT_PARAM_SEGMENT1 + 1, text));
    return true;
}

void CGuildHistory::Fill() {
    m_rows.clear();
    const GuildCalls& calls = GuildCallsGet();
    for (uint32_t i = 0; const GuildEventEntry* event = calls.event(i); ++i) Add(*event);
}

bool CGuildHistory::OnEvent(const GuildUiEvent* record) {
    // Why: the record comes from server data through the guild module; a missing event is dropped, not read.
    if (!record || !record->event) {
        LogMsg(LOG_ERROR, "GuildHistory: a history record without its event is dropped");
        return false;
    }
    return Add(*record->event);
}
