// GrTextureTest.h: the fixture of the texture tests: a device on the recording back end, the texture files
// in memory, the Error lines logged, and helpers that read a texture back as a back end would.
#pragma once

#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"

#include "Base/Rtl/Log.h"

#include <string>
#include <vector>

class GrTextureFixture : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        s_errors.clear();
        LogAddHandler(CollectErrors);
        GrTextureSetModifyLimit(1);
        GrTextureResetModifyCount();
    }
    void TearDown() override {
        LogRemoveHandler(CollectErrors);
        GrDeviceFixture::TearDown();
    }

    // The device's end of frame, which runs the textures' upkeep, count times.
    void Frames(unsigned count) {
        for (unsigned i = 0; i < count; ++i) GrDeviceEndFrame(m_device);
    }
    // The device builds the texture (as a back end does when it first draws with it) and asks for its
    // description, so that later changes reach it as rectangles.
    void Build(HGrTexture texture) {
        GrDeviceTouchTextures(m_device, 1, &texture);
        DdiTextureGetDesc(GrTextureGetDdiId(texture), nullptr, nullptr, nullptr);
        DdiRecordClearCalls();
    }
    static GrImageDims Dims(uint32_t id) {
        GrImageDims dims = {};
        uint32_t levels = 0;
        DdiTextureGetDesc(id, &dims, &levels, nullptr);
        return dims;
    }
    static unsigned Levels(uint32_t id) {
        uint32_t levels = 0;
        DdiTextureGetDesc(id, nullptr, &levels, nullptr);
        return levels;
    }
    static unsigned Format(uint32_t id) {
        uint32_t format = 0, bits = 0;
        DdiTextureGetFormat(id, 0, &format, &bits);
        return format;
    }
    static std::vector<uint32_t> Records(uint32_t type) {
        std::vector<uint32_t> out;
        for (const RecordedCmd& cmd : RecordedCmds())
            if (cmd.Type() == type) out.insert(out.end(), cmd.words.begin(), cmd.words.end());
        return out;
    }
    static unsigned Releases(uint32_t id) {
        unsigned count = 0;
        for (const RecordedCmd& cmd : RecordedCmds())
            count += cmd.Type() == DDI_CMD_RELEASE && cmd.words[2] == DDI_TEXTURE && cmd.words[3] == id;
        return count;
    }
    static unsigned Errors(const std::string& text) {
        unsigned count = 0;
        for (const std::string& line : s_errors) count += line.find(text) != std::string::npos;
        return count;
    }

    CGrTestFiles m_files;
    static inline std::vector<std::string> s_errors;

private:
    static unsigned CollectErrors(unsigned severity, const wchar* text) {
        std::string line;
        for (; *text; ++text) line += (char)*text;
        if (severity == LOG_ERROR) s_errors.push_back(line);
        return 0;
    }
};

// A texture of one colour in ARGB 8888 of dims, flags.
inline HGrTexture ArgbTexture(uint32_t width, uint32_t height, uint32_t argb, uint32_t flags) {
    std::vector<uint32_t> texels(width * height, argb);
    const GrImageDims dims = {width, height};
    return GrTextureCreate(texels.data(), GR_FORMAT_ARGB8888, &dims, 1, flags);
}
