// UiCtlMsgBox.cpp: the game's message box: the engine's message box wearing the game button and the game
// view skin.
#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Engine/Controls/DlgMsg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

int32_t UiCtlMsgBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = DlgMsgProc;
        // Why: the engine's box takes a record; the coded text is handed to it once both classes exist.
        create->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE:
        if (const wchar* codedText = (const wchar*)*(const uintptr_t*)msg)
            DlgMsgSetText(hdr->frameId, codedText);
        return 0;
    case DLG_MSG_MSG_GET_SKIN:
        *(DlgMsgSkin*)result = {UiCtlBtnProc, UiCtlViewSkinProc};
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}
