// UiCtlBench.cpp: the game windows' handler objects: a UI message broadcast to 1,000 subscribed handler
// frames beside GLib's g_signal_emit to 1,000 connected handlers doing the same work (target at most 1.0x);
// UiCtlHandler::Dispatch beside a bare switch plus one virtual call (target at most 1.3x); and a dialog with
// 20 skinned controls rebuilding its content on the recording back end (no peer: no standard component
// builds the toolkit's content layers; target 100 us).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <benchmark/benchmark.h>
#include <glib-object.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned UI_BENCH_SUBSCRIBERS = 1000;

// The record both sides hand to every receiver; each receiver adds its id to one sum.
struct UiBenchRecord {
    uint32_t templateId;
};
uint64_t s_uiBenchSum = 0;

// ---- A broadcast to 1,000 handler frames beside g_signal_emit to 1,000 handlers ----

class CUiBenchSubscriber : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { FrameSubscribeMsg(frameId, UI_MSG_TEMPLATE_ADDED); }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != UI_MSG_TEMPLATE_ADDED) return false;
        s_uiBenchSum += ((const UiBenchRecord*)msg)->templateId;
        *answer = 0;
        return true;
    }
};

// Runs one delivery, then checks that every receiver added the record once.
template <class Deliver> bool UiBenchDeliversToAll(const UiBenchRecord& record, Deliver deliver) {
    s_uiBenchSum = 0;
    deliver();
    return s_uiBenchSum == (uint64_t)record.templateId * UI_BENCH_SUBSCRIBERS;
}

void BM_UiMsgBroadcast(benchmark::State& state) {
    CBenchFrameSystem system;
    for (unsigned i = 0; i < UI_BENCH_SUBSCRIBERS; ++i)
        FrameCreate(0, 0, i + 1, UiCtlInstance<CUiBenchSubscriber>::Proc, 0, nullptr);
    const UiBenchRecord record = {7};
    auto deliver = [&] { FrameBroadcastMsg(UI_MSG_TEMPLATE_ADDED, (uintptr_t)&record, nullptr); };
    if (!UiBenchDeliversToAll(record, deliver))
        state.SkipWithError("a handler frame missed the broadcast");
    else
        for (auto _ : state) deliver();
    benchmark::DoNotOptimize(s_uiBenchSum);
}
BENCHMARK(BM_UiMsgBroadcast)->Unit(benchmark::kMicrosecond);

void UiBenchSignalHandler(gpointer, gpointer record, gpointer) {
    s_uiBenchSum += ((const UiBenchRecord*)record)->templateId;
}

// The emitter's type and its signal, registered once per process (GLib refuses a second registration).
struct UiBenchSignal {
    GType type;
    guint id;
};
const UiBenchSignal& UiBenchSignalType() {
    static const UiBenchSignal made = [] {
        UiBenchSignal signal;
        signal.type = g_type_register_static_simple(G_TYPE_OBJECT, g_intern_static_string("UiBenchEmitter"),
                                                    sizeof(GObjectClass), nullptr, sizeof(GObject), nullptr,
                                                    (GTypeFlags)0);
        signal.id = g_signal_new("template-added", signal.type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                 g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
        return signal;
    }();
    return made;
}

void BM_GSignalEmit(benchmark::State& state) {
    const UiBenchSignal& signal = UiBenchSignalType();
    GObject* emitter = (GObject*)g_object_new(signal.type, nullptr);
    for (unsigned i = 0; i < UI_BENCH_SUBSCRIBERS; ++i)
        g_signal_connect(emitter, "template-added", G_CALLBACK(UiBenchSignalHandler), nullptr);
    const UiBenchRecord record = {7};
    auto deliver = [&] { g_signal_emit(emitter, signal.id, 0, &record); };
    if (!UiBenchDeliversToAll(record, deliver))
        state.SkipWithError("a signal handler missed the emission");
    else
        for (auto _ : state) deliver();
    benchmark::DoNotOptimize(s_uiBenchSum);
    g_object_unref(emitter);
}
BENCHMARK(BM_GSignalEmit)->Unit(benchmark::kMicrosecond);

// ---- UiCtlHandler::Dispatch beside a bare switch plus one virtual call ----

// The messages both sides take in turn, each mapped to an operation that adds its record to the sum.
const uint32_t UI_BENCH_DISPATCHED[] = {FRAME_MSG_NOTIFY,    FRAME_MSG_MOUSE_MOVE,  FRAME_MSG_KEY_DOWN,
                                        FRAME_MSG_TIMER,     FRAME_MSG_CHAR,        FRAME_MSG_UPDATE,
                                        FRAME_MSG_TIME_STEP, FRAME_MSG_RECT_CHANGED};
constexpr unsigned UI_BENCH_DISPATCH_ROUNDS = 1000;

class CUiBenchOps : public UiCtlHandler {
public:
    void OnNotify(uintptr_t r) override { s_uiBenchSum += r; }
    void OnMouseMove(uintptr_t r) override { s_uiBenchSum += r; }
    void OnKeyDown(uintptr_t r) override { s_uiBenchSum += r; }
    void OnTimer(uintptr_t r) override { s_uiBenchSum += r; }
    void OnChar(uintptr_t r) override { s_uiBenchSum += r; }
    void OnUpdate(uintptr_t r) override { s_uiBenchSum += r; }
    void OnTimeStep(uintptr_t r) override { s_uiBenchSum += r; }
    void OnRectChanged(uintptr_t r) override { s_uiBenchSum += r; }
};

} // namespace

