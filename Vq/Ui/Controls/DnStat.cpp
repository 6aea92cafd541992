// DnStat.cpp: the download and connection status: the module's tracking state, the connection images, the
// download icon's time step and the tooltip.
#include "Vq/Ui/Controls/DnStatLocal.h"

#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Vq/Download/Download.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"

#include "Engine/Controls/CtlImg.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Win32/Exe/NetAddr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstring>
#include <limits>

namespace {

// Shows connection quality and download activity in one small frame. A timer polls the ping and
// rebuilds the tooltip, while each time step checks download progress, shows or hides the icon
// child and starts or ends the tracker. DnStatBuildTooltip yields both the text and the connection
// state, and a changed state redraws the image. Download, ping, address and frame-time queries go
// through a table of function pointers that tests can replace. The enabled and tracking flags and
// the image list belong to the module, so every frame of the class shares them.
constexpr uint32_t DN_STAT_ART_CONNECTION = 277147;
constexpr unsigned DN_STAT_ART_FORMAT = 17;
constexpr uint32_t DN_STAT_ART_OPERATION = 7;
constexpr unsigned DN_STAT_CONNECTION_IMAGES = 3;
constexpr uint32_t DN_STAT_ART_DOWNLOAD = 8976;
constexpr uint32_t DN_STAT_TEXTURE_FLAGS = 0x10;
constexpr uint32_t DN_STAT_MATERIAL_OPERATION = 7;
constexpr uint32_t DN_STAT_MATERIAL_OPTIONS = 0x180;
constexpr uint32_t DN_STAT_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t DN_STAT_STYLE_ICON = 0x100;
constexpr uint32_t DN_STAT_CHILD_ICON = 0;
constexpr float DN_STAT_SIZE = 16.0f;
constexpr uint32_t DN_STAT_MOUSE_SET = 0x10, DN_STAT_MOUSE_CLEAR = 0x28;
constexpr uint32_t DN_STAT_TIMER = 0;
constexpr float DN_STAT_TIMER_SECONDS = 1.0f;
constexpr float DN_STAT_HOLD_SECONDS = 3.0f;
// Lower bounds of the classes: 249 ms is good, 250 is fair, 749 is still fair and 750 is poor.
constexpr uint32_t DN_STAT_LATENCY_FAIR = 250, DN_STAT_LATENCY_POOR = 750; // ms
constexpr unsigned DN_STAT_TEXT_SEPARATOR = 2;
constexpr unsigned DN_STAT_TEXT_DOWNLOADED = 8;
constexpr unsigned DN_STAT_TEXT_KILOBYTES = 47336;
constexpr unsigned DN_STAT_TEXT_MEGABYTES = 47337;
constexpr unsigned DN_STAT_TEXT_SERVER = 47338;
constexpr unsigned DN_STAT_TEXT_LATENCY = 47339;
constexpr unsigned DN_STAT_TEXT_FRAME_TIME = 47357;
constexpr unsigned DN_STAT_ADDRESS_CHARS = 32;
constexpr uint32_t DN_STAT_TIP_ANCHOR = 3, DN_STAT_TIP_ALIGN = 12;
// The class message a test asks the state with; result: DnStatTestState*.
constexpr unsigned DN_STAT_MSG_TEST_STATE = FRAME_MSG_EX;
constexpr unsigned DN_STAT_MSG_TEST_TOOLTIP = FRAME_MSG_EX + 1; // msg: TArray<wchar>*

uint32_t s_dnStatEnabled = 1;
// Nonzero between trackBegin and trackEnd. Whoever calls one of them must change this flag too, or
// the calls no longer pair up.
uint32_t s_dnStatTracking;
HFrameImageList s_dnStatImageList;

void DnStatRealServerAddress(uint8_t address[24]) {
    MissionCliGetServerAddress(address);
}

uint32_t DnStatRealFrameTime() {
    return GrPerfGetCounter(GR_COUNTER_FRAMES, 3);
}

// Filled by position, so the order must follow the members of DnStatCalls.
const DnStatCalls s_dnStatRealCalls = {
    DownloadIsBusy, DownloadGetProgress,     DownloadTrackBegin,  DownloadTrackEnd,
    GcGetPing,      DnStatRealServerAddress, DnStatRealFrameTime,
};
// Never null: DnStatTestSetCalls puts the real table back when given null, so callers need no
// check.
const DnStatCalls* s_dnStatCalls = &s_dnStatRealCalls;

const DnStatCalls& DnStatCallsGet() {
    return *s_dnStatCalls;
}

// Each piece after the first follows a separator.
const wchar* DnStatAppend(const wchar* text, unsigned textId, const TextArg* args) {
    // A null text means no piece has been written yet, so the first piece gets no separator.
    if (!text) return TextFormatList(textId, args);
    return TextConcatFormatList(TextConcatId(text, DN_STAT_TEXT_SEPARATOR), textId, args);
}

class DnStat : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnContent(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    void OnTimer(uintptr_t record) override;
    void OnTimeStep(uintptr_t record) override;

    // Answers the two test messages; for anything else it returns false and leaves answer
    // untouched.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId == DN_STAT_MSG_TEST_STATE) {
            *(DnStatTestState*)result = {m_connection, m_shown, s_dnStatTracking, s_dnStatEnabled};
        } else if (hdr->msgId == DN_STAT_MSG_TEST_TOOLTIP) {
            TArray<wchar>* coded = (TArray<wchar>*)msg;
            if (m_tooltip.Count()) coded->Add(m_tooltip.Ptr(), m_tooltip.Count());
        } else {
            return false;
        }
        *answer = 1;
        return true;
    }

