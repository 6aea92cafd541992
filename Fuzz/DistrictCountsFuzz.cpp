// DistrictCountsFuzz.cpp: the district-count cache's handler over made-up records posted on the client
// context (event 36): whatever the record, nothing crashes, a query is answered only by a whole record 27
// with result 0 for its key, and an answer stores exactly the record's counts.
//
// Input: the event's data as the handler receives it: {u32 type, u32 source, u32 bytes} then the record.
// Before each input the cache holds a pending query for (mission 12, territory 2) and one for (3, 0).
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiContextLocal.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EventLocal.h"
#include "Platform/Gamepad/PlatGamepadFake.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

CPlatGamepadFake s_districtFuzzNoGamepads;
EventContext* s_districtFuzzContext;

void DistrictFuzzStarted(const EventHdr*, const void*) {
    s_districtFuzzContext = EventContextGetActive();
}

void DistrictFuzzStop() {
    PropContextSet(nullptr);
}

void DistrictFuzzStart() {
    atexit(DistrictFuzzStop);
    EvtTestSetHooks(EvtTestWindowlessHooks());
    PlatGamepadSetFake(&s_districtFuzzNoGamepads);
    EventContextCreate(DistrictFuzzStarted, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
    if (!s_districtFuzzContext) abort();
    PropContextSet(s_districtFuzzContext->property);
    // Why: the fuzzer has no account client; the queries are only counted.
    DistrictCountsSetQueryHook([](uint32_t, uint32_t, uint32_t) {});
    DistrictCountsCreate();
}

} // namespace

int DistrictCountsFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = (DistrictFuzzStart(), true);
    (void)s_started;
    if (size > 4096) return 0;
    DistrictCountsClear();
    DistrictCountsRequest(12, 2);
    DistrictCountsRequest(3, 0);

    // The handler gets a copy of exactly the input's bytes, so reading past them shows.
    uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
    if (size) memcpy(copy, data, size);
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)size, nullptr, nullptr};
    DistrictCountsOnRecord(&hdr, size ? copy : nullptr);

    uint32_t words[19] = {};
    memcpy(words, data, size < sizeof(words) ? size : sizeof(words));
    const bool whole = size >= 12 + 64 && words[2] >= 64;
    const bool answer = whole && words[0] == 27 && words[3] == 0;
    const bool keyA = words[5] == 12 && words[6] == 2, keyB = words[5] == 3 && words[6] == 0;
    const uint32_t statusA = DistrictCountsGetStatus(12, 2), statusB = DistrictCountsGetStatus(3, 0);
    if (statusA != 1 || statusB != 1) abort(); // pending, or answered just now
    for (uint32_t language = 0; language < DISTRICT_COUNT_LANGUAGES; ++language) {
        const uint32_t expected = words[8 + language];
        const uint32_t a = DistrictCountsGet(12, 2, language), b = DistrictCountsGet(3, 0, language);
        if (a != (answer && keyA ? expected : 0)) abort();
        if (b != (answer && keyB ? expected : 0)) abort();
    }
    free(copy);
    return 0;
}
