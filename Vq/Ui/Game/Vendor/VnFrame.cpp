// VnFrame.cpp: the vendor window: a page control with a tab per announced service.
#include "Vq/Ui/Game/Vendor/VnFrame.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Vendor/VnAccountName.h"
#include "Vq/Ui/Game/Vendor/VnBuy.h"
#include "Vq/Ui/Game/Vendor/VnCollect.h"
#include "Vq/Ui/Game/Vendor/VnCraft.h"
#include "Vq/Ui/Game/Vendor/VnCustomize.h"
#include "Vq/Ui/Game/Vendor/VnFaction.h"
#include "Vq/Ui/Game/Vendor/VnGuild.h"
#include "Vq/Ui/Game/Vendor/VnLearnSkill.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTabard.h"
#include "Vq/Ui/Game/Vendor/VnTrade.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockHero.h"
#include "Vq/Ui/Game/Vendor/VnUnlockItem.h"
#include "Vq/Ui/Game/Vendor/VnUnlockSkill.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr uint32_t VN_FRAME_PAGES_STYLE = 0x2280;

// Each accepted announcement becomes one page of the page control, and what a page wants comes
// back wrapped in the control's own notification. The window keeps no list of services, just the
// number of pages added.
class VnFrame : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, VN_FRAME_PAGES_STYLE, VN_FRAME_CHILD_PAGES, CtlPageProc, 0, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != VN_FRAME_CHILD_PAGES) return;
        const uint32_t pages = n.childId;
        // A tab selection is passed on to all the pages added, not just the selected one. The loop
        // relies on page codes running from 0 without gaps, which holds because AnswerMsg hands
        // them out from m_pageCount.
        if (n.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            for (uint32_t code = 0; code < m_pageCount; ++code)
                FrameSendMsg(CtlPageGetPageFrame(pages, (int32_t)code), VN_PAGE_MSG_TABS_CHANGED, 0, nullptr);
            return;
        }
        if (n.notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY && n.wparam) {
            // The outer record comes from the page control; the page's own notification lies
            // behind wparam, so a null wparam is dropped first.
            const CtlPageNotify& relayed = *(const CtlPageNotify*)n.wparam;
            // The window goes with all its tabs, whichever page asked. Nothing may touch the frame
            // after this call.
            if (relayed.notifyId == VN_PAGE_NOTIFY_CLOSE) FrameDestroy(frameId);
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        if (msg.result) FrameMeasure(msg.result, FrameGetChild(frameId, VN_FRAME_CHILD_PAGES), {msg.width, msg.height});
    }
    // A refused announcement still counts as handled: it returns true with answer 0, and the log
    // line is the sole sign of it.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != VN_FRAME_MSG_ADD_SERVICE) return false;
        if (!msg) {
            LogMsg(LOG_ERROR, "VnFrame: a service announcement without its record; no page");
            return true;
        }
        // Just the leading kind is read here; the rest of the record is left to the page that is
        // created from it.
        const uint32_t kind = *(const uint32_t*)msg;
        // Why: the kind comes from the server; kind 7 names no service and 17 and above none the window knows.
        if (kind >= VN_SERVICE_KINDS || kind == VN_SERVICE_NONE) {
            LogMsg(LOG_ERROR, "VnFrame: service kind %u has no page; none added", kind);
            return true;
        }
        // The page code is the count before the increment, so the first page gets 0 and the second
        // 1. The procedure may be null for a kind without a page. The record's pointer is handed
        // over as the page's create parameter, not a copy of the record.
        const CtlPageItem item = {TextGet(VnServiceTitleText(kind)), 0, (int32_t)m_pageCount, VnServicePageProc(kind), msg};
        CtlPageAddPage(FrameGetChild(frameId, VN_FRAME_CHILD_PAGES), item);
        ++m_pageCount;
        FrameInvalidateSize(frameId);
        return true;
    }

private:
    // Number of pages added so far, and so also the code of the next one.
    uint32_t m_pageCount = 0;
};

} // namespace

// A new service kind needs a case here as well as a title: AnswerMsg adds the tab without looking
// at whether the procedure is null.
FrameProc VnServicePageProc(uint32_t kind) {
    switch (kind) {
    case VN_SERVICE_ACCOUNT_NAME: return VnAcctNameSetProc;
    case CHAR_TRANSACTION_BUY: return VnBuyProc;
    case CHAR_TRANSACTION_COLLECT: return VnCollectProc;
    case CHAR_TRANSACTION_CRAFT: return VnCraftProc;
    case CHAR_TRANSACTION_CUSTOMIZE: return VnCustomizeProc;
    case CHAR_TRANSACTION_GUILD_ADD_SERVICE: return VnGuildAddServiceProc;
    case CHAR_TRANSACTION_GUILD_ADJUST_FACTION: return VnGuildFactionProc;
    case CHAR_TRANSACTION_GUILD_REGISTER: return VnGuildRegisterProc;
    case CHAR_TRANSACTION_GUILD_TABARD: return VnGuildTabardProc;
    case CHAR_TRANSACTION_LEARN_SKILL: return VnLearnSkillProc;
    case CHAR_TRANSACTION_SELL: return VnSellProc;
    case CHAR_TRANSACTION_TRADE_BUY: return VnTradeBuyProc;
    case CHAR_TRANSACTION_TRADE_SELL: return VnTradeSellProc;
    case VN_SERVICE_HERO_UNLOCK: return VnUnlockHeroProc;
    case CHAR_TRANSACTION_UNLOCK_ITEM: return VnUnlockItemProc;
    case CHAR_TRANSACTION_UNLOCK_SKILL: return VnUnlockSkillProc;
    default: return nullptr;
    }
}

int32_t VnFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnFrame>::Proc(hdr, msg, result);
}
