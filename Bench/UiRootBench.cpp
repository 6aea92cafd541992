// UiRootBench.cpp: the interface's root on the recording back end: one frame of the log-in screen (the root,
// its game frame, the pregame scene and its log-in screen; target 2.5 ms of game-thread CPU) and UiGetState
// (target 1 us).
// No peer: no standard component runs this frame tree.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/Ui/UiRoot.h"
#include "Vq/Ui/UiRootLocal.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

const char* const UI_ROOT_BENCH_IN_TEXTS[IN_TEXTS] = {"Tarnholm", "", "", "", "", "", "OK", "Cancel",
                                                      "",         "", "", "", "", "", ""};

// An archive of flat art for everything the root and its children draw: the controls', the window buttons'
// (143762), the dialogs' icons (144535) and the six cursors'.
class CUiRootBenchArchive {
public:
    CUiRootBenchArchive() {
        const char* base = getenv("BENCH_DIR");
        m_folder = std::string(base ? base : "/tmp") + "/UiRootBench.XXXXXX";
        if (!mkdtemp(m_folder.data())) abort();
        const std::string path = m_folder + "/Art.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        if (!m_archive) abort();
        ArchiveSetDefault(m_archive);
        std::string error;
        for (const PackFlatArtDesc& art : UI_CTL_CAPTURE_ART) PackWriteFlatArt(m_archive, art, &error);
        const PackFlatArtDesc own[] = {
            {143762, 128, 32, 21, 21}, {144535, 256, 64, 64, 64}, {8957, 32, 32, 0, 0},   {134682, 32, 32, 0, 0},
            {134688, 32, 32, 0, 0},    {134690, 32, 32, 0, 0},    {134692, 32, 32, 0, 0}, {134694, 32, 32, 0, 0},
            {382140, 512, 256, 0, 0},  {UI_ART_BANNER, 256, 64, 0, 0},
        };
        for (const PackFlatArtDesc& art : own) PackWriteFlatArt(m_archive, art, &error);
        // The log-in screen reads the installation's registry (no territory in it).
        for (const char* hive : {"/machine/", "/user/"}) std::filesystem::create_directories(m_folder + hive);
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder + "/machine/").c_str());
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder + "/user/").c_str());
        InResetForTests();
        InInit(UI_ROOT_BENCH_IN_TEXTS, Guid{});
    }
    ~CUiRootBenchArchive() {
        InResetForTests();
        PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
        PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    CUiRootBenchArchive(const CUiRootBenchArchive&) = delete;
    CUiRootBenchArchive& operator=(const CUiRootBenchArchive&) = delete;

private:
    std::string m_folder;
    HArchive m_archive = nullptr;
};

// The context a pass runs in, caught by a frame that hears the time step.
PropContext* s_uiRootBenchContext = nullptr;
int32_t UiRootBenchProbeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_TIME_STEP) s_uiRootBenchContext = PropContextGet();
    return FrameCallBaseProc(hdr, msg, result);
}

// The root on a frame system of its own, made inside its context as the client start makes it; the account
// client's flush does nothing without a connection.
class CUiRootBenchTree {
public:
    CUiRootBenchTree() {
        const uint32_t probe = FrameCreate(0, 0, 99, UiRootBenchProbeProc, 0, nullptr);
        FrameSubscribeMsg(probe, FRAME_MSG_TIME_STEP);
        s_uiRootBenchContext = nullptr;
        for (unsigned pass = 0; pass < 100 && !s_uiRootBenchContext; ++pass) EventScheduler(ExeGetMs() + pass, 1);
        FrameDestroy(probe);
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

double UiRootBenchThreadCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void BM_UiRootLoginFrame(benchmark::State& state) {
    CUiRootBenchArchive art;
    CBenchFrameSystem system;
    CUiRootBenchTree tree;
    uint32_t first = 0;
    CUiRootBenchTree::InContext([&] { first = UiGetState(); });
    if (first != UI_STATE_PREGAME_LOGIN) return state.SkipWithError("not on the log-in screen");
    for (auto _ : state) {
        const double start = UiRootBenchThreadCpuSeconds();
        EventScheduler(ExeGetMs(), 1);
        state.SetIterationTime(UiRootBenchThreadCpuSeconds() - start);
    }
    state.counters["target_us"] = 2500;
}
BENCHMARK(BM_UiRootLoginFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UiGetState(benchmark::State& state) {
    CUiRootBenchArchive art;
    CBenchFrameSystem system;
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
