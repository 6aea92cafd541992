// UiServicesLocal.h: the seams of the UI services' tests: the outside reads that choose a skill's icon.
#pragma once

#include <cstdint>

struct ConstSkillData;

// Null members (or a null record) read the modules': the mission module's regional-art flag, the client
// feature switch, the flag preference and the skill table's record.
struct UiServicesSeams {
    uint32_t (*useRegionalArt)();
    uint32_t (*featureEnabled)(unsigned feature);
    uint32_t (*prefFlag)(uint32_t pref);
    const ConstSkillData* (*skillData)(unsigned skill);
};
void UiServicesSetSeamsForTest(const UiServicesSeams* seams);
