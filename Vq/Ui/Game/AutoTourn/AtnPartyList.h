// AtnPartyList.h: the tournament parties view's list: the instance's parties in one or two categories by
// the tournament's state, each filled plainly or in pairs (opponents that point at each other, not both of
// status 5, side by side; the others after them), and each row's texts and colour. The game thread.
#pragma once

#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"

#include <cstdint>
#include <vector>

// Row sequences: 0 and 2 the first of a pair, 1 and 3 its partner, 4 a row outside any pair.
constexpr uint32_t ATN_SEQUENCE_SINGLE = 4;
constexpr uint32_t ATN_SORT_PAIRED = 0;

struct AtnRow {
    uint32_t category; // 0, 1 or 2
    uint32_t sequence;
    unsigned party;    // the party's index in its instance
};

struct AtnPartyFill {
    bool hasData;        // the instance's parties arrived (instance state not 0)
    bool headerShown;    // the column header
    uint32_t emptyText;  // the message shown without data: 61758 (state 0) or 61759
    std::vector<AtnRow> rows; // categories in order, rows in order
};

// The list of an instance of a tournament in a sort mode (ATN_SORT_PAIRED or any other for plain). A party
// whose opponent index is outside the instance's list is left unpaired (an Error line).
AtnPartyFill AtnFillParties(uint32_t tournamentId, uint32_t instance, uint32_t sortMode);

// A row's status text (100298 for none), its name's wrapping text (61757 with a bonus, 64873 in a state
// other than 0, else 0: none) and its text colour.
uint32_t AtnGetStatusText(uint32_t status);
uint32_t AtnGetNameWrapText(const AtnParty& party, uint32_t state);
uint32_t AtnGetRowColour(uint32_t category, uint32_t state);
// The heading of a category (0: no heading).
uint32_t AtnGetCategoryHeading(uint32_t category, uint32_t state);
// The scores of a row: X is {S3 + S0, S1, S2}, Y {S5, S4}; S is set B in category 1, else set A.
void AtnGetScores(const AtnParty& party, uint32_t category, uint32_t x[3], uint32_t y[2]);
