// GcStandIn.cpp: least bodies of the account-server client until it is built: no connection, nothing sent.
#include "Vq/Net/Cli/Gc.h"

#include "Base/Rtl/Log.h"

uint32_t GcInitialize(uint32_t clientPort) {
    LogMsg(LOG_DEBUG, "GcInitialize(%u)", clientPort);
    return 1;
}

void GcShutdown() {
    LogMsg(LOG_DEBUG, "GcShutdown()");
}

void GcSetAuthServer(const wchar* address) {
    LogMsg(LOG_DEBUG, u"GcSetAuthServer(%s)", address);
}

uint32_t GcStorePrefBlock(unsigned bytes, const void*) {
    // Why 0: with no account connection the block is not sent, so the preferences stay dirty.
    LogMsg(LOG_DEBUG, "GcStorePrefBlock(%u): no account connection", bytes);
    return 0;
}

uint32_t GcGetAccountTerritory() {
    return 0;
}
