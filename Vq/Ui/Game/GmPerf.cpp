// GmPerf.cpp: the performance display, its shared refresh timer and its sound-statistics graph.
#include "Vq/Ui/Game/GmPerf.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Event/Event.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Msg.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

// Shows a line of performance figures in each display frame and feeds sound statistics to one
// shared graph. A timer function composes the line once and hands it to every display as coded
// text; the decoded text comes back as a message, is stored and is drawn on the next content
// message. The first display creates the graph and starts the timer, the last one to go ends both.
// Outside modules are reached through a replaceable call table.
constexpr unsigned GM_PERF_COUNTER_A = 12, GM_PERF_PERIOD_A = 2;
constexpr unsigned GM_PERF_COUNTER_B = 4, GM_PERF_PERIOD_B = 3;
constexpr uint32_t GM_PERF_TEXT_COLOUR = 0xFFFFFFFF, GM_PERF_TEXT_FLAGS = 16;
constexpr uint32_t GM_PERF_LAYER_MASK = 1u << GM_PERF_TEXT_LAYER;
constexpr float GM_PERF_MEBIBYTE = 1.0f / (1024.0f * 1024.0f);

// One per frame, owned through the frame's param word. The coded text is kept so that it can be
// decoded again after a language change; the two flags tell whether the first refresh and the
// first decoded text have arrived.
struct GmPerfDisplay {
    std::u16string codedText, decodedText;
    bool coded = false, decoded = false;
    uint32_t frameId = 0;
};

// s_perfFrames: every display, in creation order; the graph and the timer exist exactly while it is not empty.
std::vector<GmPerfDisplay*> s_perfFrames;
HGrPerfGraph s_perfGraph;
// Borrowed, not owned: a table set here must stay valid until it is replaced or reset to null.
const GmPerfCalls* s_perfCalls;

// The override is looked at on every call, so a replaced table takes effect at once; the real
// table is built once, on the first call.
const GmPerfCalls& GmPerfCallsGet() {
    static const GmPerfCalls s_real = GmPerfDefaultCalls();
    return s_perfCalls ? *s_perfCalls : s_real;
}

void GmPerfRefresh(const EventHdr*, const void*) {
    const GmPerfCalls& calls = GmPerfCallsGet();
    // One figure stands for both directions, the larger: 1200 received and 300 sent show as 1200.
    const uint32_t rate = std::max(calls.netRate(0), calls.netRate(1));
    const std::u16string coded =
        TextFormat(GM_PERF_TEXT, TEXT_PARAM_NUM1, calls.grCounter(GM_PERF_COUNTER_A, GM_PERF_PERIOD_A),
                   TEXT_PARAM_NUM1 + 1, calls.grCounter(GM_PERF_COUNTER_B, GM_PERF_PERIOD_B), TEXT_PARAM_NUM1 + 2,
                   rate);
    for (GmPerfDisplay* display : std::vector<GmPerfDisplay*>(s_perfFrames)) {
        display->codedText = coded;
        display->coded = true;
        FrameDecodeText(display->frameId, 0, display->codedText.c_str());
    }
    // The timer is armed again at the end of each run; without this line the text would be
    // refreshed only once.
    EventSetTimer(GM_PERF_REFRESH_SECONDS, GmPerfRefresh, 0);
}

// Gives null both for a frame without a display and for a display whose stored frame id differs
// from the message's, so the caller handles just one case.
GmPerfDisplay* GmPerfGet(const FrameMsgHdr* hdr) {
    GmPerfDisplay* display = hdr->param ? (GmPerfDisplay*)*hdr->param : nullptr;
    if (display && display->frameId != hdr->frameId) {
        LogMsg(LOG_ERROR, "GmPerfProc: frame %u's message reached display %u; ignored", hdr->frameId,
               display->frameId);
        return nullptr;
    }
    return display;
}

void GmPerfCreate(const FrameMsgHdr* hdr) {
    FrameSetMouseMask(hdr->frameId, 0, ~0u);
    FrameSubscribeMsg(hdr->frameId, FRAME_MSG_PREPARE);
    FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
    if (!hdr->param) return;
    GmPerfDisplay* display = new (MEM_ALLOC(sizeof(GmPerfDisplay))) GmPerfDisplay;
    display->frameId = hdr->frameId;
    *hdr->param = (uintptr_t)display;
    s_perfFrames.push_back(display);
    // Tested after the insertion, so a size of 1 means this is the first display. The zero delay
    // brings the first text without waiting a full refresh period.
    if (s_perfFrames.size() == 1) {
        s_perfGraph = GmPerfCallsGet().graphCreate();
        EventSetTimer(0.0f, GmPerfRefresh, 0);
    }
}

