// UiServicesLocal.h: the seams of the UI services' tests: the three outside reads that choose a skill's icon.
#pragma once

#include <cstdint>

// Null members (or a null record) read the modules': the mission module's regional-art flag, the client
// feature switch and the flag preference.
struct UiServicesSeams {
    uint32_t (*useRegionalArt)();
    uint32_t (*featureEnabled)(unsigned feature);
    uint32_t (*prefFlag)(uint32_t pref);
};
void UiServicesSetSeamsForTest(const UiServicesSeams* seams);