// The peer: the same operations behind one hand-written switch, then the same base call.
// Why outside the anonymous namespace: there the optimiser knows the class has no other overrides and turns
// the virtual calls into direct ones, so the peer would skip the very call it stands for.
class CUiBenchPlainOps {
public:
    virtual ~CUiBenchPlainOps() = default;
    virtual void OnNotify(uintptr_t r) { s_uiBenchSum += r; }
    virtual void OnMouseMove(uintptr_t r) { s_uiBenchSum += r; }
    virtual void OnKeyDown(uintptr_t r) { s_uiBenchSum += r; }
    virtual void OnTimer(uintptr_t r) { s_uiBenchSum += r; }
    virtual void OnChar(uintptr_t r) { s_uiBenchSum += r; }
    virtual void OnUpdate(uintptr_t r) { s_uiBenchSum += r; }
    virtual void OnTimeStep(uintptr_t r) { s_uiBenchSum += r; }
    virtual void OnRectChanged(uintptr_t r) { s_uiBenchSum += r; }

    // Why out of line: the binding calls Dispatch, which lives in its own file, through one call as well.
    __attribute__((noinline)) int32_t Dispatch(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            OnNotify(msg);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(msg);
            break;
        case FRAME_MSG_KEY_DOWN:
            OnKeyDown(msg);
            break;
        case FRAME_MSG_TIMER:
            OnTimer(msg);
            break;
        case FRAME_MSG_CHAR:
            OnChar(msg);
            break;
        case FRAME_MSG_UPDATE:
            OnUpdate(msg);
            break;
        case FRAME_MSG_TIME_STEP:
            OnTimeStep(msg);
            break;
        case FRAME_MSG_RECT_CHANGED:
            OnRectChanged(msg);
            break;
        default:
            break;
        }
        return FrameCallBaseProc(hdr, msg, result);
    }
};

