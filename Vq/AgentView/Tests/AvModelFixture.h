// AvModelFixture.h: what the agent-view tests that need models run on: the recording graphics back end, a
// scratch archive as the default one, an interactive context whose clock starts at the tick a test fixture
// sets in m_startTick, and model files written from lists of sequence ids and action-point ids or from a
// compressed skeleton (sequences with events).
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <string>
#include <vector>

class AvModelFixture : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("AvModelTest"));
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, m_startTick);
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        CloseModels();
        ModelShutdown();
        m_scratch.Close();
        TimeUseSystemClock();
        GrDeviceFixture::TearDown();
    }

    // A model of archive file fileId at position: sequence i has id sequenceIds[i] and lasts (i + 1) / 10 s
    // (no sequences: a file that does not load), its action points have pointIds. The fixture closes it.
    HModel CreateModel(uint32_t fileId, const std::vector<uint32_t>& sequenceIds,
                       const std::vector<uint32_t>& pointIds = {}, MathVec3 position = {0, 0, 0}) {
        MdlDesc desc;
        for (size_t i = 0; i < sequenceIds.size(); ++i)
            desc.sequenceRecords.push_back({sequenceIds[i], 0, (int32_t)(10000 * (i + 1))});
        if (sequenceIds.empty()) desc.sequences = 0;
        desc.pointIds = pointIds;
        if (pointIds.empty()) desc.actionPoints = 0;
        return Store(fileId, MdlWriteFile(desc), position);
    }
    // A model whose skeleton is the expansion of the compressed one of pack.
    HModel CreatePackedModel(uint32_t fileId, const MdlPackDesc& pack) {
        const std::vector<uint8_t> packed = MdlWritePackedSkeleton(pack);
        MdlDesc desc;
        uint32_t classFlags = 0, cylinderCount = 0;
        unsigned files = 0;
        std::vector<uint8_t> cylinders;
        std::vector<std::u16string> names;
        EXPECT_EQ(MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &desc.skeletonChunk,
                                    u"packed", &classFlags, &cylinderCount, nullptr, &cylinders, &files,
                                    &names),
                  1u);
        return Store(fileId, MdlWriteFile(desc), {0, 0, 0});
    }
    HModel Store(uint32_t fileId, const std::vector<uint8_t>& file, MathVec3 position) {
        HFile out = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
        m_models.push_back(ModelCreate(ExeTestIdPath(fileId).c_str(), &position, 0, nullptr));
        return m_models.back();
    }
    void CloseModels() {
        for (HModel model : m_models) HandleClose(model);
        m_models.clear();
    }

    uint32_t m_startTick = 0x1000;
    CExeScratchArchive m_scratch;
    std::vector<HModel> m_models;
};
