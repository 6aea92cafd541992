// GmViewStore.cpp: the game view's request to open the store.
#include "Vq/Ui/Game/GmViewStore.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"

bool GmViewStoreOpen(uint32_t view, const GmViewStoreRequest& request) {
    if (!view || !FrameIsValid(view) || !FrameGetParent(view)) {
        LogMsg(LOG_ERROR, "GmViewStoreOpen: no game view (%u) to open the store over", view);
        return false;
    }
    // Why a notification: the store is a stage of the game frame, which alone decides what shows; the record
    // is read during the call, so a local is enough.
    FrameNotify(view, GM_VIEW_NOTIFY_STORE_OPEN, (uintptr_t)&request, 0);
    return true;
}
