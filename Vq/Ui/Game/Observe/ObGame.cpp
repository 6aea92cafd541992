// ObGame.cpp: an observable game's category, names, icon, title and running time (ObGame.h).
#include "Vq/Ui/Game/Observe/ObGame.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

namespace {

// Turns the raw numbers of an observable game into what the selection window shows: text ids, icon
// numbers, preference flags and running minutes. ObGameGetCategory sorts a game by type and event,
// and its result feeds ObGameCategoryName and ObGameCategoryPref. ObGameListSync works out which
// list entries to drop and add. The functions share only constant tables and keep no state between
// calls.
constexpr uint32_t s_categoryName[10] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
constexpr uint32_t s_categoryByType[10] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1}; // type 0 by its event below
constexpr uint32_t s_eventNames1to13 = 2684;
constexpr uint32_t s_eventNames15to24[10] = {59961, 59960, 59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};
constexpr uint32_t OB_PREF_FIRST = 27;

} // namespace

// Type 0 is split by event: 0 gives 10, 1 to 24 give 0, higher ones 12. Types 1 to 9 use the
// table, so type 1 gives 7.
uint32_t ObGameGetCategory(uint32_t type, uint32_t event) {
    if (type == 0) return event == 0 ? 10 : event <= 24 ? 0 : 12;
    return type < 10 ? s_categoryByType[type] : 13;
}

uint32_t ObserveEventNameGet(uint32_t event) {
    // Consecutive ids: event 1 gives 2684 and event 13 gives 2696.
    if (event >= 1 && event <= 13) return s_eventNames1to13 + event - 1;
    if (event == 14) return 34457;
    if (event >= 15 && event <= 24) return s_eventNames15to24[event - 15];
    if (event == 100) return 2697;
    if (event == 101) return 2698;
    if (event == 102) return 31743;
    return 0;
}

// Categories 10 to 12 are named by event: event 100 gives 2697, while event 30 has no name and
// gives 2670 with *eventNumber 30. For the others s_categoryName is indexed by type, not by
// category.
uint32_t ObGameCategoryName(uint32_t category, uint32_t type, uint32_t event, uint32_t* eventNumber) {
    *eventNumber = 0;
    if (category >= 10 && category <= 12) {
        if (const uint32_t name = ObserveEventNameGet(event)) return name;
        *eventNumber = event;
        return OB_TEXT_EVENT_NUMBER;
    }
    // Why 2663 for the unknown types' category 13: it has no name of its own; the general one stands in.
    return type < 10 && category != 0 ? s_categoryName[type] : s_categoryName[0];
}

uint32_t ObGameCategoryPref(uint32_t category) {
    // Categories 0 to 8 map to flags 27 to 35.
    return category <= 8 ? OB_PREF_FIRST + category : OB_PREF_NONE;
}

// The first match wins, so the order matters: event, mission type, mission, then icon class. With
// event 0, mission type 16 beats mission 75 and gives 30. Icon 0 is a valid result, distinct from
// OB_ICON_NONE.
uint32_t ObGameEntryIcon(uint32_t event, uint32_t mission, uint32_t missionType, uint32_t iconClass) {
    if (event == 1) return 22;
    if (event == 2) return 23;
    if (event == 3) return 24;
    if (event >= 4 && event <= 12) return event;
    if (event == 13) return 29;
    if (event == 14) return 28;
    if (missionType == 3) return 0;
    if (missionType == 16) return 30;
    if (mission == 75) return 3;
    if (iconClass == 0) return OB_ICON_NONE;
    return iconClass <= 6 ? 1 : 2;
}

uint32_t ObGameTitleText(uint32_t teamCount, bool* secondTeamNamed) {
    *secondTeamNamed = teamCount == 2;
    return teamCount == 1 || teamCount == 2 ? OB_TEXT_TITLE : OB_TEXT_TITLE_NONE;
}

bool ObGameCardAdvance(uint32_t* minutes, uint32_t* sinceMs, uint32_t nowMs) {
    // The unsigned difference survives tick wraparound: from 0xFFFFFFF0 to 59984 is 60000 ms. A
    // start slightly ahead of now turns negative and counts as no time passed.
    const int32_t passed = (int32_t)(nowMs - *sinceMs);
    if (passed < 60000) return false;
    const uint32_t whole = (uint32_t)passed / 60000;
    *minutes += whole;
    // Why now and not since + whole minutes: the remainder is dropped, so the next minute counts from here.
    *sinceMs = nowMs;
    return true;
}

void ObGameListSync(const std::vector<uint32_t>& listKeys, const std::vector<uint32_t>& tableKeys,
                    std::vector<uint32_t>* removed, std::vector<uint32_t>* added) {
    // Cleared before the inputs are copied, so neither output may be the same vector as an input.
    removed->clear();
    added->clear();
    std::vector<uint32_t> list = listKeys, table;
    // Sorted for the binary search below; removed therefore comes out in key order too.
    std::sort(list.begin(), list.end());
    for (uint32_t key : tableKeys) {
        if (!key) {
            LogMsg(LOG_ERROR, "ObGameListSync: a game key of 0 in the observe table names no game; skipped");
            continue;
        }
        table.push_back(key);
    }
    std::vector<uint32_t> sortedTable = table;
    std::sort(sortedTable.begin(), sortedTable.end());
    for (uint32_t key : list)
        if (!std::binary_search(sortedTable.begin(), sortedTable.end(), key)) removed->push_back(key);
    std::sort(table.begin(), table.end());
    // Removes repeated keys, which sorting has made adjacent, so a game is added once. List {5, 3}
    // and table {3, 0, 8, 8} give removed {5} and added {8}.
    table.erase(std::unique(table.begin(), table.end()), table.end());
    for (uint32_t key : table)
        if (!std::binary_search(list.begin(), list.end(), key)) added->push_back(key);
}
