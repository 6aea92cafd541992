// ActFrLoginBench.cpp: one frame of the login screen (the login frame with its dialog, control, buttons,
// bottom bar and logo, placed by the start-up forms) in a 1024 x 768 window on the recording back end: one
// scheduler pass a frame, its input poll, layout and drawing, timed as game-thread CPU, beside the target of
// 2.5 ms. No peer: no standard component runs this frame tree.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/UiBenchFolder.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Account/ActFrLogin.h"
#include "Vq/Ui/UiArt.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ActFrLoginFrame(benchmark::State& state) {
    // Flat art for everything the screen draws, the start-up forms and the installation's registry (no
    // territory).
    CUiBenchFolder folder("ActFrLoginBench", {{382140, 512, 256, 0, 0}, {UI_ART_BANNER, 256, 64, 0, 0}}, true);
    CBenchFrameSystem system;
    system.OpenWindow();
    PropContext* const context = UiBenchPassContext();
    if (!context) return state.SkipWithError("no context pass");
    PropContext* before = PropContextGet();
    PropContextSet(context);
    static const bool prefsReady = (PrInitialize(), true);
    benchmark::DoNotOptimize(prefsReady);
    const bool formsLoaded = FrameLoadFormFile(folder.Forms()) == 1;
    const uint32_t login = FrameCreate(0, 128, 0, ActFrLoginProc, 0, u"ActFrLogin");
    const bool ready = FrameGetChild(login, DLG_LOGIN + ACT_FR_LOGIN_DLG_CODE) != 0;
    PropContextSet(before);
    if (!formsLoaded || !ready) return state.SkipWithError("the login screen was not built");
    for (unsigned pass = 0; pass < 4; ++pass) UiBenchPass(); // the first layout and content
    UiBenchTimePasses(state);
    state.counters["target_us"] = 2500;
    PropContextSet(context);
    FrameDestroy(login);
    PropContextSet(before);
}
BENCHMARK(BM_ActFrLoginFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
