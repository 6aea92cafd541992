// CharStandIn.cpp: least body of the character module until it is built: no character is ever active.
#include "Vq/Char/CharCli.h"

#include "Base/Rtl/Log.h"

uint32_t CharCliSendPrefs(unsigned bytes, const void*) {
    LogMsg(LOG_DEBUG, "CharCliSendPrefs(%u): no active character", bytes);
    return 0;
}
