// GlDdi.h: the GL ES 3 back end's entry, which the graphics core reaches as interface 2, and the walk over a
// command buffer that the entry runs.
#pragma once

#include "Engine/Gr/GrDdi.h"

// Runs the records of buffer (bytes long) for context contextIndex and answers the status of the last
// record walked (0 for an empty buffer; 2 and 3 count as 0). The first caller binds the back end to its
// thread until the last context is destroyed; a call from another thread meanwhile is a fatal assertion.
// Registered with the device under GR_INTERFACE_GLES3 at start-up.
uint32_t DdiGlEntry(uint32_t contextIndex, uint32_t bytes, const void* buffer);

// Carries out one whole record (its byte count checked against the buffer) and answers its status.
typedef uint32_t (*FDdiGlDispatch)(const DdiCmd& cmd, void* param);
// Walks buffer record by record, stepping by each record's byte count (a draw batch by its batch bytes),
// and answers the last record's status with 2 and 3 as 0. A record whose byte count is below 8 or no
// multiple of 4, or that runs past the buffer, ends the walk with DDI_STATUS_UNKNOWN_COMMAND and one Error
// line; nothing past the buffer is read. buffer is 4-byte aligned.
uint32_t DdiGlWalk(const void* buffer, uint32_t bytes, FDdiGlDispatch dispatch, void* param);
// The same walk with a dispatch the compiler can inline: uint32_t dispatch(const DdiCmd&).
template <typename F> uint32_t DdiGlWalkWith(const void* buffer, uint32_t bytes, F&& dispatch);
// Logs the Error line of a walk that ended at offset.
void DdiGlWalkEnded(uint32_t offset, uint32_t bytes);

template <typename F> uint32_t DdiGlWalkWith(const void* buffer, uint32_t bytes, F&& dispatch) {
    const uint8_t* at = (const uint8_t*)buffer;
    uint32_t remaining = bytes, status = DDI_STATUS_OK;
    while (remaining) {
        const DdiCmd* cmd = (const DdiCmd*)at;
        // Why: a count of 0 would never advance, a record past the end would be read out of bounds, and one
        // that is no multiple of 4 would leave every later record's words unaligned.
        if (remaining < sizeof(DdiCmd) || cmd->bytes < sizeof(DdiCmd) || cmd->bytes > remaining ||
            cmd->bytes % 4) {
            DdiGlWalkEnded(bytes - remaining, bytes);
            return DDI_STATUS_UNKNOWN_COMMAND;
        }
        uint32_t advance = cmd->bytes;
        if (cmd->type == DDI_CMD_DRAW_BATCH) {
            advance = cmd->bytes >= sizeof(DdiCmdDrawBatch) ? ((const DdiCmdDrawBatch*)cmd)->batchBytes : 0;
            if (advance < sizeof(DdiCmdDrawBatch) || advance > remaining || advance % 4) {
                DdiGlWalkEnded(bytes - remaining, bytes);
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
