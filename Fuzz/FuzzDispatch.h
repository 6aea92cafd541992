// FuzzDispatch.h: the message fuzzers feed their stream to the decoder in the reads the input chooses: read i
// takes steps[i] bytes (the last read, and any read past the end, takes the rest).
#pragma once

#include "Net/Msg/MsgLocal.h"

#include <cstdint>

// Calls after(i, ok) after read i with the decoder's result; stops when it answers false.
template <typename FAfter>
void FuzzDispatchInReads(MsgConn* conn, const uint8_t* steps, unsigned readCount, const uint8_t* stream,
                         const uint8_t* end, FAfter after) {
    for (unsigned i = 0; i <= readCount; ++i) {
        const uint8_t* readEnd = i < readCount && steps[i] < end - stream ? stream + steps[i] : end;
        conn->reader.input = stream;
        conn->reader.inputEnd = readEnd;
        const int ok = DispatchStream(conn, nullptr);
        stream = readEnd;
        if (!after(i, ok)) return;
    }
}
