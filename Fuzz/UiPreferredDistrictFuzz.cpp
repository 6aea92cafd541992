// UiPreferredDistrictFuzz.cpp: the preferred district over made-up stored preferences and server answers:
// whatever they hold, nothing asserts, the language comes out as a district language (0..10) the territory
// allows, and a territory of 7 or more is only ever the account's own.
//
// Input: little-endian words: stored territory, stored language, current territory, account territory,
// current district language, mission (taken modulo MISSIONS). Missing words read as 0.
#include "Vq/Ui/UiTravel.h"
#include "Vq/Ui/UiTravelLocal.h"

#include "Net/Msg/MsgRules.h"
#include "Vq/Const/ConstMission.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned PREFERRED_FUZZ_WORDS = 6;
uint32_t s_preferredFuzzWords[PREFERRED_FUZZ_WORDS];

void PreferredFuzzStart() {
    UiTravelCalls calls = UiTravelDefaultCalls();
    calls.prefValue = [](uint32_t pref) {
        if (pref == 4) return s_preferredFuzzWords[0];
        if (pref == 3) return s_preferredFuzzWords[1];
        return 0u;
    };
    calls.currentTerritory = [] { return s_preferredFuzzWords[2]; };
    calls.accountTerritory = [] { return s_preferredFuzzWords[3]; };
    calls.getDistrictLanguage = [] { return s_preferredFuzzWords[4]; };
    UiTravelSetCallsForTest(&calls);
}

} // namespace

int UiPreferredDistrictFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = (PreferredFuzzStart(), true);
    (void)s_started;
    memset(s_preferredFuzzWords, 0, sizeof(s_preferredFuzzWords));
    memcpy(s_preferredFuzzWords, data,
           size < sizeof(s_preferredFuzzWords) ? size : sizeof(s_preferredFuzzWords));
    const uint32_t mission = s_preferredFuzzWords[5] % MISSIONS;

    int32_t territory = 0, language = 0;
    UiGetPreferredDistrict(mission, &territory, &language);

    if (language < 0 || language > 10) abort();
    if (GmTerritoryValidateLanguage((unsigned)territory, (unsigned)language) != (unsigned)language) abort();
    if (territory >= 7 && (uint32_t)territory != s_preferredFuzzWords[3]) abort();
    return 0;
}