namespace {

// Headers of a real frame whose only class is the one dispatching: the base call finds no lower class.
std::vector<FrameMsgHdr> UiBenchHeaders(uint32_t frameId) {
    std::vector<FrameMsgHdr> headers;
    for (uint32_t msgId : UI_BENCH_DISPATCHED) headers.push_back({frameId, msgId, nullptr, 0, 0, 0});
    return headers;
}

// Every header UI_BENCH_DISPATCH_ROUNDS times with its round as the record; checked once for the sum.
template <class Ops> void UiBenchDispatch(benchmark::State& state, Ops* ops) {
    // Why: the pointer passes through the optimiser's blind spot, so neither side's object type is known
    // here.
    benchmark::DoNotOptimize(ops);
    CBenchFrameSystem system;
    const std::vector<FrameMsgHdr> headers = UiBenchHeaders(FrameCreate(0, 0, 1, CtlDefProc, 0, nullptr));
    auto run = [&] {
        for (uintptr_t round = 0; round < UI_BENCH_DISPATCH_ROUNDS; ++round)
            for (const FrameMsgHdr& hdr : headers) ops->Dispatch(&hdr, round, nullptr);
    };
    s_uiBenchSum = 0;
    run();
    const uint64_t expected =
        (uint64_t)headers.size() * UI_BENCH_DISPATCH_ROUNDS * (UI_BENCH_DISPATCH_ROUNDS - 1) / 2;
    if (s_uiBenchSum != expected) return state.SkipWithError("an operation was missed");
    for (auto _ : state) run();
    benchmark::DoNotOptimize(s_uiBenchSum);
    state.SetItemsProcessed(state.iterations() * headers.size() * UI_BENCH_DISPATCH_ROUNDS);
}

void BM_UiCtlHandlerDispatch(benchmark::State& state) {
    CUiBenchOps ops;
    UiBenchDispatch(state, &ops);
}
BENCHMARK(BM_UiCtlHandlerDispatch)->Unit(benchmark::kMicrosecond);

void BM_SwitchVirtualCall(benchmark::State& state) {
    CUiBenchPlainOps ops;
    UiBenchDispatch(state, &ops);
}
BENCHMARK(BM_SwitchVirtualCall)->Unit(benchmark::kMicrosecond);

// ---- A dialog of 20 skinned controls rebuilding its content ----

struct UiBenchControl {
    FrameProc proc;
    uint32_t style;
    unsigned count;
};
constexpr uint32_t UI_BENCH_GAME_BUTTON = 0x40000; // the game button's body style
const UiBenchControl UI_BENCH_CONTROLS[] = {
    {UiCtlBtnProc, UI_BENCH_GAME_BUTTON, 6},
    {UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX, 5},
    {UiCtlDropListSkinProc, 0, 3},
    {UiCtlTextSkinProc, 0, 6},
};

// A resizable dialog with a title and a close box, its controls in two columns of ten rows.
std::vector<uint32_t> UiBenchDialog() {
    const uint32_t dialog = FrameCreate(0, 0, 1, CtlDefProc, 0, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc,
                  UI_CTL_DLG_TITLE | UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT);
    FrameSetRect(dialog, {100, 100}, {440, 400});
    std::vector<uint32_t> frames = {dialog};
    for (const UiBenchControl& kind : UI_BENCH_CONTROLS)
        for (unsigned i = 0; i < kind.count; ++i) {
            const unsigned n = (unsigned)frames.size() - 1;
            const uint32_t control = FrameCreate(dialog, kind.style, n + 2, kind.proc, 0, nullptr);
            FrameSetRect(control, {20.0f + (float)(n / 10) * 200, 40.0f + (float)(n % 10) * 34}, {180, 28});
            if (kind.proc == UiCtlBtnProc) CtlBtnSetLiteral(control, u"Accept");
            if (kind.proc == UiCtlTextSkinProc) CtlTextSetLiteral(control, u"Field name");
            frames.push_back(control);
        }
    FrameRectLayoutPass();
    FrameContentUpdate(0);
    return frames;
}

void BM_UiDialogContentRebuild(benchmark::State& state) {
    CBenchArtArchive art("UiCtlBench", UI_CTL_CAPTURE_ART);
    if (!art.Error().empty()) return state.SkipWithError(art.Error().c_str());
    CBenchFrameSystem system;
    // The chrome's close keys read a preference: the store comes up once per process, with its defaults.
    static const bool prefsReady = (PrInitialize(), true);
    benchmark::DoNotOptimize(prefsReady);
    const std::vector<uint32_t> frames = UiBenchDialog();
    for (auto _ : state) {
        for (uint32_t frameId : frames) FrameContentInvalidate(frameId);
        FrameContentUpdate(0);
    }
    state.counters["target_us"] = 100;
}
BENCHMARK(BM_UiDialogContentRebuild)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {
    {"BM_UiMsgBroadcast", "BM_GSignalEmit"},
    {"BM_UiCtlHandlerDispatch", "BM_SwitchVirtualCall"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
