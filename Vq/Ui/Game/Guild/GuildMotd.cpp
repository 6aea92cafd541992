// GuildMotd.cpp: the message-of-the-day pane's state: editing, the shown text and author, the buttons.
#include "Vq/Ui/Game/Guild/GuildMotd.h"

#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"

namespace {

constexpr uint32_t GUILD_TEXT_AUTHOR = 579, GUILD_TEXT_EDITING = 578;
constexpr uint32_t GUILD_MOTD_RANK = 4;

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
