// UiBenchFolder.cpp: the interface benchmarks' scratch installation, pass context and timed passes.
#include "Bench/UiBenchFolder.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Install/InLocal.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchScale.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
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

PropContext* s_uiBenchPassContext = nullptr;
int32_t UiBenchProbeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_TIME_STEP) s_uiBenchPassContext = PropContextGet();
    return FrameCallBaseProc(hdr, msg, result);
}

} // namespace

PropContext* UiBenchPassContext() {
    const uint32_t probe = FrameCreate(0, 0, 99, UiBenchProbeProc, 0, nullptr);
    FrameSubscribeMsg(probe, FRAME_MSG_TIME_STEP);
    s_uiBenchPassContext = nullptr;
    for (unsigned pass = 0; pass < 100 && !s_uiBenchPassContext; ++pass) EventScheduler(ExeGetMs() + pass, 1);
    FrameDestroy(probe);
    return s_uiBenchPassContext;
}

void UiBenchTimePasses(benchmark::State& state) {
    for (auto _ : state) {
        const CBenchCpuClock clock;
        EventScheduler(ExeGetMs(), 1);
        state.SetIterationTime(clock.Seconds());
    }
}
