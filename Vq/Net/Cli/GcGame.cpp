// GcGame.cpp: the game connection's error word, its close and the procedure of its sockets.
#include "Vq/Net/Cli/GcLocal.h"

namespace {

uint32_t s_error;

void SetError(uint32_t error) {
    if (!s_error) s_error = error;
}

} // namespace

int GcGameConnProc(unsigned code, const void*, unsigned, void**) {
    switch (code) {
    case GC_CONN_FAILED:
        SetError(5);
        return 0;
    case GC_CONN_CONNECTED:
        // Why: no game connection is asked for yet, so a socket that arrives here is not wanted.
        return 0;
    case GC_CONN_LOST:
        SetError(7);
        return 0;
    case GC_CONN_CLOSED:
    case GC_CONN_DATA:
        return 0;
    default:
        ASSERT_NO_CASE(code);
    }
}

uint32_t GcGetGameConnError() {
    return s_error;
}

void GcCloseGameConn(uint32_t reason) {
    SetError(reason ? 7 : 1);
    GcConnClose(GC_PROTOCOL_GAME);
}

void GcPlayOnReply(uint32_t, const GcPlayReply*) {}

void GcGameShutdown() {
    s_error = 0;
}