void GmPerfDestroy(const FrameMsgHdr* hdr) {
    GmPerfDisplay* display = hdr->param ? (GmPerfDisplay*)*hdr->param : nullptr;
    if (!display) return;
    *hdr->param = 0;
    s_perfFrames.erase(std::remove(s_perfFrames.begin(), s_perfFrames.end(), display), s_perfFrames.end());
    // The object was placed into memory from MEM_ALLOC, so it is destroyed by hand and given back
    // with MemFree; a plain delete would not match.
    display->~GmPerfDisplay();
    MemFree(display);
    // While another display remains, the graph and timer must go on. After the last one the timer
    // is killed, and the graph handle is nulled so that the next first display starts afresh.
    if (!s_perfFrames.empty()) return;
    EventKillTimer(GmPerfRefresh, 0);
    if (s_perfGraph) GmPerfCallsGet().graphClose(s_perfGraph);
    s_perfGraph = nullptr;
}

void GmPerfDecoded(GmPerfDisplay* display, const FrameMsgTextDecoded* decoded) {
    // A message without text leaves the previous line on screen.
    if (!decoded || !decoded->text) return;
    display->decodedText = decoded->text;
    display->decoded = true;
    FrameContentInvalidateLayers(display->frameId, GM_PERF_LAYER_MASK);
    // The new line may be wider or narrower than the old one, so the frame's size is invalidated
    // along with the text layer.
    FrameInvalidateSize(display->frameId);
}

void GmPerfContent(const GmPerfDisplay* display, const FrameMsgContent& content) {
    if (!display->decoded) return;
    FrameContentAddText(display->frameId, display->decodedText.c_str(), (unsigned)display->decodedText.size(),
                        {0, 0, content.width, content.height}, 0, FRAME_TEXT_STYLE_DEFAULT, GM_PERF_TEXT_FLAGS,
                        GM_PERF_TEXT_COLOUR, nullptr, nullptr, GM_PERF_TEXT_LAYER);
}

} // namespace

void GmPerfSample(float values[GM_PERF_SERIES]) {
    const GmPerfCalls& calls = GmPerfCallsGet();
    for (unsigned i = 0; i < GM_PERF_SERIES; ++i) values[i] = (float)(uint32_t)calls.soundStat(i);
    // Series 3 alone is scaled, from bytes to mebibytes: 8388608 becomes 8.0.
    values[3] *= GM_PERF_MEBIBYTE;
}

const wchar* GmPerfGetShownText(uint32_t frame) {
    for (const GmPerfDisplay* display : s_perfFrames)
        if (display->frameId == frame) return display->decoded ? display->decodedText.c_str() : nullptr;
    return nullptr;
}

HGrPerfGraph GmPerfGetGraph() {
    return s_perfGraph;
}

int32_t GmPerfProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    // Creation and destruction are handled before the lookup below, because a display does not
    // exist yet in the one case and must be freed in the other.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        GmPerfCreate(hdr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        GmPerfDestroy(hdr);
        return 0;
    }
    GmPerfDisplay* display = GmPerfGet(hdr);
    if (!display) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_TEXT_DECODED:
        GmPerfDecoded(display, (const FrameMsgTextDecoded*)msg);
        break;
    case FRAME_MSG_CONTENT:
        GmPerfContent(display, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_LANGUAGE:
        // Decodes the kept text again in the new language. Before the first refresh there is none,
        // and that refresh will do the decoding.
        if (display->coded) FrameDecodeText(hdr->frameId, 0, display->codedText.c_str());
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateSize(hdr->frameId);
        FrameContentInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_PREPARE:
        if (s_perfGraph) {
            float values[GM_PERF_SERIES];
            GmPerfSample(values);
            GmPerfCallsGet().graphAddSample(s_perfGraph, values);
        }
        break;
    default:
        break;
    }
    return 0;
}

namespace {

// Position i in the three tables belongs to value i of GmPerfSample, so the series have to be
// reordered in all of these places together.
HGrPerfGraph GmPerfCallGraphCreate() {
    static const wchar* const s_names[GM_PERF_SERIES] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                                        u"Cache Misses"};
    static const uint32_t s_colours[GM_PERF_SERIES] = {0xFF00FF00, 0xFFFFFF40, 0xFF8080FF, 0xFFFF0000, 0xFFFF00FF};
    static const GrPerfRange s_ranges[GM_PERF_SERIES] = {{0, 100}, {0, 100}, {0, 100}, {0, 100}, {0, 100}};
    return GrPerfGraphCreate(u"Sounds", GM_PERF_SERIES, s_names, s_colours, s_ranges, 0, nullptr);
}

void GmPerfCallGraphClose(HGrPerfGraph graph) {
    HandleCloseIfValid(graph);
}

} // namespace

GmPerfCalls GmPerfDefaultCalls() {
    // The values are matched to the fields of GmPerfCalls by position; keep both in the same
    // order.
    return {GmPerfCallGraphCreate, GmPerfCallGraphClose, GrPerfGraphAddSample, GrPerfGetCounter, SndGetStat,
            MsgPerfGetRate};
}

void GmPerfSetCallsForTest(const GmPerfCalls* calls) {
    s_perfCalls = calls;
}
