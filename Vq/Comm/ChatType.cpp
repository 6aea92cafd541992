// ChatType.cpp: the chat type filter: which flag preference hides the lines of a chat type.
#include "Vq/Comm/CommCli.h"

#include "Base/Rtl/Log.h"
#include "Vq/Pref/Pref.h"

#include <cstdint>

namespace {

// Per chat type, the flag preference that hides its lines; PREF_FLAGS for a type no preference hides.
constexpr uint32_t CHAT_TYPE_FILTER_PREFS[COMM_TYPES] = {
    4,          9, PREF_FLAGS, 8, PREF_FLAGS, PREF_FLAGS, 6,          PREF_FLAGS,
    PREF_FLAGS, 7, PREF_FLAGS, 9, 10,         PREF_FLAGS, PREF_FLAGS,
};

} // namespace

uint32_t ChatTypeGetFilterPref(uint32_t commType) {
    // Why: chat types come with lines that server messages started; a bad one answers "no filter".
    if (commType >= COMM_TYPES) {
        LogMsg(LOG_ERROR, "ChatTypeGetFilterPref: chat type %u is not below %u; no filter",
               (unsigned)commType, (unsigned)COMM_TYPES);
        return PREF_FLAGS;
    }
    return CHAT_TYPE_FILTER_PREFS[commType];
}

uint32_t ChatTypeIsHidden(uint32_t commType) {
    const uint32_t pref = ChatTypeGetFilterPref(commType);
    return pref < PREF_FLAGS && PrGetFlag(pref) ? 1 : 0;
}
