// GuildMotd.h: the guild's message of the day as its pane keeps it: the text shown in the edit, the author
// line, whether the player is editing, and the three buttons' states; the pane's frames show what this
// holds. The game thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>
#include <string>

constexpr unsigned GUILD_MOTD_CHARS = 256; // the edit's maximum, the terminator included

struct GuildMotdButtons {
    bool shown;                            // all three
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
