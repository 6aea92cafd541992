// GuildMotd.h: the guild's message of the day as its pane keeps it: the text shown in the edit, the author
// line, whether the player is editing, and the three buttons' states; and the guild history's rows, the
// newest first. The panes' frames show what these hold. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct GuildEventEntry;
struct GuildUiEvent;

constexpr unsigned GUILD_MOTD_CHARS = 256; // the edit's maximum, the terminator included

struct GuildMotdButtons {
    bool shown; // all three
    bool editEnabled, cancelEnabled, submitEnabled;
};
GuildMotdButtons GuildMotdButtonStates(uint32_t rank, bool editing);

class CGuildMotd {
public:
    // Creation: the module's message and author, the player's rank.
    void Create();
    // 0x100000DC {message, author}: taken unless editing, so an edit in progress is not overwritten.
    void OnChanged(const wchar* message, const wchar* author);
    // 0x100000CF {rank}: a rank below 4 cancels an edit.
    void OnRank(uint32_t rank);
    void Edit();
    void Cancel();
    // Sends the edited text (cut to 255 characters) as the new message (190) and ends editing.
    void Submit();
    // The text typed while editing.
    void Type(const std::u16string& text);

    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return !m_editing; }
    const std::u16string& Text() const { return m_text; }
    // The author line as a coded text (empty for none): 579 with the author, 578 while editing.
    const std::u16string& AuthorCoded() const { return m_authorCoded; }
    GuildMotdButtons Buttons() const { return GuildMotdButtonStates(m_rank, m_editing); }

private:
    void SetAuthor(const wchar* author);
    void EndEdit();

    uint32_t m_rank = 0;
    bool m_editing = false;
    std::u16string m_text, m_authorCoded;
};

// ---- The history

class CGuildHistory {
public:
    // Creation: one row per event in index order, each put first, so that the last event stands first.
    void Fill();
    // 0x100000D3 {event}: a row for it first; false, with an Error line, for a record without its event or
    // with a text that is no coded text.
    bool OnEvent(const GuildUiEvent* record);
    // The rows' coded texts (text 31279 with the date and the event's text), the newest first.
    const std::vector<std::u16string>& Rows() const { return m_rows; }

private:
    bool Add(const GuildEventEntry& event);

    std::vector<std::u16string> m_rows;
};
