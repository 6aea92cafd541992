// GrNullCore.cpp: the headless graphics core's record of the calls that name no device.
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrNullLocal.h"

#include "Base/Rtl/Array.h"
#include "Platform/Kernel/PlatCritSect.h"

namespace {

// Why: tests read the record on their own thread while the game thread may still make calls.
CPlatCritSect& Lock() {
    static CPlatCritSect s_lock;
    return s_lock;
}
TArray<GrNullCoreCall> s_calls;

void Record(uint32_t call, uint32_t target, float v0 = 0, float v1 = 0, float v2 = 0, float v3 = 0,
            float v4 = 0, float v5 = 0) {
    CPlatCritSectScope scope(Lock());
    s_calls.Add({call, target, {v0, v1, v2, v3, v4, v5}});
}

} // namespace

// ---- The record ----

unsigned GrNullCoreGetCalls(GrNullCoreCall* calls, unsigned count) {
    ASSERT(calls || !count);
    CPlatCritSectScope scope(Lock());
    const unsigned recorded = s_calls.Count();
    if (count > recorded) count = recorded;
    ArrayCopy(calls, s_calls.Ptr(), count);
    return recorded;
}

void GrNullCoreReset() {
    CPlatCritSectScope scope(Lock());
    s_calls.Clear();
}

void GrNullCoreRecord(uint32_t call, uint32_t target, float v0, float v1, float v2, float v3, float v4,
                      float v5) {
    Record(call, target, v0, v1, v2, v3, v4, v5);
}
