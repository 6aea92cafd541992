// GrGolden.h: golden batch streams. What the recording back end received, written as short text with the
// object ids renamed in order of first appearance (so that the stream does not depend on which ids the pools
// handed out), compared with a text file kept beside the tests.
//
// To regenerate after an intended change, run the test program with TH_UPDATE_GOLDEN=1 in the environment,
// e.g. `TH_UPDATE_GOLDEN=1 build/test/Engine/Gr/EngineGrTests --gtest_filter='GrBatchGolden*'`, and review
// the difference of the golden files before committing them.
#pragma once

#include "Engine/Gr/Tests/GrTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Renames the ids of one kind of object: "m1", "m2"... in order of first appearance; DDI_INVALID_ID stays
// "none".
class GrGoldenNames {
public:
    explicit GrGoldenNames(char prefix) : m_prefix(prefix) {}
    std::string operator()(uint32_t id) {
        if (id == DDI_INVALID_ID) return "none";
        auto found = m_names.find(id);
        if (found == m_names.end()) found = m_names.emplace(id, (unsigned)m_names.size() + 1).first;
        return std::string(1, m_prefix) + std::to_string(found->second);
    }

private:
    char m_prefix;
    std::map<uint32_t, unsigned> m_names;
};

// The viewports, lights and draw batches received since the last DdiRecordClearCalls, one line per record,
// a batch's sub-commands indented under it; every other record is left out. Without withTextures the texture
// set records are left out too: for callers whose text labels land on whichever font page had room when they
// were built, which timing outside the test decides.
inline std::string GrGoldenBatchStream(bool withTextures = true) {
    GrGoldenNames model('m'), geometry('g'), camera('c'), shader('s'), textures('t');
    std::string text;
    char line[256];
    for (const RecordedCmd& cmd : RecordedCmds()) {
        const uint32_t* w = cmd.words.data();
        switch (cmd.Type()) {
        case DDI_CMD_SET_VIEWPORT: {
            const DdiCmdSetViewport* v = (const DdiCmdSetViewport*)w;
            snprintf(line, sizeof(line), "viewport %g %g %g %g\n", (double)v->x0, (double)v->y0, (double)v->x1,
                     (double)v->y1);
            break;
        }
        case DDI_CMD_SET_LIGHT: {
            const DdiCmdSetLight* l = (const DdiCmdSetLight*)w;
            snprintf(line, sizeof(line), "light slot %u type %u\n", l->slot, l->lightType);
            break;
        }
        case DDI_CMD_DRAW_BATCH:
            snprintf(line, sizeof(line), "batch ambient 0x%08x bytes %u\n", w[2], w[3]);
            break;
        case DDI_CMD_BATCH_SET_STATE: {
            const DdiCmdBatchSetState* s = (const DdiCmdBatchSetState*)w;
            snprintf(line, sizeof(line), "  state %s flags 0x%08x\n", shader(s->shaderId).c_str(), s->shaderFlags);
            break;
        }
        case DDI_CMD_BATCH_SET_TEXTURES: {
            if (!withTextures) continue;
            const DdiCmdBatchSetTextures* t = (const DdiCmdBatchSetTextures*)w;
            snprintf(line, sizeof(line), "  textures %s depth %g\n", textures(t->textureSetId).c_str(),
                     (double)t->depth);
            break;
        }
        case DDI_CMD_BATCH_DRAW_STATIC:
        case DDI_CMD_BATCH_DRAW_DYNAMIC: {
            const DdiCmdBatchDraw* d = (const DdiCmdBatchDraw*)w;
            snprintf(line, sizeof(line),
                     "  %s %s.%u %s %s flags 0x%08x colour 0x%08x sequence %u lights 0x%08x constants %u\n",
                     d->type == DDI_CMD_BATCH_DRAW_STATIC ? "static" : "dynamic", model(d->modelId).c_str(),
                     d->submodel, geometry(d->geometryId).c_str(), camera(d->cameraId).c_str(), d->materialFlags,
                     d->colour, d->sequence, d->lightMask, d->constantCount);
            break;
        }
        default:
            continue;
        }
        text += line;
    }
    return text;
}

// A caller's name for the model of a DDI id; an empty name falls back to the renamed id.
typedef std::function<std::string(uint32_t modelId)> FGrGoldenModelName;

