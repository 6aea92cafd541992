// AgentLabelBench.cpp: a name label's layout and measure (its name line, description line and badge list laid
// out and measured again, as the view does when a label's texts or the view's size change) over decoded
// texts. No standard component lays out a label over an agent, so the figure stands beside its target of
// 20 us.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextLocal.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times one agent name label with the engine and camera calls replaced by fixed answers, so that
// each run sees the same agent at the same point in a 1280 x 720 view. The benchmark installs this
// table first, builds a text pack, a host frame and the label, then pumps until the label's two
// text children hold decoded text. Only then does the timed loop invalidate, measure and lay out
// the label. Teardown runs in reverse: frames, text context, then the table.
AtCalls AgentLabelBenchCalls() {
    AtCalls calls = {};
    calls.avValidate = [](uint32_t) { return true; };
    calls.avGetPosition = [](uint32_t) { return MathVec3{0, 1000, -2}; };
    calls.avGetHeight = [](uint32_t) { return 100.0f; };
    calls.avViewFlag1 = [](uint32_t) { return false; };
    calls.avGetAllegiance = [](uint32_t) { return 1u; };
    calls.camEye = [] { return MathVec3{0, 0, 0}; };
    calls.viewSize = [](MathVec2* out) { *out = {1280, 720}; };
    calls.floaterScalePref = [] { return 50u; };
    calls.chatLanguageMode = [] { return 0u; };
    calls.chatFilter = [](wchar*, uint32_t) {};
    calls.iconCreateList = [] { return HFrameImageList(); };
    calls.iconSetImage = [](HFrameImageList, unsigned, uint32_t) {};
    calls.avGetCharFlags = [](uint32_t) { return 0u; };
    calls.avGetPlayerId = [](uint32_t) { return 0u; };
    calls.playerFlags = [](uint32_t) { return 0x5u; };
    calls.prefFlag = [](uint32_t) { return 1u; };
    return calls;
}

// A zero id, as for a child that was not found, sends no message and gives an empty string, so the
// caller's comparison fails instead of reading from no frame.
std::u16string AgentLabelBenchDecoded(uint32_t text) {
    TArray<wchar> decoded;
    if (text) FrameSendMsg(text, CTLTEXTML_MSG_GET_DECODED_TEXT, 0, &decoded);
    return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
}

void BM_AgentNameLabelLayout(benchmark::State& state) {
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const AtCalls calls = AgentLabelBenchCalls();
    AtSetCallsForTest(&calls);
    {
        CTextTestPack pack(16, 0);
        pack.AddStandard();
        TextContextReset();
        pack.Register();
        const std::u16string name = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, u"Lantern Keeper of the Northern Gate");
        const std::u16string desc = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, u"Warden of the Old Roads");
        const uint32_t host = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1280, 720});
        // Holds bare pointers into name and desc, so both strings must outlive the FrameCreate
        // call that reads them.
        const AtNameCreate create = {7, 1, 1, name.c_str(), 0, 0, 0, 0, desc.c_str(), 0, 0};
        const uint32_t label = FrameCreate(host, 0, 2, AtNameFrameProc, (uintptr_t)&create, nullptr);
        // Each round finishes pending downloads and pumps before the layout pass, so the pass sees
        // whatever text that round delivered.
        for (unsigned i = 0; i < 8; ++i) {
            pack.CompleteDownloads();
            pack.PumpAll();
            FrameRectLayoutPass();
        }
        // Guards the figure: a label still without its texts would be timed doing less work.
        // SkipWithError does not return, so the else skips the loop and both paths reach the
        // cleanup.
        if (AgentLabelBenchDecoded(FrameGetChild(label, 0)) != u"Lantern Keeper of the Northern Gate" ||
            AgentLabelBenchDecoded(FrameGetChild(label, 1)) != u"Warden of the Old Roads") {
            state.SkipWithError("the label's texts were not decoded");
        } else {
            MathVec2 size = {};
            const FrameMsgLayout layout = {200, 60, {0, 0, 200, 60}};
            for (auto _ : state) {
                // Without invalidating both children, later iterations could reuse sizes already
                // worked out.
                FrameInvalidateSize(FrameGetChild(label, 0));
                FrameInvalidateSize(FrameGetChild(label, 1));
                FrameMeasure(&size, label, {400, 0});
                // Sent straight to the label, so no other frame's layout enters the time.
                FrameMsgSend(FrameFromId(label), FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
                benchmark::DoNotOptimize(size);
            }
            state.counters["width"] = size.x;
            state.counters["height"] = size.y;
        }
        // Must come before the pack's scope closes, while its texts and the call table are still
        // in place.
        FrameDestroy(host);
        TextContextReset();
    }
    state.counters["target_us"] = 20;
    AtSetCallsForTest(nullptr);
}
BENCHMARK(BM_AgentNameLabelLayout)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
