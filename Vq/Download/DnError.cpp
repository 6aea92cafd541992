// DnError.cpp: the modal error dialog of the fatal start-up conditions, and the centring of a rectangle.
#include "Vq/Download/DnDialog.h"

#include "Vq/Download/DnArt.h"

#include "Base/Compress/Cmp.h"
#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Vq/Const/Const.h"

#include <algorithm>

namespace {

// Builds the modal error box and the archive repair window, along with the background and header
// that the downloader's other dialogs share. DnErrorShow keeps its dialog on the stack and loops
// until it is answered, while the repair window lives in a static pointer between progress reports
// and is updated by each of them.
constexpr uint32_t OK_ID = 1;
constexpr unsigned TEXT_ERROR_OK = 13;
constexpr unsigned LANGUAGE_TRADITIONAL_CHINESE = 6;

class ErrorDialog : public DnDialog {
public:
    ErrorDialog() : DnDialog(DN_TITLE, 512, 360, false) {}
    void OnCommand(uint32_t id) override { m_ok = m_ok || id == OK_ID; }
    bool m_ok = false;
};

} // namespace

// Moves first and clips second. In the area (28, 50, 488, 186) with limits 512 x 360, a width of
// 600 gives left 258 - 300 = -42, which is raised to 0, and the right edge is then cut from 600 to
// 512.
DnRect DnCentreRect(const DnRect& area, int width, int height, int limitWidth, int limitHeight) {
    int left = (area.left + area.right) / 2 - width / 2;
    int top = (area.top + area.bottom) / 2 - height / 2;
    left = std::max(0, std::min(left, limitWidth - width));
    top = std::max(0, std::min(top, limitHeight - height));
    return {left, top, std::min(left + width, limitWidth), std::min(top + height, limitHeight)};
}

void DnAddBackground(DnDialog* dialog, const DnRect& rect) {
    dialog->AddControls({new DnPattern(0, rect, {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D})});
}

// A failed decompression still yields a control, with no blocks in it, so callers need no null
// check. The blocks are copied into the vector before the allocated buffer is freed.
DnImage* DnImageFromRecord(uint32_t id, const DnRect& rect, const DnImageRecord& record) {
    std::vector<uint8_t> blocks;
    if (void* data =
            CmpDecompressAlloc(record.decompressedBytes, record.compressed, record.compressedBytes, 0, 0)) {
        blocks.assign((const uint8_t*)data, (const uint8_t*)data + record.decompressedBytes);
        MemFree(data);
    }
    return new DnImage(id, rect, record.width, record.height, std::move(blocks));
}

void DnAddHeader(DnDialog* dialog) {
    const DnImageRecord& art =
        OsGetUserLanguage() == LANGUAGE_TRADITIONAL_CHINESE ? DN_ART_HEADER_CHT : DN_ART_HEADER;
    const DnRect rect = DnCentreRect({28, 50, 488, 186}, (int)art.width, (int)art.height, 512, 360);
    dialog->AddControls({DnImageFromRecord(0, rect, art)});
}

void DnErrorBuild(DnDialog* dialog, const char* message) {
    char ok[32];
    StrToUtf8(ok, ConstTxtEmbGetText(TEXT_ERROR_OK), sizeof(ok));
    DnAddBackground(dialog, {0, 0, 512, 360});
    DnAddHeader(dialog);
    // The order matters: later controls are drawn over earlier ones and hit-tested before them, so
    // the button comes last. Id 0 marks controls that are not addressed afterwards.
    dialog->AddControls({new DnFill(0, {32, 158, 480, 294}, 0xF0804040),
                         new DnFrame(0, {32, 158, 480, 294}, 0xFF000000),
                         new DnText(0, {36, 162, 476, 290}, 0xFFFFFFFF, DN_TEXT_BOLD | DN_TEXT_WRAP, message),
                         new DnButton(OK_ID, {388, 258, 468, 282}, 0xFFD4D0C8, 0xFF000000, 0, ok)});
}

void DnErrorShow(const char* message) {
    ErrorDialog dialog;
    DnErrorBuild(&dialog, message);
    // Why: the pump answers false once the window is gone (closed, or never made without a display); a quit
    // request closes the box as its OK would.
    while (!dialog.m_ok && !EventQuitRequested() && OsWindowPump(false)) ExeSleep(10);
}

// ---- Archive repair progress ----

namespace {

constexpr unsigned TEXT_REPAIRING = 7;
constexpr uint32_t REPAIR_BAR_ID = 1;

// Null while no repair is shown; the first unfinished report creates the window and the finishing
// one deletes it.
DnDialog* s_repairWindow;

class RepairDialog : public DnDialog {
public:
    RepairDialog() : DnDialog(DN_TITLE, 512, 360, false) {}
};

// Needs the window and a nonzero total. 300 of 1200 gives 300 * 4096 / 1200 = 1024, a quarter of
// the bar.
void SendBar(uint64_t done, uint64_t total) {
    // Why: in 64 bits, as an archive's byte counts exceed what 4096 times them fits in 32.
    const uint32_t value = (uint32_t)(done * 4096 / total);
    s_repairWindow->SetControlData(REPAIR_BAR_ID, &value, sizeof(value));
    OsWindowRedraw(s_repairWindow);
    OsWindowPump(false);
}

} // namespace

// The caller has to finish with done equal to total, as that report is what removes the window. A
// repair whose first report is already complete shows nothing.
void DnArchiveRepairProgress(uint64_t done, uint64_t total) {
    if (!total) return;
    if (done != total) {
        if (!s_repairWindow) {
            s_repairWindow = new RepairDialog;
            char text[128];
            StrToUtf8(text, ConstTxtEmbGetText(TEXT_REPAIRING), sizeof(text));
            DnAddBackground(s_repairWindow, {0, 0, 512, 360});
            DnAddHeader(s_repairWindow);
            s_repairWindow->AddControls(
                {new DnBar(REPAIR_BAR_ID, {80, 330, 404, 334}, 0xFF464646),
                 new DnText(0, {80, 298, 404, 326}, 0xFF464646, DN_TEXT_SIZE2, text)});
        }
        SendBar(done, total);
        return;
    }
    if (!s_repairWindow) return;
    SendBar(done, total);
    delete s_repairWindow;
    s_repairWindow = nullptr;
}

// The window stays owned here: callers must not delete it or keep the pointer past the finishing
// report.
DnDialog* DnArchiveRepairWindow() {
    return s_repairWindow;
}
