// UiRootBench.cpp: the interface's root on the recording back end: one frame of the log-in screen (the root,
// its game frame, the pregame scene and its log-in screen; target 2.5 ms of game-thread CPU) and UiGetState
// (target 1 us).
// No peer: no standard component runs this frame tree.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/UiBenchFolder.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Vq/Ui/UiArt.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Download/Download.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiRoot.h"
#include "Vq/Ui/UiRootLocal.h"
#include "Base/Rtl/Prop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Flat art for everything the root and its children draw besides the controls': the window buttons' (143762),
// the dialogs' icons (144535), the six cursors' and the log-in screen's; the log-in screen reads the
// installation's registry (no territory in it).
class CUiRootBenchArchive : public CUiBenchFolder {
public:
    CUiRootBenchArchive()
        : CUiBenchFolder("UiRootBench",
                         {
                             {143762, 128, 32, 21, 21},
                             {144535, 256, 64, 64, 64},
                             {8957, 32, 32, 0, 0},
                             {134682, 32, 32, 0, 0},
                             {134688, 32, 32, 0, 0},
                             {134690, 32, 32, 0, 0},
                             {134692, 32, 32, 0, 0},
                             {134694, 32, 32, 0, 0},
                             {382140, 512, 256, 0, 0},
                             {UI_ART_BANNER, 256, 64, 0, 0},
                         },
                         false) {}
};

// The client's content archive, open as at the client's start: the log-in screen's download status starts
// tracking, which flushes it. An empty one in a scratch folder of its own; made before the art's folder, whose
// archive then is the default one the art is read from.
class CUiRootBenchContent {
public:
    CUiRootBenchContent() {
        const char* base = getenv("BENCH_DIR");
        m_folder = std::string(base ? base : "/tmp") + "/UiRootBenchContent.XXXXXX";
        if (!mkdtemp(m_folder.data())) abort();
        const std::string archive = m_folder + "/Vq";
        DnArchiveTestSetBase(std::u16string(archive.begin(), archive.end()).c_str());
        if (!DnArchiveOpen(1)) abort();
    }
    ~CUiRootBenchContent() {
        DnArchiveRelease();
        DnArchiveTestSetBase(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    CUiRootBenchContent(const CUiRootBenchContent&) = delete;
    CUiRootBenchContent& operator=(const CUiRootBenchContent&) = delete;

private:
    std::string m_folder;
};

PropContext* s_uiRootBenchContext = nullptr;

// The root on a frame system of its own, made inside its context as the client start makes it; the account
// client's flush does nothing without a connection.
class CUiRootBenchTree {
public:
    CUiRootBenchTree() {
        s_uiRootBenchContext = UiBenchPassContext();
        if (!s_uiRootBenchContext) abort();
        InContext([this] {
            static const bool prefsReady = (PrInitialize(), true);
            benchmark::DoNotOptimize(prefsReady);
            UiContextCreate();
            m_root = FrameCreate(0, 0, 0, UiRootFrameProc, 0, u"Root");
        });
    }
    ~CUiRootBenchTree() {
        InContext([this] {
            FrameDestroy(m_root);
            UiContextDestroy();
        });
    }
    template <class F> static void InContext(F f) {
        PropContext* before = PropContextGet();
        PropContextSet(s_uiRootBenchContext);
        f();
        PropContextSet(before);
    }
    uint32_t Root() const { return m_root; }

private:
    uint32_t m_root = 0;
};

// The frame system over a device made the current one, as the client's start makes its own: the pregame
// scene's haze asks for the current device.
HGrDevice UiRootBenchDevice() {
    const HGrDevice device = GrNullDeviceCreate();
    GrDeviceSetCurrent(device);
    return device;
}

void BM_UiRootLoginFrame(benchmark::State& state) {
    CUiRootBenchContent content;
    CUiRootBenchArchive art;
    CBenchFrameSystem system(UiRootBenchDevice());
    system.OpenWindow();
    CUiRootBenchTree tree;
    uint32_t first = 0;
    CUiRootBenchTree::InContext([&] { first = UiGetState(); });
    if (first != UI_STATE_PREGAME_LOGIN) return state.SkipWithError("not on the log-in screen");
    UiBenchTimePasses(state);
    state.counters["target_us"] = 2500;
}
BENCHMARK(BM_UiRootLoginFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UiGetState(benchmark::State& state) {
    CUiRootBenchContent content;
    CUiRootBenchArchive art;
    CBenchFrameSystem system(UiRootBenchDevice());
    CUiRootBenchTree tree;
    uint32_t sum = 0;
    PropContext* before = PropContextGet();
    PropContextSet(s_uiRootBenchContext);
    for (auto _ : state) sum += UiGetState();
    PropContextSet(before);
    benchmark::DoNotOptimize(sum);
    if (sum != UI_STATE_PREGAME_LOGIN * (uint32_t)state.iterations())
        state.SkipWithError("UiGetState did not answer the log-in screen");
    state.counters["target_ns"] = 1000;
}
BENCHMARK(BM_UiGetState)->Unit(benchmark::kNanosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
