// UiTravelDistrict.cpp: the district (territory and language) the player last used, checked against what
// the account and the territory allow.
#include "Vq/Ui/UiTravel.h"
#include "Vq/Ui/UiTravelLocal.h"

#include "Base/Rtl/Assert.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Const/ConstMission.h"

namespace {

// The value preferences the game frame stores on entering an outpost.
constexpr uint32_t UI_TRAVEL_PREF_DISTRICT_LANGUAGE = 3;
constexpr uint32_t UI_TRAVEL_PREF_DISTRICT_TERRITORY = 4;
constexpr int32_t UI_TRAVEL_TERRITORY_LIMIT = 7;  // territories 0..6, and -2
constexpr uint32_t UI_TRAVEL_LANGUAGE_LIMIT = 11; // district languages 0..10
constexpr uint32_t UI_TRAVEL_TYPE_INTERNATIONAL = 19;

bool DistrictLanguageAllowed(int32_t territory, uint32_t language) {
    return language < UI_TRAVEL_LANGUAGE_LIMIT &&
           GmTerritoryValidateLanguage((unsigned)territory, language) == language;
}

} // namespace

void UiGetPreferredDistrict(uint32_t mission, int32_t* preferredTerritory, int32_t* preferredLanguage) {
    if (mission >= MISSIONS) ASSERT_TEXT("MISSIONS != mission");
    ASSERT(preferredTerritory);
    ASSERT(preferredLanguage);
    const UiTravelCalls& calls = UiTravelGetCalls();

    // Both values are stored preferences and server answers: anything may arrive, so every rule below is a
    // replacement, never an assertion.
    int32_t territory = (int32_t)calls.prefValue(UI_TRAVEL_PREF_DISTRICT_TERRITORY);
    if (territory >= UI_TRAVEL_TERRITORY_LIMIT) {
        territory = (int32_t)calls.currentTerritory();
        if (territory >= UI_TRAVEL_TERRITORY_LIMIT) territory = (int32_t)calls.accountTerritory();
    }

    uint32_t language = calls.prefValue(UI_TRAVEL_PREF_DISTRICT_LANGUAGE);
    if (!DistrictLanguageAllowed(territory, language)) {
        language = calls.getDistrictLanguage();
        if (!DistrictLanguageAllowed(territory, language))
            language = GmTerritoryValidateLanguage((unsigned)territory, language);
    }

    if (ConstMissionGetClientData(mission).type == UI_TRAVEL_TYPE_INTERNATIONAL &&
        GmTerritoryCompatible(calls.accountTerritory(), TERRITORY_INTERNATIONAL)) {
        territory = TERRITORY_INTERNATIONAL;
        language = GmTerritoryValidateLanguage((unsigned)TERRITORY_INTERNATIONAL, language);
    }
    *preferredTerritory = territory;
    *preferredLanguage = (int32_t)language;
}
