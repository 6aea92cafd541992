// DdiDispatch.h: what every back end's entry does the same way: the walk over a command buffer, the
// smallest byte count of each record type, the thread a back end is bound to with its table of contexts,
// and the storing of lights and haze that both back ends keep in their contexts.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrDdi.h"

#include <new>

// ---- The walk -----------------------------------------------------------------------------------------

// Carries out one whole record (its byte count checked against the buffer) and answers its status.
typedef uint32_t (*FDdiDispatch)(const DdiCmd& cmd, void* param);
// Walks buffer record by record, stepping by each record's byte count (a draw batch by its batch bytes),
// and answers the last record's status with 2 and 3 as 0. A record whose byte count is below 8 or no
// multiple of 4, or that runs past the buffer, ends the walk with DDI_STATUS_UNKNOWN_COMMAND and one Error
// line; nothing past the buffer is read. buffer is 4-byte aligned.
uint32_t DdiWalk(const void* buffer, uint32_t bytes, FDdiDispatch dispatch, void* param);
// The same walk with a dispatch the compiler can inline: uint32_t dispatch(const DdiCmd&).
template <typename F> uint32_t DdiWalkWith(const void* buffer, uint32_t bytes, F&& dispatch);
// Logs the Error line of a walk that ended at offset.
void DdiWalkEnded(uint32_t offset, uint32_t bytes);

// The smallest byte count of a record of type (below DDI_CMDS); a shorter one is refused before a handler
// reads it.
uint32_t DdiCmdMinBytes(uint32_t type);
// Whether a back end may hand the record to a handler: false for a type the interface does not have or
// that no back end carries out (19, 31), and for a record shorter than its type's minimum (with an Error
// line naming entry, the back end's entry point). A refused record answers DDI_STATUS_UNKNOWN_COMMAND.
bool DdiCmdAcceptable(const char* entry, const DdiCmd& cmd);

// ---- Thread binding and contexts ----------------------------------------------------------------------

// One per back end: the thread it is bound to and its contexts by index (null where none). The bound
// thread's only.
class CDdiContextTable {
public:
    // Binds the calling thread on first use; a call from another thread meanwhile is the fatal assertion
    // "s_threadId == threadId". Then grows the table to hold index.
    void Enter(uint32_t index);
    void* Get(uint32_t index) const; // null beyond the table
    void Set(uint32_t index, void* context);
    // Drops the empty entries at the end; with none left the back end is free for another thread.
    void Trim();
    // A back end's context of type T for index (none there yet): zeroed memory, then T's constructor.
    template <class T> T* Make(uint32_t index);
    // Destroys and frees index's context, then trims the table.
    template <class T> void Free(uint32_t index, T* context);
    unsigned Count() const { return m_contexts.Count(); }

private:
    TArray<void*> m_contexts;
    uint64_t m_threadId = 0;
};

template <class T> T* CDdiContextTable::Make(uint32_t index) {
    ASSERT(!Get(index));
    T* context = new (MEM_ALLOC_ZERO(sizeof(T))) T;
    Set(index, context);
    return context;
}

template <class T> void CDdiContextTable::Free(uint32_t index, T* context) {
    context->~T();
    MemFree(context);
    Set(index, nullptr);
    Trim();
}

// ---- Lights and haze ----------------------------------------------------------------------------------

constexpr unsigned DDI_LIGHT_SLOTS = 32;
struct DdiLight {
    uint32_t type; // 0 directional, 1 omni
    float vector[3];
    float diffuse[4], ambient[4]; // blue, green, red, 0: the reverse of the record's order
    float farScale;               // 32 / far
    float farDist;                // at most 1e19
};
// Fills the slot the record names (below DDI_LIGHT_SLOTS; another is an assertion).
void DdiLightStore(DdiLight* lights, const DdiCmdSetLight& cmd);

// A metric the core keeps for a back end's context, or unset when the core has none.
inline int32_t DdiMetricOr(const DdiServiceTable& services, uint32_t contextId, uint32_t metric,
                           int32_t unset) {
    int32_t value = 0;
    return services.deviceGetMetric(contextId, metric, &value) ? value : unset;
}

// Distance haze of a SET_HAZE record: true when on (end not 0 and start not above end), with colour (red,
// green, blue as byte / 255, alpha 1) and params {start, end, 1 / (end - start), end / (end - start)}; the
// range is kept at least 1e-6 so that start == end stays finite. Nothing written when off.
bool DdiHazeCompute(const DdiCmdSetHaze& cmd, float colour[4], float params[4]);
// Height haze of a SET_HAZE_HEIGHT record: true when max > min, with params {min, 1 / (2 (max - min)),
// 1 / (max - min), max / (max - min)}. Nothing written when off.
bool DdiHazeHeightCompute(const DdiCmdSetHazeHeight& cmd, float params[4]);

// Keeps the distance haze of a SET_HAZE record in a back end's context (hazeOn, hazeColor, haze, and
// hazeArgb while on).
template <class C> void DdiHazeStore(C* context, const DdiCmdSetHaze& cmd) {
    context->hazeOn = DdiHazeCompute(cmd, context->hazeColor, context->haze);
    if (context->hazeOn) context->hazeArgb = cmd.colour;
}

// ---- The walk's body ----------------------------------------------------------------------------------

template <typename F> uint32_t DdiWalkWith(const void* buffer, uint32_t bytes, F&& dispatch) {
    const uint8_t* at = (const uint8_t*)buffer;
    uint32_t remaining = bytes, status = DDI_STATUS_OK;
    while (remaining) {
        const DdiCmd* cmd = (const DdiCmd*)at;
        // Why: a count of 0 would never advance, a record past the end would be read out of bounds, and one
        // that is no multiple of 4 would leave every later record's words unaligned.
        if (remaining < sizeof(DdiCmd) || cmd->bytes < sizeof(DdiCmd) || cmd->bytes > remaining ||
            cmd->bytes % 4) {
            DdiWalkEnded(bytes - remaining, bytes);
            return DDI_STATUS_UNKNOWN_COMMAND;
        }
        uint32_t advance = cmd->bytes;
        if (cmd->type == DDI_CMD_DRAW_BATCH) {
            advance = cmd->bytes >= sizeof(DdiCmdDrawBatch) ? ((const DdiCmdDrawBatch*)cmd)->batchBytes : 0;
            if (advance < sizeof(DdiCmdDrawBatch) || advance > remaining || advance % 4) {
                DdiWalkEnded(bytes - remaining, bytes);
                return DDI_STATUS_UNKNOWN_COMMAND;
            }
        }
        status = dispatch(*cmd);
        if (status == DDI_STATUS_DEVICE_LOST || status == DDI_STATUS_NOT_READY) status = DDI_STATUS_OK;
        at += advance;
        remaining -= advance;
    }
    return status;
}
