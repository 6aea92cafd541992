// BenchDispatch.h: the received messages' benches feed their wire bytes to the decoder as the receive does,
// in reads of one send buffer each.
#pragma once

#include "Net/Msg/MsgLocal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// One pass of wire through conn's decoder and handlers; false when the decoder or a handler failed, or when
// the pass did not end on a message's end.
inline bool BenchDispatchInReads(MsgConn* conn, const std::string& wire) {
    for (size_t at = 0; at < wire.size(); at += MSG_SEND_BUFFER_BYTES) {
        const size_t read = std::min<size_t>(MSG_SEND_BUFFER_BYTES, wire.size() - at);
        conn->reader.input = (const uint8_t*)wire.data() + at;
        conn->reader.inputEnd = conn->reader.input + read;
        if (!DispatchStream(conn, nullptr)) return false;
    }
    return !conn->recvMsg;
}
