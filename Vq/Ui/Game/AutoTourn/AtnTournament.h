// AtnTournament.h: the tournament page's list (every tournament by start time, then id; the first one
// selected when the list fills from empty) and the detail panel's texts (description parameters by type and
// month, schedule line by period), and the tournament state. The game thread.
#pragma once

#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"

#include <cstdint>
#include <vector>

// 0 for period 1; else 1 when N2 is 0, 2 when N2 is below N1, 3 otherwise.
uint32_t AtnGetTournamentState(const AtnTournament& tournament);

class CAtnTournamentList {
public:
    // Re-reads the mission module's table: vanished tournaments go, new ones come in order; a list filled
    // from empty selects its first entry. Records without an id are skipped (an Error line).
    void Refresh();
    // A selection notification: kept when the tournament exists, else cleared.
    void Select(uint32_t tournamentId);
    const std::vector<uint32_t>& GetIds() const {
        return m_ids;
    }
    uint32_t GetSelection() const {
        return m_selection;
    }
    uint32_t GetDetail() const { // the tournament the detail panel shows; kept when the list empties
        return m_detail;
    }

private:
    std::vector<uint32_t> m_ids;
    uint32_t m_selection = 0;
    uint32_t m_detail = 0;
};

// The description's three parameter text ids (type 0 fixed; else by the month of the second time; another
// type speaks as type 1). The second of them is text 88057 formatted with the three ids in *nested.
struct AtnDescription {
    uint32_t first, second, third;
    uint32_t nested[3];
};
AtnDescription AtnGetDescription(const AtnTournament& tournament);
// The month 1-12 of a time in seconds since 2001-01-01 (UTC).
unsigned AtnGetMonth(uint32_t seconds);
// The schedule line's text id by period (0 for a period above 5: no line); and the period text of a kind.
uint32_t AtnGetScheduleText(uint32_t period);
uint32_t AtnGetPeriodText(uint32_t periodKind);
// The detail numbers' text by type (another type as type 1).
uint32_t AtnGetDetailText(uint32_t type);
