// AtnTournament.cpp: the tournament list's order and refresh, and the detail panel's texts.
#include "Vq/Ui/Game/AutoTourn/AtnTournament.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t ATN_PERIOD_NO_STATE = 1;
// Rows are indexed by month, with row 0 as the fallback; AtnGetDescription takes the five columns
// in the order 3, 0, 4, 2, 1.
constexpr uint32_t s_atnMonthTexts[13][5] = {
    {10666, 10666, 10666, 10666, 10666}, // another month
    {10666, 10690, 10696, 41160, 39732}, {10696, 22078, 22072, 39738, 22084}, {10690, 39732, 41564, 10660, 10666},
    {39738, 22084, 22078, 10702, 41564}, {10666, 10690, 22072, 39738, 22078}, {39732, 22078, 10690, 22066, 22084},
    {39738, 41564, 39732, 10660, 22078}, {41160, 10666, 22072, 10702, 10690}, {39732, 22066, 41160, 41564, 10696},
    {41564, 10702, 22084, 22072, 39732}, {22084, 22072, 10678, 41160, 22078}, {39732, 10666, 10690, 10660, 10696},
};
constexpr uint32_t ATN_TEXT_NESTED = 88057;
constexpr uint32_t s_atnScheduleTexts[] = {59861, 59862, 73510, 73510, 73511, 59879};
constexpr uint32_t s_atnPeriodTexts[] = {73504, 73499, 73500, 73501, 73497};
constexpr uint32_t ATN_TEXT_PERIOD_OTHER = 73496;

// The id breaks ties, because std::sort does not keep equal elements in order and tournaments
// starting together could otherwise swap places between refreshes.
bool AtnSortsBefore(const AtnTournament& a, const AtnTournament& b) {
    return a.startTime != b.startTime ? a.startTime < b.startTime : a.id < b.id;
}

} // namespace

// Period 1 overrides the numbers. Otherwise, with n1 at 5, an n2 of 0 gives state 1, 3 gives 2,
// and 5 or more gives 3. Zero is tested first, so 0 of 0 is state 1.
uint32_t AtnGetTournamentState(const AtnTournament& tournament) {
    if (tournament.period == ATN_PERIOD_NO_STATE) return 0;
    return tournament.n2 == 0 ? 1 : tournament.n2 < tournament.n1 ? 2 : 3;
}

void CAtnTournamentList::Refresh() {
    const AtnCalls& calls = AtnCallsGet();
    const unsigned count = calls.count();
    if (!count) {
        m_ids.clear();
        m_selection = 0;
        return;
    }
    // Taken before m_ids is rebuilt: only a list that was empty selects its first entry by itself,
    // so a refresh does not override a selection the player has cleared.
    const bool wasEmpty = m_ids.empty();
    std::vector<const AtnTournament*> records;
    for (unsigned i = 0; i < count; ++i) {
        const AtnTournament* record = calls.tournamentAt(i);
        // Why checked: a record without an id cannot be listed or looked up.
        if (!record || !record->id) {
            LogMsg(LOG_ERROR, "AtnTournamentList: tournament %u has no record or id; skipped", i);
            continue;
        }
        records.push_back(record);
    }
    std::sort(records.begin(), records.end(),
              [](const AtnTournament* a, const AtnTournament* b) { return AtnSortsBefore(*a, *b); });
    m_ids.clear();
    for (const AtnTournament* record : records) m_ids.push_back(record->id);
    // Runs after the sort, so the entry chosen is the earliest to start.
    if (wasEmpty && !m_ids.empty()) Select(m_ids.front());
    else if (m_selection && std::find(m_ids.begin(), m_ids.end(), m_selection) == m_ids.end()) m_selection = 0;
}

void CAtnTournamentList::Select(uint32_t tournamentId) {
    m_selection = tournamentId && AtnCallsGet().tournament(tournamentId) ? tournamentId : 0;
    // Clearing the selection leaves the last valid id in m_detail.
    if (m_selection) m_detail = m_selection;
}

unsigned AtnGetMonth(uint32_t seconds) {
    // Days since 2001-01-01 to a civil date (proleptic Gregorian, UTC).
    const int64_t days = seconds / 86400 + 11323; // days from 1970-01-01 to 2001-01-01
    // Moves the day count to start at 0000-03-01. With years beginning in March, the leap day
    // falls at the end of a year and does not disturb the month formula.
    const int64_t z = days + 719468;
    // An era is 400 years, or 146097 days, after which the calendar repeats; the count is never
    // negative here, so plain division is enough.
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. For 0 seconds, z is 730791, doe and doy are 306, and mp is 10,
    // which the next line turns into 1, January.
    const int64_t mp = (5 * doy + 2) / 153;
    return (unsigned)(mp < 10 ? mp + 3 : mp - 9);
}

AtnDescription AtnGetDescription(const AtnTournament& tournament) {
    // Type 0 has fixed texts; for any other type the month of secondTime picks the row.
    if (tournament.type == 0) return {76871, 76873, 76875, {0, 0, 0}};
    const unsigned month = AtnGetMonth(tournament.secondTime);
    const uint32_t* t = s_atnMonthTexts[month >= 1 && month <= 12 ? month : 0];
    return {t[3], ATN_TEXT_NESTED, t[0], {t[4], t[2], t[1]}};
}

// A period past the table gives 0, whereas AtnGetPeriodText falls back to a real text.
uint32_t AtnGetScheduleText(uint32_t period) {
    return period < std::size(s_atnScheduleTexts) ? s_atnScheduleTexts[period] : 0;
}

uint32_t AtnGetPeriodText(uint32_t periodKind) {
    return periodKind < std::size(s_atnPeriodTexts) ? s_atnPeriodTexts[periodKind] : ATN_TEXT_PERIOD_OTHER;
}

uint32_t AtnGetDetailText(uint32_t type) {
    return type == 0 ? 59856 : 61748;
}