private:
    void BuildTooltip();
    void CreateIcon();

    uint32_t m_averageLatency = 0;
    // The progress last seen. OnTimeStep compares against it to detect a change, and the tooltip
    // shows it.
    uint32_t m_bytes = 0;
    uint32_t m_lastLatency = 0;
    // Mirrors the icon's visibility, so FrameShow is called only when it changes.
    uint32_t m_shown = 0;
    // Also the index of the image to draw; DN_STAT_NONE draws none.
    uint32_t m_connection = DN_STAT_NONE;
    // Seconds since tracking began or progress last changed. It starts at infinity, which stays
    // infinite when time is added, so a new frame does not begin inside the hold period.
    float m_sinceChange = std::numeric_limits<float>::infinity();
    TArray<wchar> m_tooltip; // the copy the tooltip was last set from
};

void DnStat::OnCreate(uintptr_t) {
    FrameSetMouseMask(frameId, DN_STAT_MOUSE_SET, DN_STAT_MOUSE_CLEAR);
    m_sinceChange = std::numeric_limits<float>::infinity();
    m_shown = 0;
    // Takes the current progress as the baseline, so bytes that arrived before this frame existed
    // do not count as a change.
    DnStatCallsGet().getProgress(&m_bytes);
    FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    CreateIcon();
    FrameSetTimer(frameId, DN_STAT_TIMER, DN_STAT_TIMER_SECONDS);
    // The ping is first asked for in OnTimer, so this first tooltip has no latency piece and the
    // connection state stays DN_STAT_NONE.
    BuildTooltip();
}

void DnStat::CreateIcon() {
    const uint32_t icon = FrameCreate(frameId, DN_STAT_STYLE_ICON | FRAME_STYLE_HIDDEN, DN_STAT_CHILD_ICON,
                                      CtlImgProc, 0, nullptr);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(DN_STAT_ART_DOWNLOAD, path);
    HGrTexture texture = GrTextureCreateFromFile(path, DN_STAT_TEXTURE_FLAGS);
    CtlImgDesc desc = {};
    desc.material = GrMaterialCreate(1, &texture, &DN_STAT_MATERIAL_OPERATION, &DN_STAT_MATERIAL_OPTIONS,
                                     nullptr, nullptr, DN_STAT_MATERIAL_FLAGS, 0);
    desc.extent = {1, 1};
    desc.origin = {0, 0};
    desc.dims = {DN_STAT_SIZE, DN_STAT_SIZE};
    FrameSendMsg(icon, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
    // Both handles stay open until the icon has received the description, since the material is
    // built from the texture and desc carries the material.
    HandleCloseIfValid(desc.material);
    HandleCloseIfValid(texture);
    FrameShow(icon, 0);
}

void DnStat::OnContent(uintptr_t record) {
    const FrameMsgContent* content = (const FrameMsgContent*)record;
    // The state is used directly as the image index, so the order of the connection states must
    // match the order of the images in the texture.
    if (m_connection < DN_STAT_NONE && s_dnStatImageList)
        FrameContentAddImage(frameId, content->client, s_dnStatImageList, m_connection, 0, nullptr);
}

void DnStat::OnLayout(uintptr_t record) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
    if (const uint32_t icon = FrameGetChild(frameId, DN_STAT_CHILD_ICON)) {
        MathRect margins = {0, 0, layout->width, layout->height};
        FrameMarginsPlace(icon, FRAME_MARGINS_CENTER, &margins, nullptr);
    }
}

