// UiStandIn.cpp: the least body of the UI root until the interface's stages are built: its one duty is the
// log-in at start that the log-in screen will do, with the name and password given at start.
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiInitLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Event/Event.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

namespace {

constexpr uint32_t UI_ROOT_REC_LOGIN = 14;

bool s_uiRootWatching;

// The log-in screen's one duty without a window: tell how the log-in ended.
void UiRootOnPosted(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    if (!data || hdr->bytes < sizeof(head)) return;
    MemCopy(&head, data, sizeof(head));
    if (head.type != UI_ROOT_REC_LOGIN || head.bytes < sizeof(uint32_t) ||
        hdr->bytes < sizeof(head) + sizeof(uint32_t))
        return;
    uint32_t error;
    MemCopy(&error, (const uint8_t*)data + sizeof(head), sizeof(error));
    LogMsg(LOG_DEBUG, "UiLoginEnded(%u)", error);
}

} // namespace

void UiRootCreate() {
    LogMsg(LOG_DEBUG, "UiRootCreate()");
    ClientLogin* login = UiInitGetLogin();
    // Why: without a log-in screen, a name and password given at start log in at once, as that screen would.
    if (login->email[0] && login->password[0] && !s_uiRootWatching) {
        EventRegisterHandler(EVENT_POSTED, UiRootOnPosted, 0);
        s_uiRootWatching = true;
        LogMsg(LOG_DEBUG, "UiLogin(): the log-in given at start");
        GcLoginPortal(login->email, login->password, login->character[0] ? login->character : nullptr);
    }
    // Why: the log-in has taken the password; the UI's copy was its last holder.
    UiInitWipePassword();
}

void UiRootLoginEnd() {
    if (!s_uiRootWatching) return;
    EventUnregisterHandler(EVENT_POSTED, UiRootOnPosted);
    s_uiRootWatching = false;
}
