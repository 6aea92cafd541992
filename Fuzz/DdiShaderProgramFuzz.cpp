// DdiShaderProgramFuzz.cpp: program records as materials carry them, given to the shared shader cache: a
// record must be taken whole or refused, reading nothing outside the bytes its size word names (an exact heap
// copy, so the address sanitiser sees any read beyond it); a taken record is found again and released.
//
// Input: the record as it stands. The material code hands over only records whose size word fits the bytes
// it has, so inputs whose size word does not are skipped.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/DdiShaderCache.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Hooks final : CDdiShaderCacheHooks {
    DdiDeviceShader CreatePixel(const ShaderProgram&, uint32_t, uint32_t) override { return 1; }
    DdiDeviceShader CreateVertex(const ShaderProgram&, uint32_t, uint32_t) override { return 1; }
    bool Generate(TArray<uint32_t>*, TArray<uint32_t>*, uint32_t, uint32_t, uint32_t, const uint32_t*,
                  uint32_t) override {
        return false;
    }
    DdiDeviceShader CreateGenerated(const TArray<uint32_t>&, const TArray<uint32_t>&, uint32_t) override {
        return 0;
    }
    void Release(DdiDeviceShader) override {}
    uint32_t MaterialConstant(const char*, uint32_t) override { return 0; }
};

} // namespace

int DdiShaderProgramFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint32_t declared;
    memcpy(&declared, data + 4, 4);
    if ((uint64_t)declared + 8 > size) return 0;
    std::vector<uint8_t> record(data, data + declared + 8);
    Hooks hooks;
    CDdiShaderCache cache(&hooks);
    const uint32_t id = cache.AcquireData(record.data());
    if (id == SHADER_DATA_NONE) return 0;
    ASSERT(cache.AcquireData(record.data()) == id);
    const TArray<uint32_t>* constMap = nullptr;
    if (cache.Data(id)->isPixelShader)
        cache.GetPixelShader(&constMap, id, 0, 0);
    else
        ASSERT(cache.GetVertexShader(id, 0, 0, 0, nullptr, 0)->shader == 1);
    cache.ReleaseData(id);
    cache.ReleaseData(id);
    ASSERT(!cache.Data(id));
    return 0;
}
