// GmViewStandIn.cpp: the least body of the game view: it logs its creation with the map's connect flags and,
// as the view will, keeps flushing the account client's queue while it lives (the root's upkeep stops while
// a game view exists) and holds the skill icons' overlays. It answers the customisation page's query with
// the list a test scripted.
#include "Vq/Ui/Game/GmView.h"

#include "Base/Rtl/Log.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Dialog/DlgCustomize.h"
#include "Vq/Ui/UiMsg.h"

namespace {

constexpr uint32_t GM_VIEW_FLUSH_DEFAULT_MS = 16;
UiCustomizeQuery s_gmViewPlaceQuery;
bool s_gmViewPlaceScripted;

} // namespace

int32_t GmViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t connectFlags = (uint32_t)*(const uintptr_t*)msg;
        FrameSetUserData(hdr->frameId, connectFlags);
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_UPDATE);
        FrameSubscribeMsg(hdr->frameId, UI_MSG_PLACE_QUERY);
        // Why: the skill icons' overlays live while a game view does.
        UiIconInit();
        LogMsg(LOG_DEBUG, "GmViewProc: the game view (connect flags %u)", connectFlags);
        break;
    }
    case FRAME_MSG_DESTROY:
        UiIconShutdown();
        break;
    case FRAME_MSG_UPDATE:
        GcSetFlushInterval(MissionCliConfigGetInt("MsgQueueFlushMs", GM_VIEW_FLUSH_DEFAULT_MS));
        break;
    case UI_MSG_PLACE_QUERY:
        if (s_gmViewPlaceScripted) {
            UiCustomizeQuery* query = (UiCustomizeQuery*)msg;
            *query = s_gmViewPlaceQuery;
            if (!query->parent) query->parent = hdr->frameId;
        }
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void GmViewTestSetPlaceQuery(const UiCustomizeQuery* query) {
    s_gmViewPlaceScripted = query != nullptr;
    s_gmViewPlaceQuery = query ? *query : UiCustomizeQuery{};
}