// The stream of GrGoldenBatchStream with each batch's draw items sorted by model name and submodel, each
// item written with the shader and texture set it draws with, a batch's item count in place of its bytes,
// and no sequence numbers (they follow the order of the items): for callers whose object ids, and so the
// order the core gives the items of a batch, depend on what ran before (ids are reused most recently
// released first).
inline std::string GrGoldenSortedBatchStream(const FGrGoldenModelName& modelName) {
    struct Item {
        std::string model;
        uint32_t submodel;
        const DdiCmdBatchDraw* draw;
        uint32_t shaderId, shaderFlags, texturesId;
        float depth;
    };
    GrGoldenNames renamed('m'), geometry('g'), camera('c'), shader('s'), textures('t');
    const std::vector<RecordedCmd> cmds = RecordedCmds();
    std::vector<Item> items;
    std::string text;
    char line[320];
    uint32_t ambient = 0, shaderId = DDI_INVALID_ID, shaderFlags = 0, texturesId = DDI_INVALID_ID;
    float depth = 0;
    bool inBatch = false;
    auto endBatch = [&] {
        if (!inBatch) return;
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.model != b.model ? a.model < b.model : a.submodel < b.submodel;
        });
        snprintf(line, sizeof(line), "batch ambient 0x%08x items %zu\n", ambient, items.size());
        text += line;
        for (const Item& i : items) {
            const DdiCmdBatchDraw* d = i.draw;
            snprintf(line, sizeof(line),
                     "  %s %s.%u %s %s state %s flags 0x%08x textures %s depth %g material 0x%08x colour 0x%08x "
                     "lights 0x%08x constants %u\n",
                     d->type == DDI_CMD_BATCH_DRAW_STATIC ? "static" : "dynamic", i.model.c_str(), i.submodel,
                     geometry(d->geometryId).c_str(), camera(d->cameraId).c_str(), shader(i.shaderId).c_str(),
                     i.shaderFlags, textures(i.texturesId).c_str(), (double)i.depth, d->materialFlags, d->colour,
                     d->lightMask, d->constantCount);
            text += line;
        }
        items.clear();
        inBatch = false;
    };
    for (const RecordedCmd& cmd : cmds) {
        const uint32_t* w = cmd.words.data();
        switch (cmd.Type()) {
        case DDI_CMD_SET_VIEWPORT: {
            endBatch();
            const DdiCmdSetViewport* v = (const DdiCmdSetViewport*)w;
            snprintf(line, sizeof(line), "viewport %g %g %g %g\n", (double)v->x0, (double)v->y0, (double)v->x1,
                     (double)v->y1);
            text += line;
            break;
        }
        case DDI_CMD_SET_LIGHT: {
            endBatch();
            const DdiCmdSetLight* l = (const DdiCmdSetLight*)w;
            snprintf(line, sizeof(line), "light slot %u type %u\n", l->slot, l->lightType);
            text += line;
            break;
        }
        case DDI_CMD_DRAW_BATCH:
            endBatch();
            inBatch = true;
            ambient = w[2];
            shaderId = texturesId = DDI_INVALID_ID;
            break;
        case DDI_CMD_BATCH_SET_STATE:
            shaderId = ((const DdiCmdBatchSetState*)w)->shaderId;
            shaderFlags = ((const DdiCmdBatchSetState*)w)->shaderFlags;
            break;
        case DDI_CMD_BATCH_SET_TEXTURES:
            texturesId = ((const DdiCmdBatchSetTextures*)w)->textureSetId;
            depth = ((const DdiCmdBatchSetTextures*)w)->depth;
            break;
        case DDI_CMD_BATCH_DRAW_STATIC:
        case DDI_CMD_BATCH_DRAW_DYNAMIC: {
            const DdiCmdBatchDraw* d = (const DdiCmdBatchDraw*)w;
            std::string name = modelName ? modelName(d->modelId) : std::string();
            if (name.empty()) name = renamed(d->modelId);
            items.push_back({name, d->submodel, d, shaderId, shaderFlags, texturesId, depth});
            break;
        }
        default:
            endBatch();
            break;
        }
    }
    endBatch();
    return text;
}

// Compares stream with the golden file dir/name.txt; with TH_UPDATE_GOLDEN set, writes the file instead.
inline void GrGoldenCheck(const char* dir, const char* name, const std::string& stream) {
    const std::string path = std::string(dir) + "/" + name + ".txt";
    if (getenv("TH_UPDATE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << stream;
        EXPECT_TRUE(out.good()) << "could not write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden file " << path << " (TH_UPDATE_GOLDEN=1 writes it)";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(stream, golden.str()) << "golden " << path << " differs (TH_UPDATE_GOLDEN=1 rewrites it)";
}
