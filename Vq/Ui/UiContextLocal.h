// UiContextLocal.h: the seam of the district-count cache for tests: the account-server query, replaced by a
// recorder so the cache runs without an account client. The game thread.
#pragma once

#include <cstdint>

// Called instead of the log-in and GcQueryDistrictCounts while installed (null: the account client again).
typedef void (*FDistrictCountsQuery)(uint32_t gameType, uint32_t mission, uint32_t territory);
void DistrictCountsSetQueryHook(FDistrictCountsQuery hook);
