// UiBenchFolder.cpp: the interface benchmarks' scratch installation, pass context and timed passes.
#include "Bench/UiBenchFolder.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchScale.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Platform/Registry/PlatRegistryLocal.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

CUiBenchFolder::CUiBenchFolder(const char* name, std::initializer_list<PackFlatArtDesc> art, bool forms,
                               const char* const* inTexts) {
    const char* base = getenv("BENCH_DIR");
    m_folder = std::string(base ? base : "/tmp") + "/" + name + ".XXXXXX";
    if (!mkdtemp(m_folder.data())) abort();
    const std::string path = m_folder + "/Art.dat";
    m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            nullptr, nullptr);
    if (!m_archive) abort();
    ArchiveSetDefault(m_archive);
    std::string error;
    for (const PackFlatArtDesc& desc : UI_CTL_CAPTURE_ART) PackWriteFlatArt(m_archive, desc, &error);
    for (const PackFlatArtDesc& desc : art) PackWriteFlatArt(m_archive, desc, &error);
    if (forms) {
        const std::string file = m_folder + "/Forms.ini";
        std::ofstream(file, std::ios::binary) << PackUiFormText();
        m_forms.assign(file.begin(), file.end());
    }
    for (const char* hive : {"/machine/", "/user/"}) std::filesystem::create_directories(m_folder + hive);
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, (m_folder + "/machine/").c_str());
    PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, (m_folder + "/user/").c_str());
    InResetForTests();
    InInit(inTexts, Guid{});
}

CUiBenchFolder::~CUiBenchFolder() {
    InResetForTests();
    PlatRegSetStoreFolder(PLAT_REG_LOCAL_MACHINE, nullptr);
    PlatRegSetStoreFolder(PLAT_REG_CURRENT_USER, nullptr);
    ArchiveSetDefault(nullptr);
    HandleClose(m_archive);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

namespace {

// The frame loop's tick of the last pass, and whether there was one.
uint32_t s_uiBenchTick = 0;
bool s_uiBenchTicked = false;
// The last of a rendered frame's steps (1 to 18): reached once a frame that was laid out and drawn.
constexpr unsigned UI_BENCH_FRAME_ENDED = 18;
uint64_t s_uiBenchFramesDrawn = 0;

void UiBenchCountFrames(unsigned step) {
    if (step == UI_BENCH_FRAME_ENDED) ++s_uiBenchFramesDrawn;
}

PropContext* s_uiBenchPassContext = nullptr;
int32_t UiBenchProbeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_TIME_STEP) s_uiBenchPassContext = PropContextGet();
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

void UiBenchPass() {
    const uint32_t next = s_uiBenchTick + 16, now = ExeGetMs();
    // Why: by signed difference, as the scheduler compares ticks; a context made after a long set-up starts
    // at the current tick, and a pass before it would not be due.
    s_uiBenchTick = s_uiBenchTicked && (int32_t)(next - now) > 0 ? next : now;
    s_uiBenchTicked = true;
    EventScheduler(s_uiBenchTick, 1);
}

PropContext* UiBenchPassContext() {
    const uint32_t probe = FrameCreate(0, 0, 99, UiBenchProbeProc, 0, nullptr);
    FrameSubscribeMsg(probe, FRAME_MSG_TIME_STEP);
    s_uiBenchPassContext = nullptr;
    for (unsigned pass = 0; pass < 100 && !s_uiBenchPassContext; ++pass) UiBenchPass();
    FrameDestroy(probe);
    return s_uiBenchPassContext;
}

void UiBenchTimePasses(benchmark::State& state, const std::function<void()>& afterPass) {
    s_uiBenchFramesDrawn = 0;
    FrameTestSetStepObserver(UiBenchCountFrames);
    for (auto _ : state) {
        const CBenchCpuClock clock;
        UiBenchPass();
        state.SetIterationTime(clock.Seconds());
        if (afterPass) afterPass();
        // Why: the recording back end keeps every call; dropped outside the clock, the next frame records
        // into an empty list as the first one did.
        DdiRecordClearCalls();
    }
    FrameTestSetStepObserver(nullptr);
    const double passes = (double)state.iterations();
    state.counters["frames_per_pass"] = passes ? (double)s_uiBenchFramesDrawn / passes : 0;
    if (s_uiBenchFramesDrawn != (uint64_t)state.iterations())
        state.SkipWithError("a timed pass did not draw one frame");
}