void DnStat::OnMeasure(uintptr_t record) {
    *((const FrameMsgMeasure*)record)->result = {DN_STAT_SIZE, DN_STAT_SIZE};
}

void DnStat::OnTimer(uintptr_t) {
    FrameSetTimer(frameId, DN_STAT_TIMER, DN_STAT_TIMER_SECONDS);
    // Read before the tooltip is built, so text and image both use this tick's latency.
    DnStatCallsGet().getPing(&m_lastLatency, &m_averageLatency);
    BuildTooltip();
}

void DnStat::OnTimeStep(uintptr_t record) {
    const float dt = ((const FrameMsgTimeStep*)record)->smoothed;
    m_sinceChange += dt;
    uint32_t show = 0, bytes = 0;
    bool changed = false;
    if (s_dnStatEnabled) {
        // Asked once per step, so starting the tracker and keeping the icon up rest on the same
        // answer.
        const uint32_t busy = DnStatCallsGet().isBusy();
        // The tracking flag is shared, so a second frame does not begin another tracker. Resetting
        // m_sinceChange starts the hold period, which shows the icon before any bytes have
        // arrived.
        if (!s_dnStatTracking && busy) {
            m_sinceChange = 0;
            s_dnStatTracking = 1;
            DnStatCallsGet().trackBegin(0, 0);
        }
        if (s_dnStatTracking) {
            // Read only while tracking. Otherwise changed stays false, and the local bytes value
            // of 0 does not overwrite m_bytes below.
            DnStatCallsGet().getProgress(&bytes);
            changed = bytes != m_bytes;
            // The icon stays while a download is busy and for 3 seconds after the last change: at
            // 2.9 s it still shows, at 3.1 s it goes. changed is tested as well because
            // m_sinceChange is not reset until the end of the step.
            show = changed || m_sinceChange <= DN_STAT_HOLD_SECONDS || busy ? 1 : 0;
        }
    }
    if (show != m_shown) {
        m_shown = show;
        FrameShow(FrameGetChild(frameId, DN_STAT_CHILD_ICON), show);
    }
    // Why not only when the icon goes: a frame made while an earlier one's tracker still runs starts with
    // its icon hidden, and that tracker would otherwise run on with no icon up.
    if (!show && s_dnStatTracking) {
        s_dnStatTracking = 0;
        DnStatCallsGet().trackEnd();
    }
    // m_bytes must be stored before BuildTooltip, which reads the amount from it.
    if (changed) {
        m_sinceChange = 0;
        m_bytes = bytes;
        BuildTooltip();
    }
}

void DnStat::BuildTooltip() {
    // Zeroed so that a call that fills nothing in leaves the first byte 0, which drops the server
    // piece.
    uint8_t address[24] = {};
    DnStatCallsGet().getServerAddress(address);
    uint32_t state = DN_STAT_NONE;
    const wchar* text = DnStatBuildTooltip(DnStatCallsGet().frameTimeMs(), m_lastLatency, m_averageLatency,
                                           address, m_bytes, &state);
    // The image depends only on the state, so new latency figures within the same class do not
    // cause a redraw.
    if (state != m_connection) {
        m_connection = state;
        FrameContentInvalidate(frameId);
    }
    // Cleared before the empty-text exit, so the copy is also empty when the frame has no tooltip.
    m_tooltip.Clear();
    if (!text || !text[0]) {
        FrameClearTooltip(frameId);
        return;
    }
    // Counts the terminator: a text of 10 characters gives 11 elements. The size handed to
    // FrameSetTooltip is in bytes, hence the multiplication there.
    const unsigned chars = StrLen(text) + 1;
    m_tooltip.Add(text, chars);
    FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)m_tooltip.Ptr(), chars * sizeof(wchar));
    FrameSetTooltipPlacement(frameId, DN_STAT_TIP_ANCHOR, DN_STAT_TIP_ALIGN, {0, 0});
}

int32_t DnStatClassProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(DN_STAT_ART_CONNECTION, path);
        // A repeated registration keeps the existing list instead of overwriting its handle.
        if (!s_dnStatImageList)
            s_dnStatImageList = FrameImageListCreate(DN_STAT_ART_FORMAT, DN_STAT_ART_OPERATION, 0, {16, 16},
                                                     {64, 16}, path, DN_STAT_CONNECTION_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_dnStatImageList);
        // Set to null so that OnContent draws nothing and a later registration creates the list
        // again.
        s_dnStatImageList = nullptr;
        return 0;
    default:
        return UiCtlInstance<DnStat>::Proc(hdr, msg, result);
    }
}

} // namespace

