// FrameRenderTest.h: what the render cache and content tests share: frames that fill chosen layers with
// quads named by frame and layer, and the device's draws (its viewport and batch records) written out as a
// short text stream.
#pragma once

#include "Engine/Frame/Tests/FrameInputTest.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class FrameRenderTest : public FrameInputTest {
public:
    void TearDown() override {
        if (m_material) HandleClose(m_material);
        m_material = nullptr;
        FrameInputTest::TearDown();
    }

    // A frame that fills layers (a bit each) with one quad each, named by tag ('W') and the layer: its
    // client rectangle (layer, tag, layer + 1, tag + 1) lets the stream name it again.
    uint32_t Named(char tag, uint32_t parent, float x, float y, float w, float h, uint32_t layers,
                   uint32_t style = 0) {
        const uint32_t frameId = Box(parent, x, y, w, h, style);
        m_layers[frameId] = layers;
        On(frameId, FRAME_MSG_CONTENT, [this, tag, frameId](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameMsgContent* content = (const FrameMsgContent*)msg;
            for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
                if (!(m_layers[frameId] & content->layerMask & (1u << layer))) continue;
                const MathRect rect = {(float)layer, (float)tag, (float)layer + 1, (float)tag + 1};
                FrameContentAddMaterial(frameId, rect, Material(), {0, 0}, {1, 1}, layer, nullptr);
            }
            return 0;
        });
        return frameId;
    }

    HGrMaterial Material() {
        if (!m_material) {
            const uint32_t white = 0xffffffff;
            m_material = GrMaterialCreateColorEx(&white, 0x20003e0, 0);
        }
        return m_material;
    }

    // The name of a quad made by Named: its tag and layer. A line of text is named by its first band's
    // bottom-left corner (the third vertex of a text quad): "line@x,y".
    static std::string Name(HGrModel model) {
        float v[3][5];
        if (!GrNullModelGetVertices(model, 0, &v[0][0], 3)) return "?";
        if (Info(model).tag != FRAME_MODEL_TAG)
            return "line@" + std::to_string((int)v[2][0]) + "," + std::to_string((int)v[2][1]);
        return std::string(1, (char)v[0][1]) + std::to_string((int)v[0][0]);
    }

    // The draws since the last look: "view x0 y0 x1 y1" and "draw A0 B0" lines (a batch each, its models'
    // names sorted: the core orders a batch by state and object ids, which depend on what ran before), and
    // each extra line at the place it was noted (NoteDraw).
    std::string Stream() {
        const unsigned count = GrNullDeviceGetDraws(m_device, nullptr, 0);
        std::vector<GrNullDraw> draws(count);
        GrNullDeviceGetDraws(m_device, draws.data(), count);
        const unsigned modelCount = GrNullDeviceGetDrawnModels(m_device, nullptr, 0);
        std::vector<HGrModel> models(modelCount);
        GrNullDeviceGetDrawnModels(m_device, models.data(), modelCount);
        std::string text;
        for (unsigned i = 0; i <= count; ++i) {
            for (const auto& note : m_notes)
                if (note.first == i) text += note.second + "\n";
            if (i == count) break;
            const GrNullDraw& d = draws[i];
            if (d.call == GR_NULL_CALL_SET_VIEWPORT) {
                char line[80];
                snprintf(line, sizeof(line), "view %.4f %.4f %.4f %.4f\n", d.viewport.x0, d.viewport.y0,
                         d.viewport.x1, d.viewport.y1);
                text += line;
                continue;
            }
            std::vector<std::string> names;
            for (unsigned m = 0; m < d.count; ++m) names.push_back(Name(models[d.first + m]));
            std::sort(names.begin(), names.end());
            text += "draw";
            for (const std::string& name : names) text += " " + name;
            text += "\n";
        }
        GrNullDeviceClearDraws(m_device);
        m_notes.clear();
        return text;
    }
    // Puts line into the stream after the draws made so far.
    void NoteDraw(const std::string& line) {
        m_notes.push_back({GrNullDeviceGetDraws(m_device, nullptr, 0), line});
    }

    // The models of a frame's layer, with the frame object's own part.
    static const TArray<HGrModel>* LayerModels(uint32_t frameId, unsigned layer) {
        const CFrameContent& content = FrameFromId(frameId)->content;
        return layer < content.m_layers.Count() ? &content.m_layers[layer] : nullptr;
    }
    static HGrModel LayerModel(uint32_t frameId, unsigned layer) {
        const TArray<HGrModel>* models = LayerModels(frameId, layer);
        return models && models->Count() ? (*models)[0] : nullptr;
    }
    static GrNullModelInfo Info(HGrModel model) {
        GrNullModelInfo info;
        GrNullModelGetInfo(model, &info);
        return info;
    }

    std::map<uint32_t, uint32_t> m_layers;
    std::vector<std::pair<unsigned, std::string>> m_notes;
    HGrMaterial m_material = nullptr;
};
