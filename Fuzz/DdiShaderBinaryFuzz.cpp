// DdiShaderBinaryFuzz.cpp: any bytes as the binary shader block of a material, read by the Direct3D 9 back
// end on the stand-in device: the check, the technique choice and passes (Direct3D 9 and GL ES 3 rules),
// and every pass applied through the state caches. Nothing outside the block may be read (it is an exact
// heap copy), and the shader cache's copy of each program must hold everything its offsets name.
//
// Input: the block as the core hands it out, {tag, size} and the rest; the size word is set to what follows.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/DdiShaderBinary.h"
#include "Engine/Gr/Dx9/Dx9Local.h"
#include "Platform/D3d9/PlatD3d9Fake.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t* s_block;
uint32_t s_sum;

// The cache's side: the record copied alone, its tokens, register words and names read in the copy.
uint32_t Acquire(void*, const uint8_t* record) {
    uint32_t size;
    memcpy(&size, record + 4, 4);
    std::vector<uint8_t> copy(record, record + 8 + size);
    auto rel = [&](size_t field) {
        int32_t offset;
        memcpy(&offset, copy.data() + field, 4);
        return (size_t)((int64_t)field + offset);
    };
    uint32_t tokens, constants;
    memcpy(&tokens, copy.data() + 8, 4);
    memcpy(&constants, copy.data() + 16, 4);
    ASSERT(tokens && rel(12) + 4ull * tokens <= copy.size());
    for (uint32_t i = 0; i < tokens; ++i) s_sum += copy[rel(12) + 4 * i];
    if (constants) {
        ASSERT(rel(20) + 4ull * constants <= copy.size() && rel(24) + 4ull * constants <= copy.size());
        for (uint32_t i = 0; i < constants; ++i) {
            const size_t name = rel(rel(24) + 4 * i);
            ASSERT(name < copy.size() && memchr(copy.data() + name, 0, copy.size() - name));
        }
    }
    return s_sum & 0xFF;
}
void Release(void*, uint32_t) {}
const ShaderBinaryPrograms kPrograms = {nullptr, Acquire, Release};

int32_t s_metrics[32];

DdiServiceTable Services() {
    DdiServiceTable table = {};
    table.deviceGetMetric = [](uint32_t, uint32_t metric, int32_t* value) -> uint32_t {
        if (metric >= 32 || !s_metrics[metric]) return 0;
        *value = s_metrics[metric];
        return 1;
    };
    table.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        *mode = 2;
        return 1;
    };
    table.deviceGetFlags = [](uint32_t) -> uint32_t { return 0; };
    table.deviceGetTitle = [](uint32_t) { return "Fuzz"; };
    table.deviceSetModeMetric = [](uint32_t, uint32_t, uint32_t, int32_t, uint32_t) {};
    table.deviceSetMode = [](uint32_t, uint32_t, uint32_t) {};
    table.deviceNotifyReset = [](uint32_t) {};
    table.perfAddCounter = [](uint32_t, uint32_t) {};
    table.idMarkCreated = [](uint32_t, uint32_t, uint32_t) {};
    table.shaderGetBinary = [](uint32_t, uint32_t, uint32_t* flags, uint32_t* flip, uint32_t* count,
                               const void** slots) -> const void* {
        static const uint32_t table[] = {3, 1, 4};
        *flags = s_block[0] & 0x101C; // the cull and key bits, from the input
        *flip = 0;
        *count = 3;
        *slots = table;
        return s_block;
    };
    return table;
}

IDx9::CContext* Start() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    PlatD3d9FakeMachine machine;
    machine.adapters.push_back(PlatD3d9FakeHalAdapter(0x10DE, 0x0600, PlatD3d9FakeDriver(6, 14, 11, 9000)));
    PlatD3d9FakeInstall(machine);
    s_metrics[10] = 64;
    s_metrics[11] = 64;
    static DdiServiceTable services = Services();
    DdiCmdCreateContext create = {sizeof(create), DDI_CMD_CREATE_CONTEXT, 0, DdiAddrOf(&services)};
    if (DdiDx9Entry(1, sizeof(create), &create) != DDI_STATUS_OK) return nullptr;
    const DdiCmdValue update = {sizeof(update), DDI_CMD_UPDATE_DEVICE, 0x2b8d};
    DdiDx9Entry(1, sizeof(update), &update);
    IDx9::CContext* context = IDx9::IDxDdiGetContext(1);
    return context && context->device ? context : nullptr;
}

} // namespace

int DdiShaderBinaryFuzzOneInput(const uint8_t* data, size_t size) {
    static IDx9::CContext* const s_context = Start();
    ASSERT(s_context);
    if (size < 8 || size > 1 << 16) return 0;
    std::vector<uint8_t> block(data, data + size);
    const uint32_t rest = (uint32_t)(size - 8);
    memcpy(block.data() + 4, &rest, 4);
    s_block = block.data();
    // The device's quality and anisotropy from the input too, so every technique rule is reached.
    s_metrics[9] = data[1] & 3;
    s_metrics[12] = 1;
    s_metrics[19] = data[2] & 0xE;
    s_context->hazeOn = data[3] & 1;
    ShaderBinary shader;
    IDx9::IDxShaderBinaryCreate(s_context, 5, &shader, kPrograms);
    ASSERT(shader.m_passes.Count() == 0 || ShaderBinaryCheck(block.data()));
    for (uint32_t pass = 0; pass <= shader.m_passes.Count() && shader.m_data; ++pass) {
        IDx9::IDxShaderBinaryApplyPass(s_context, shader, pass);
        IDx9::IDxShaderBinaryApplyPass(s_context, shader, pass);
    }
    ShaderBinaryDestroy(&shader, kPrograms);
    ShaderBinary gles;
    const uint32_t slot = 0;
    ShaderBinaryCreate(&gles, 5, block.data(), 0, 0, 1, &slot,
                       ShaderBinaryDevice{true, data[1] & 3u, 0, 0, 0}, kPrograms);
    ShaderBinaryDestroy(&gles, kPrograms);
    PlatD3d9FakeClearJournal();
    return 0;
}