const wchar* DnStatBuildTooltip(uint32_t frameTimeMs, uint32_t lastMs, uint32_t averageMs,
                                const uint8_t address[24], uint32_t bytes, uint32_t* state) {
    // The pieces are added in a fixed order: frame time in every case, then latency, server and
    // downloaded amount where known.
    const wchar* text = nullptr;
    {
        // An argument list is pairs of parameter id and value, ended by 0.
        const TextArg args[] = {TEXT_PARAM_NUM1, frameTimeMs, 0u};
        text = DnStatAppend(text, DN_STAT_TEXT_FRAME_TIME, args);
    }
    *state = DN_STAT_NONE;
    // Both values at 0 mean no ping is known, so the state stays DN_STAT_NONE. Otherwise the last
    // latency alone decides: last 300 with average 100 is fair, although the text shows both.
    if (lastMs || averageMs) {
        const TextArg args[] = {TEXT_PARAM_NUM1, lastMs, TEXT_PARAM_NUM1 + 1, averageMs, 0u};
        text = DnStatAppend(text, DN_STAT_TEXT_LATENCY, args);
        *state = lastMs < DN_STAT_LATENCY_FAIR   ? DN_STAT_GOOD
                 : lastMs < DN_STAT_LATENCY_POOR ? DN_STAT_FAIR
                                                 : DN_STAT_POOR;
    }
    // A null address or one whose first byte is 0 counts as no server.
    if (address && address[0]) {
        // Why: copied into its typed form (whose layout NetAddr.h pins), never cast in place.
        NetAddr addr = {};
        static_assert(sizeof(NetAddr) == 24, "the 24-byte server address record");
        memcpy(&addr, address, sizeof(addr));
        wchar literal[DN_STAT_ADDRESS_CHARS];
        AddrToString(&addr, literal, DN_STAT_ADDRESS_CHARS, NET_ADDR_FORMAT_ADDR);
        const TextArg args[] = {TEXT_PARAM_STR1, literal, 0u};
        text = DnStatAppend(text, DN_STAT_TEXT_SERVER, args);
    }
    if (bytes) {
        // Kilobytes are 1024 bytes, but a megabyte here is 1000 of those. 1,550,000 bytes give k =
        // 1513, shown as 1 and (1513 / 100) % 10 = 5, that is 1.5; fewer than 1024 bytes show as 0
        // kilobytes.
        const uint32_t k = bytes / 1024;
        const wchar* amount = k < 1000 ? TextFormat(DN_STAT_TEXT_KILOBYTES, TEXT_PARAM_NUM1, k)
                                       : TextFormat(DN_STAT_TEXT_MEGABYTES, TEXT_PARAM_NUM1, k / 1000,
                                                    TEXT_PARAM_NUM1 + 1, (k / 100) % 10);
        // The formatted amount is passed as a segment, nested inside the downloaded text.
        const TextArg args[] = {TEXT_PARAM_SEGMENT1, amount, 0u};
        text = DnStatAppend(text, DN_STAT_TEXT_DOWNLOADED, args);
    }
    return text;
}

int32_t DnStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return DnStatClassProc(hdr, msg, result);
}

void DnStatSetEnabled(uint32_t enabled) {
    s_dnStatEnabled = enabled ? 1 : 0;
    // Ends the tracker at once instead of waiting for a time step. With the flag cleared,
    // OnTimeStep does not end it a second time; it hides the icon on its next step.
    if (!s_dnStatEnabled && s_dnStatTracking) {
        s_dnStatTracking = 0;
        DnStatCallsGet().trackEnd();
    }
}

void DnStatTestSetCalls(const DnStatCalls* calls) {
    // Keeps only the pointer, so a test's table must live until the real one is put back.
    s_dnStatCalls = calls ? calls : &s_dnStatRealCalls;
}

DnStatTestState DnStatTestGetState(uint32_t frameId) {
    // Starts zeroed, so a frame that does not answer yields zeros.
    DnStatTestState state = {};
    FrameSendMsg(frameId, DN_STAT_MSG_TEST_STATE, 0, &state);
    return state;
}

void DnStatTestGetTooltip(uint32_t frameId, TArray<wchar>* coded) {
    // The answering frame appends to the array, so old content has to go first.
    coded->Clear();
    FrameSendMsg(frameId, DN_STAT_MSG_TEST_TOOLTIP, (uintptr_t)coded, nullptr);
}

// Resets the two flags only: trackEnd is not called, and a call table set by a test stays in
// place.
void DnStatTestReset() {
    s_dnStatEnabled = 1;
    s_dnStatTracking = 0;
}
