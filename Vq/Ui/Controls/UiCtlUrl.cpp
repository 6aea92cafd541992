// UiCtlUrl.cpp: the URL button: a text button captioned by its table row that opens the row's web page.
#include "Vq/Ui/Controls/UiCtlLinkLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/UiServices.h"

namespace {

constexpr UiCtlUrlRow s_urlInfo[UI_CTL_URL_ROWS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

unsigned UiCtlUrlCheckRow(uintptr_t row) {
    if (row >= arrsize(s_urlInfo)) ASSERT_TEXT("url < arrsize(s_urlInfo)");
    return (unsigned)row;
}

} // namespace

const UiCtlUrlRow& UiCtlUrlGetRow(unsigned row) {
    return s_urlInfo[UiCtlUrlCheckRow(row)];
}

int32_t UiCtlUrlProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        UiCtlUrlCheckRow(create->createParam);
        create->baseProc = CtlTextBtnProc;
        create->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE:
        // Why the caption here: a scratch text must not wait while the rest of the chain is created.
        *hdr->param = UiCtlUrlCheckRow(*(const uintptr_t*)msg);
        CtlTextBtnSetText(hdr->frameId, TextGet(s_urlInfo[*hdr->param].textId));
        return 0;
    case UI_CTL_URL_MSG_SET_ROW:
        *hdr->param = UiCtlUrlCheckRow(msg);
        CtlTextBtnSetText(hdr->frameId, TextGet(s_urlInfo[msg].textId));
        return 0;
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        if (record.notifyId == CTLTEXTBTN_NOTIFY_CLICK) UiOpenUrl(s_urlInfo[*hdr->param].urlId);
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
