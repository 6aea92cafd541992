// DdiBatchWriter.h: DRAW_BATCH records as the core writes them, for the tests of the back ends' draws: a
// header, then state, texture and draw sub-commands appended in order; Finish() gives the record.
#pragma once

#include "Engine/Gr/GrDdi.h"

#include <cstring>
#include <vector>

class DdiBatchWriter {
public:
    explicit DdiBatchWriter(uint32_t ambient = 0) {
        const DdiCmdDrawBatch header = {sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH, ambient, 0};
        Append(&header, sizeof header);
    }
    DdiBatchWriter& State(uint32_t shaderId, uint32_t shaderFlags = 0) {
        const DdiCmdBatchSetState cmd = {sizeof cmd, DDI_CMD_BATCH_SET_STATE, shaderId, shaderFlags};
        Append(&cmd, sizeof cmd);
        return *this;
    }
    DdiBatchWriter& Textures(uint32_t textureSetId, float depth = 0) {
        const DdiCmdBatchSetTextures cmd = {sizeof cmd, DDI_CMD_BATCH_SET_TEXTURES, textureSetId, depth};
        Append(&cmd, sizeof cmd);
        return *this;
    }
    // A draw of geometry id (a geoset for STATIC, a dynaset for DYNAMIC).
    DdiBatchWriter& Draw(uint32_t type, uint32_t geometryId, uint32_t group = 0, uint32_t itemFlags = 0,
                         uint32_t colour = 0xFFFFFFFF, uint32_t lightMask = 0, uint32_t cameraId = 1,
                         const void* constants = nullptr, uint32_t constantCount = 0) {
        DdiCmdBatchDraw cmd = {};
        cmd.bytes = sizeof cmd;
        cmd.type = type;
        cmd.modelId = 1;
        cmd.geometryId = geometryId;
        cmd.cameraId = cameraId;
        cmd.materialFlags = itemFlags;
        cmd.colour = colour;
        cmd.sequence = group;
        cmd.lightMask = lightMask;
        cmd.constants = DdiAddrOf(constants);
        cmd.constantCount = constantCount;
        Append(&cmd, sizeof cmd);
        return *this;
    }
    DdiBatchWriter& Static(uint32_t geosetId, uint32_t group = 0, uint32_t itemFlags = 0) {
        return Draw(DDI_CMD_BATCH_DRAW_STATIC, geosetId, group, itemFlags);
    }
    // Gives the draw appended last model modelId in place of model 1.
    DdiBatchWriter& Model(uint32_t modelId) {
        DdiCmdBatchDraw draw;
        const size_t at = m_words.size() - sizeof draw / 4;
        memcpy(&draw, m_words.data() + at, sizeof draw);
        draw.modelId = modelId;
        memcpy(m_words.data() + at, &draw, sizeof draw);
        return *this;
    }
    // Raw words, for malformed batches.
    DdiBatchWriter& Words(std::vector<uint32_t> words) {
        Append(words.data(), words.size() * 4);
        return *this;
    }
    const DdiCmdDrawBatch& Finish() {
        DdiCmdDrawBatch* header = (DdiCmdDrawBatch*)m_words.data();
        header->batchBytes = (uint32_t)(m_words.size() * 4);
        return *header;
    }
    uint32_t Bytes() const { return (uint32_t)(m_words.size() * 4); }

private:
    void Append(const void* data, size_t bytes) {
        const size_t at = m_words.size();
        m_words.resize(at + bytes / 4);
        memcpy(m_words.data() + at, data, bytes);
    }
    std::vector<uint32_t> m_words;
};
