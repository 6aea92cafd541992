// PtBattleGuide.h: the battle guide's rules: the battles the server offers to the party in the order of their
// kind, the entry texts and icon of each, the main, details and name-row rules, what joining, confirming a
// tournament and closing send, and what outlives the window (the last type chosen and the typed party names).
// The frames read and call these. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Party/Cli/PartyCli.h"

#include <cstdint>
#include <string>
#include <vector>

// The map kinds the guide knows: an outpost of mission type 4 (A) or 15 (B); elsewhere kind A's texts.
enum : uint32_t { PT_BATTLE_KIND_A = 0, PT_BATTLE_KIND_B = 1, PT_BATTLE_KINDS = 2 };
constexpr uint32_t PT_BATTLE_TYPE_NONE = 11;

// What the guide reads of a tournament: its name text, its two numbers and its ticket type.
struct PtBattleTournament {
    uint32_t nameText;
    uint32_t first, second;
    uint32_t ticket;
};

struct PtBattleGuideCalls {
    const PartyBattleEntry* (*next)(unsigned* cursor); // null at the end
    const PartyBattleEntry* (*battle)(uint32_t battleId);
    bool (*tournament)(uint32_t tournamentId, PtBattleTournament* out); // false when unknown
    uint32_t (*mapKind)();                                               // PT_BATTLE_KIND_*
    void (*join)(uint32_t battleId, const wchar* name);                  // 164
    void (*leave)();                                                     // 153
};
PtBattleGuideCalls PtBattleGuideDefaultCalls();
void PtBattleGuideSetCallsForTest(const PtBattleGuideCalls* calls); // null restores the real calls
const PtBattleGuideCalls& PtBattleGuideCallsGet();

// What outlives the window: the type selected when it closed and the name typed in each map kind.
struct PtBattleGuideMemory {
    uint32_t lastType = PT_BATTLE_TYPE_NONE;
    std::u16string names[PT_BATTLE_KINDS];
};

// The sort code of a battle type: 6, 7, 0, 1, 3, 2, 5, 4 in that order; another type sorts first, with an
// Error line.
uint32_t PtBattleGuideSortCode(uint32_t type);

// An entry's content: title and description text ids and the icon (0-3).
struct PtBattleContent {
    uint32_t title, description;
    uint32_t icon;
};
PtBattleContent PtBattleGuideGetContent(uint32_t type, uint32_t mapKind);

// The main button: enabled and its text.
struct PtBattleMainButton {
    bool enabled;
    uint32_t text;
};

class CPtBattleGuide {
public:
    // The window opened: the list filled, the first battle of the remembered type selected, the name field
    // given the remembered name of the map kind.
    void Open(const PtBattleGuideMemory& memory);
    // The party's battles changed: the list filled again, the selection kept when it is still listed; a
    // confirmation whose tournament has no battle left goes.
    void OnBattlesChanged();
    // The window goes: the selected type and the typed name are remembered.
    void Close(PtBattleGuideMemory* memory) const;

    const std::vector<uint32_t>& GetBattles() const { // battle ids in list order
        return m_battles;
    }
    uint32_t GetSelection() const {
        return m_selection;
    }
    void Select(uint32_t battleId); // an id not listed clears the selection
    void SetName(const std::u16string& name) {
        m_name = name;
    }
    const std::u16string& GetName() const {
        return m_name;
    }
    unsigned GetNameLimit() const; // 32 in map kind A, else 20

    PtBattleMainButton GetMainButton() const;
    bool IsDetailsShown() const;
    bool IsNameRowShown() const;
    uint32_t GetNameLabel() const; // 59813 / 59814 while shown, else text 3

    // The main button pressed: a tournament of type 7 asks for confirmation (its id kept); any other listed
    // battle is joined (the name only for type 3). True when the window is done.
    bool PressMain();
    // The confirmation accepted: the battle of its tournament joined with no name; true when the window is
    // done. A tournament whose battles are gone joins nothing.
    bool Confirm();
    uint32_t GetConfirmation() const { // the tournament awaiting confirmation; 0 none
        return m_confirm;
    }
    // Cancel, or any close of the window: 153.
    void Leave();

private:
    void Fill();
    const PartyBattleEntry* Selected() const;

    std::vector<uint32_t> m_battles;
    uint32_t m_selection = 0;
    uint32_t m_confirm = 0;
    std::u16string m_name;
};

// ---- The window ("PartyBattle"): children 0 main, 1 cancel, 2 details, 3 the tournament's confirmation (only
// while asked), 4 the party name, 5 the battle list (a view whose page lists one entry per battle, item code =
// battle id), 6 the name's label.
enum : uint32_t {
    PT_BATTLE_CHILD_MAIN = 0,
    PT_BATTLE_CHILD_CANCEL = 1,
    PT_BATTLE_CHILD_DETAILS = 2,
    PT_BATTLE_CHILD_CONFIRM = 3,
    PT_BATTLE_CHILD_NAME = 4,
    PT_BATTLE_CHILD_LIST = 5,
    PT_BATTLE_CHILD_LABEL = 6,
};
int32_t PartyBattle(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// An entry (create parameter: the battle id): children 0 icon (its type's icon 0-3 of the entries' shared
// list), 1 highlight, 2 description, 3 title.
enum : uint32_t {
    PT_BATTLE_ENTRY_CHILD_ICON = 0,
    PT_BATTLE_ENTRY_CHILD_HIGHLIGHT = 1,
    PT_BATTLE_ENTRY_CHILD_DESCRIPTION = 2,
    PT_BATTLE_ENTRY_CHILD_TITLE = 3
};
constexpr float PT_BATTLE_ICON_SIZE = 64;
int32_t PtBattleEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
