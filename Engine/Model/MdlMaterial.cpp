// MdlMaterial.cpp: the material builders: layered materials as fixed-function, multi-pass, stage or
// programmable graphics materials (with the layers a render-mode effect adds), binary materials from their
// material files or the effect's replacement files.
#include "Engine/Model/MdlMaterial.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns a model's material records into graphics-core materials. The layers of a layered record
// are gathered into parallel arrays, with an effect's layers appended when a key asks for them;
// the builders then try special forms and drop to plainer ones when a form does not suit the
// layers or the device. A null from a form builder means that the next form is tried, while bad
// records and unknown effects end in the shared fallback. Binary records instead find their run of
// texture references and load a material file. Several op and flag choices depend on the texture
// mode.
uint32_t ModulateOp() {
    return ModelGetTexMode() ? 14 : 13;
}

uint32_t Caps() {
    return GrDeviceGetMetric(nullptr, MDL_METRIC_CAPS);
}

HGrMaterial Fallback() {
    return ModelTexFallbackDup(MDL_MTL_FALLBACK);
}

// Keeps material when the device runs it, else closes it.
HGrMaterial Validated(HGrMaterial material) {
    // Takes ownership of the handle: on refusal it is closed here, and the caller sees the same
    // null as for a failed creation.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// The device takes texture coordinate sets 0 to n-1 with none left out. A file's layers can name others, or a
// stage choice can drop the layer of one: such a material is not made (Error line) and its caller falls back.
bool CoordSetsFit(unsigned count, const int32_t* texArray) {
    // Collects the used sets as bits and compares them with a full run from 0. Sets 0 and 2 give
    // 0x5 where range 3 wants 0x7, so they are refused; 0, 1, 1 give 0x3 and pass. Without an
    // array, or with no set in it, both sides are 0 and the test passes.
    uint32_t bits = 0, range = 0;
    for (unsigned i = 0; texArray && i < count; ++i) {
        if (texArray[i] < 0 || texArray[i] >= 32) continue; // generated coordinates, or none
        bits |= 1u << texArray[i];
        range = std::max(range, (uint32_t)texArray[i] + 1);
    }
    // A range of 32 needs its own case, since shifting a 32-bit one by 32 is undefined.
    if (bits == (range == 32 ? ~0u : (1u << range) - 1)) return true;
    LogMsg(LOG_ERROR, "ModelMtl: the layers' texture coordinate sets (0x%x) leave one out; not made", bits);
    return false;
}

// The texture a layer or texture reference draws: past the names the missing texture, then the instance's
// blit texture of its slot, then the file's base texture.
HGrTexture LayerTexture(const MdlMtlContext& ctx, uint8_t texIndex, uint32_t slotCode) {
    const unsigned index = texIndex & MDL_TEX_INDEX_MASK;
    if (index >= ctx.geometry->m_textureNames.size()) return ModelTexColor(MDL_COLOR_MISSING);
    const unsigned slot = slotCode & MDL_SLOT_MASK;
    if (slot < MODEL_NUM_TEX_SLOTS && ctx.blitTexs[slot]) return ctx.blitTexs[slot];
    // Why: a slot layer of an instance that loads no slot textures leaves the base unloaded; it shows the
    // missing texture instead of ending the process.
    if (index >= ctx.textures->base.size() || !ctx.textures->base[index])
        return ModelTexColor(MDL_COLOR_MISSING);
    return ctx.textures->base[index];
}

// The material's own layers; false (nothing filled) when the reader's table cannot hold them.
bool OwnLayers(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl, MdlMtlLayers* layers) {
    // The limit itself is refused too, which leaves one free entry for the layer
    // ModelMtlBuildKind2 adds without a test of its own. The sum is taken in 64 bits so that a
    // large first stage cannot wrap past the size test.
    if (mtl.stageCount >= MDLEXP_MAX_MTL_SHADERS ||
        mtl.firstStage + (uint64_t)mtl.stageCount > ctx.geometry->m_layeredStages.size()) {
        LogMsg(LOG_ERROR, "ModelMtl: a material of %u layers cannot be built; the fallback is used",
               mtl.stageCount);
        return false;
    }
    layers->count = mtl.stageCount;
    for (unsigned i = 0; i < mtl.stageCount; ++i) {
        const MdlLayeredStage& stage = ctx.geometry->m_layeredStages[mtl.firstStage + i];
        layers->textures[i] = LayerTexture(ctx, stage.texIndex, stage.mode);
        layers->ops[i] = stage.texOp;
        layers->flags[i] = stage.layerFlags;
        layers->texArray[i] = stage.texArray;
        layers->transforms[i] = 0;
    }
    return true;
}

// Appends the effect's layers while fewer than 16 are there; false (with an Error line) when a layer names
// a colour, texture or coordinate source the file does not have.
bool AppendEffect(const MdlMtlContext& ctx, const AmetEffect& effect, MdlMtlLayers* layers) {
    const ModelEffectTable& table = *ctx.effects;
    for (size_t i = 0; i < effect.texOp.size() && layers->count < MDLEXP_MAX_MTL_SHADERS; ++i) {
        // A layer without a texture still hands the core one (it takes a texture on every layer); the
        // effect's layer flags say whether it is sampled.
        HGrTexture texture = ModelTexColor(MDL_COLOR_WHITE);
        const uint32_t type = effect.texType[i], index = effect.texIndex[i];
        // Why: the file's values index the table's arrays; out of range they would read past them.
        if ((type == AMET_TEX_COLOR && index >= table.colors.size()) ||
            (type == AMET_TEX_EFFECT && (index >= table.textures.size() || !table.textures[index])) ||
            type > AMET_TEX_NONE || effect.texArray[i] < -3) {
            LogMsg(LOG_ERROR, "ModelMtl: effect layer %u (type %u, index %u, source %d) is out of range",
                   (unsigned)i, type, index, effect.texArray[i]);
            // Layers before the bad one have already been added, so the caller must drop the whole
            // set, as ModelMtlBuildLayered does.
            return false;
        }
        if (type == AMET_TEX_COLOR) texture = table.colors[index];
        if (type == AMET_TEX_EFFECT) texture = table.textures[index];
        const unsigned n = layers->count++;
        layers->textures[n] = texture;
        layers->ops[n] = effect.texOp[i];
        layers->flags[n] = effect.layerFlags[i];
        layers->texArray[n] = effect.texArray[i];
        layers->transforms[n] = (effect.flags & AMET_EFFECT_TEX_TRANSFORM) ? (int32_t)ctx.effectTransform : 0;
    }
    return true;
}

HGrMaterial Fixed(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder) {
    return ModelMtlCreateFixed(layers.count, layers.textures, layers.ops, layers.flags, layers.texArray,
                               layers.transforms, creationFlags, sortOrder);
}

// The binary material's runs of texture references and transforms; false when they leave the tables.
struct BinaryRun {
    unsigned firstRef, refCount, firstTransform, transformCount;
    // Points into the geometry's name table, so a run must not outlive the geometry; it stays null
    // until the bounds tests pass.
    const std::u16string* name;
};

bool FindRun(const MdlGeometry& geometry, unsigned index, BinaryRun* run) {
    // The records store only the lengths of their runs, so a start is the sum of the lengths
    // before it: with 2 and 3 references in the first two materials, the third begins at 5. The
    // caller must pass an index inside the table.
    uint64_t refs = 0, transforms = 0;
    for (unsigned i = 0; i < index; ++i) {
        refs += geometry.m_binaryMtls[i].bytes[1];
        transforms += geometry.m_binaryMtls[i].bytes[2];
    }
    const MdlBinaryMtl& mtl = geometry.m_binaryMtls[index];
    *run = {(unsigned)refs, mtl.bytes[1], (unsigned)transforms, mtl.bytes[2], nullptr};
    if (refs + mtl.bytes[1] > geometry.m_binaryStages.size() ||
        transforms + mtl.bytes[2] > geometry.m_texTransforms.size() ||
        mtl.bytes[0] >= geometry.m_textureNames2.size()) {
        LogMsg(LOG_ERROR, "ModelMtl: binary material %u names references past the file's tables", index);
        return false;
    }
    run->name = &geometry.m_textureNames2[mtl.bytes[0]];
    return true;
}

std::vector<uint32_t> RunTransforms(const BinaryRun& run) {
    std::vector<uint32_t> transforms(run.transformCount);
    for (unsigned i = 0; i < run.transformCount; ++i) transforms[i] = run.firstTransform + i;
    return transforms;
}

// The effect entry of a binary material for key, or null after its log line.
const AmetBinaryEntry* FindEntry(const MdlMtlContext& ctx, const AmetFile& file, int effect,
                                 const BinaryRun& run, uint32_t key, std::u16string* materialPath) {
    // The file is keyed either by numeric file ids or by relative paths, and its flag picks the
    // lookup. In both, the position found also indexes the effect's own table, and an entry that
    // names no file counts as no entry.
    if (file.flags & AMET_FLAG_FILE_IDS) {
        const uint32_t id = ExtractArchiveFileId(run.name->c_str(), nullptr);
        const int at = AmetFindBinaryId(file, id);
        const AmetBinaryEntry* entry = at < 0 ? nullptr : &file.binaryTables[effect][at];
        if (!entry || !entry->fileId) {
            LogMsg(LOG_PERF, "binary material 0x%x lacks effect entry for for 0x%x", id, key);
            return nullptr;
        }
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(entry->fileId, path);
        *materialPath = path;
        return entry;
    }
    const std::u16string full = ModelTexResolvePath(ctx.modelName, run.name->c_str());
    wchar relative[MAX_PATH];
    if (!PathMakeRelative(relative, PATH_RELATIVE_FOLDER, ModelEffectsTextureRoot(), 0, full.c_str(),
                          MAX_PATH)) {
        FileNameRec shown;
        FileNameRecInit(&shown, ctx.modelName);
        LogMsg(LOG_PERF, u"unable to create effect key for model %s", shown.name);
        return nullptr;
    }
    const wchar* keyText = relative;
    // The key text points into the buffer, so lowering the buffer afterwards lowers the key as
    // well: ".\Dir\Skin" is looked up as "dir\skin".
    if (keyText[0] == u'.' && keyText[1] == u'\\') keyText += 2;
    StrLower(relative);
    const int at = AmetFindBinaryPath(file, keyText);
    const AmetBinaryEntry* entry = at < 0 ? nullptr : &file.binaryTables[effect][at];
    if (!entry || entry->path.empty()) {
        LogMsg(LOG_PERF, u"binary material '%s' lacks effect entry for 0x%x", keyText, key);
        return nullptr;
    }
    wchar path[MAX_PATH];
    PathCombine(path, ModelEffectsTextureRoot(), entry->path.c_str(), MAX_PATH);
    *materialPath = path;
    return entry;
}

} // namespace

// Op 0 with sort order 2 gives 11, op 7 gives 15 with any order, and order 11 gives 15 whatever
// the op.
uint32_t ModelMtlPickSort(uint32_t sortOrder, uint32_t firstOp) {
    return sortOrder == 11 || firstOp == 1 || firstOp == 2 || firstOp == 7 || firstOp == 8 ? 15 : 11;
}

HGrMaterial ModelMtlCreateFixed(unsigned count, const HGrTexture* textures, const uint32_t* ops,
                                const uint32_t* flags, const int32_t* texArray, const int32_t* transforms,
                                uint32_t creationFlags, uint32_t sortOrder) {
    // The changed flags go into a local copy because the caller may use its arrays for a further
    // attempt. It is declared at function level so that it still lives when the core is called.
    uint32_t adjusted[MDLEXP_MAX_MTL_SHADERS + 1];
    if (ModelGetTexMode() && flags) {
        ASSERT(count <= MDLEXP_MAX_MTL_SHADERS + 1);
        for (unsigned i = 0; i < count; ++i) {
            adjusted[i] = flags[i];
            // Only layers with both bits change: 0x22 becomes 0x24, while 0x2 or 0x20 alone stays.
            if ((flags[i] & 0x22) == 0x22) adjusted[i] = (flags[i] & ~0x2u) | 0x4;
        }
        flags = adjusted;
        creationFlags |= 0x2000;
    }
    if (!CoordSetsFit(count, texArray)) return nullptr;
    return GrMaterialCreate(count, textures, ops, flags, texArray, transforms, creationFlags, sortOrder);
}

// Layer 0 is never drawn here. Layer 1 fills the first pass, and each further layer gets a pass of
// two stages, itself and then layer 1 again. At most three passes are made, so layers from index 4
// on are left out. Four layers give passes of 1, 2 and 2 stages, the five entries the arrays have
// room for.
HGrMaterial ModelMtlCreatePasses(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder,
                                 const AmetEffect* effect, bool alpha) {
    if (layers.count < 2) return nullptr;
    const unsigned passes = std::min(layers.count - 1, 3u);
    const uint32_t m = ModulateOp();
    const bool colorEffect = effect && (effect->flags & AMET_EFFECT_COLOR_SUBMODELS);
    const uint32_t e = colorEffect ? 13 : 0;
    const uint32_t stageWord = colorEffect ? 0x303 : 3;
    auto r = [&](unsigned k) { return layers.ops[k] == 7 ? 21u : 16u; };
    auto blend = [&](unsigned k) { return layers.ops[k] == 3 ? 4u : layers.ops[k]; };
    auto carry = [&](unsigned k) { return layers.flags[k] | GR_TEXFLAG_CARRY; };

    uint32_t bufferOp[3], stageCount[3], argFlags[5], colorOp[5], alphaOp[5], texFlags[5];
    HGrTexture textures[5];
    int32_t texArray[5], transforms[5];
    unsigned n = 0;
    auto stage = [&](unsigned layer, uint32_t arg, uint32_t color, uint32_t alphaOperation, uint32_t flags) {
        argFlags[n] = arg;
        textures[n] = layers.textures[layer];
        colorOp[n] = color;
        alphaOp[n] = alphaOperation;
        texFlags[n] = flags;
        texArray[n] = layers.texArray[layer];
        transforms[n] = layers.transforms[layer];
        ++n;
    };
    bufferOp[0] = sortOrder == 2 && !alpha ? 0 : 7;
    stageCount[0] = 1;
    if (passes == 1) {
        stage(1, 0x603, 14, 14, layers.flags[1]);
    } else {
        stage(1, 0xC03, m, 14, layers.flags[1]);
        for (unsigned k = 2; k <= passes; ++k) {
            bufferOp[k - 1] = blend(k);
            stageCount[k - 1] = 2;
            const bool last = k == passes;
            // Only the last pass takes the colour effect's op and argument word; a middle pass
            // uses 0 and 3.
            stage(k, last ? stageWord : 3, (last || passes == 2) ? e : 0, r(k), carry(k));
            stage(1, 2, 16, 14, carry(1));
        }
    }
    // Tested on the stages, not the layers: when only layer 0 uses set 0 and the others use set 1,
    // the bits are 0x2 against 0x3 and no material is made.
    if (!CoordSetsFit(n, texArray)) return nullptr;
    return Validated(GrMaterialCreateMultiPass(passes, bufferOp, stageCount, n, argFlags, textures, colorOp,
                                               alphaOp, texFlags, texArray, transforms, creationFlags,
                                               sortOrder));
}

HGrMaterial ModelMtlCreateShaded(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder,
                                 const AmetEffect* effect, bool alpha) {
    const uint32_t caps = Caps();
    // The glow program is given exactly two textures, hence the test for two layers. Other counts,
    // a device lacking either capability, or a failed creation go on to the passes.
    if ((caps & MDL_CAP_PROGRAMS) && (caps & MDL_CAP_GLOW) && layers.count == 2) {
        const HGrMaterialProgram program = ModelTexGlowProgram();
        const uint32_t textureCount = 2;
        const uint32_t frameBlend = sortOrder == 2 && !alpha ? 0 : 7;
        HGrMaterial material = GrMaterialCreateProgrammable(
            1, &program, nullptr, &textureCount, layers.textures, layers.flags, layers.texArray,
            layers.transforms, &frameBlend, creationFlags | 0x1800000, sortOrder);
        if (material) return material;
    }
    // Devices with programs but without the glow path draw the same looks in passes: no precompiled
    // material files ship with the client.
    return ModelMtlCreatePasses(layers, creationFlags, sortOrder, effect, alpha);
}

// Builds one pass of up to four stages; null tells ModelMtlBuildAlpha to try its next form. The
// first op must be 0, 1, 2, 7 or 8 and the later ones 13 or 14, which then serve directly as stage
// colour ops.
HGrMaterial ModelMtlCreateStages(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder) {
    if (!layers.count || layers.count > 4) return nullptr;
    const uint32_t first = layers.ops[0];
    if (first != 0 && first != 1 && first != 2 && first != 7 && first != 8) return nullptr;
    bool alphaLayer = false;
    for (unsigned i = 0; i < layers.count; ++i) {
        if (i && layers.ops[i] != 13 && layers.ops[i] != 14) return nullptr;
        // A layer that the loop below leaves out still counts here, because the bits it is left
        // out for include 0x22.
        alphaLayer = alphaLayer || (layers.flags[i] & 0x22) == 0x22;
    }
    uint32_t argFlags[4], colorOp[4], alphaOp[4], texFlags[4];
    HGrTexture textures[4];
    int32_t texArray[4], transforms[4];
    unsigned n = 0;
    auto stage = [&](unsigned layer, uint32_t arg, uint32_t color, uint32_t alphaOperation) {
        argFlags[n] = arg;
        textures[n] = layers.textures[layer];
        colorOp[n] = color;
        alphaOp[n] = alphaOperation;
        texFlags[n] = layers.flags[layer] & ~0x4007Bu;
        texArray[n] = layers.texArray[layer];
        transforms[n] = layers.transforms[layer];
        ++n;
    };
    // The argument word has four outcomes: 0x603 or 0x621 with an alpha layer, 0x203 or 0x221
    // without, the first of each pair when the first op is not 0.
    stage(0, (alphaLayer ? 0x601 : 0x201) + (first ? 0x2 : 0x20), alphaLayer ? ModulateOp() : 0, 13);
    // A layer with all three bits of 0x200022 gets no stage, so the stage count must be read from
    // n after the loop and not from the layer count.
    for (unsigned i = 1; i < layers.count; ++i)
        if ((layers.flags[i] & 0x200022) != 0x200022) stage(i, 1, layers.ops[i], 16);
    const uint32_t bufferOp = 7, stageCount = n;
    if (!CoordSetsFit(n, texArray)) return nullptr;
    return Validated(GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, n, argFlags, textures, colorOp,
                                               alphaOp, texFlags, texArray, transforms, creationFlags,
                                               ModelMtlPickSort(sortOrder, first)));
}

// Accepts the layers only when all have op 3 and clear low three flag bits, and rewrites them to
// op 4 with 0x12 added: flags 0x20 become 0x32. One layer that differs refuses the whole material.
HGrMaterial ModelMtlCreateSinglePass(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder) {
    if (!layers.count) return nullptr;
    uint32_t ops[MDLEXP_MAX_MTL_SHADERS], flags[MDLEXP_MAX_MTL_SHADERS];
    for (unsigned i = 0; i < layers.count; ++i) {
        if (layers.ops[i] != 3 || (layers.flags[i] & 0x7)) return nullptr;
        ops[i] = 4;
        flags[i] = layers.flags[i] | 0x12;
    }
    if (!CoordSetsFit(layers.count, layers.texArray)) return nullptr;
    return GrMaterialCreate(layers.count, layers.textures, ops, flags, layers.texArray, layers.transforms,
                            creationFlags, ModelMtlPickSort(sortOrder, 3));
}

HGrMaterial ModelMtlCreateFromFile(const wchar* basePath, const wchar* fileName, unsigned textureCount,
                                   const HGrTexture* textures, unsigned transformCount,
                                   const uint32_t* transforms, uint32_t creationFlags) {
    // Without a base path the name is used as it stands; ModelMtlBuildBinary passes replacement
    // files that way because their paths are already resolved.
    const std::u16string path = basePath ? ModelTexResolvePath(basePath, fileName) : std::u16string(fileName);
    return GrMaterialCreateFromFile(path.c_str(), textureCount, textures, transformCount, transforms,
                                    creationFlags | (ModelGetTexMode() ? 0 : 0x4000));
}

HGrMaterial ModelMtlBuildLayered(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl, uint32_t key,
                                 uint32_t* resultFlags) {
    MdlMtlLayers layers;
    if (!OwnLayers(ctx, mtl, &layers)) return Fallback();
    const AmetEffect* effect = nullptr;
    // Key 0 asks for no effect. Sort order 11 or a first layer with op 3 keeps the material's own
    // look whatever the key, so no lookup is made.
    if (key && mtl.blendOp != 11 && !(layers.count && layers.ops[0] == 3)) {
        const AmetFile* file = ctx.effects->file.get();
        const int at = file ? AmetFindEffect(*file, key) : -1;
        if (at < 0) {
            LogMsg(LOG_PERF, "no effect found for 0x%x", key);
            return Fallback();
        }
        effect = &file->effects[at];
        if (!AppendEffect(ctx, *effect, &layers)) return Fallback();
        // The bits are added to what the caller holds, so it must initialise the word itself; they
        // are set only once the effect's layers are in.
        if (effect->flags & AMET_EFFECT_COLOR_SUBMODELS) *resultFlags |= MDL_RESULT_COLOR_SUBMODELS;
        if (effect->flags & AMET_EFFECT_TEX_TRANSFORM) *resultFlags |= MDL_RESULT_TEX_TRANSFORM;
    }
    // Tested after the effect, since a material without layers of its own can still be drawn by
    // the effect's.
    if (!layers.count) return Fallback();
    const uint32_t creation = mtl.flags[0] | ctx.creationFlags;
    if (mtl.pixelShader == 1 || mtl.pixelShader == 2)
        if (HGrMaterial material = ModelMtlCreateShaded(layers, creation, mtl.blendOp, effect, false))
            return material;
    return Fixed(layers, creation, mtl.blendOp);
}

// The order of the attempts decides the result where several forms would accept the same layers.
// The arrays are not changed between attempts, and the layered build without an effect is the last
// resort.
HGrMaterial ModelMtlBuildAlpha(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl, uint32_t* resultFlags) {
    MdlMtlLayers layers;
    if (!OwnLayers(ctx, mtl, &layers) || !layers.count) return Fallback();
    const uint32_t creation = mtl.flags[0] | ctx.creationFlags;
    if (mtl.pixelShader == 1 || mtl.pixelShader == 2)
        if (HGrMaterial material = ModelMtlCreateShaded(layers, creation, 15, nullptr, true)) return material;
    if (HGrMaterial material = ModelMtlCreateStages(layers, creation, mtl.blendOp)) return material;
    // ModelMtlCreateStages has turned this pair down because op 5 is neither 13 nor 14. It is
    // drawn in one pass with the layers swapped, so layer 1 takes the first stage.
    if (layers.count == 2 && layers.ops[0] == 0 && layers.ops[1] == 5 && (layers.flags[1] & 0x22) == 0x22) {
        const uint32_t bufferOp = 7, stageCount = 2;
        const uint32_t argFlags[2] = {0xC03, 9}, colorOp[2] = {ModulateOp(), 19}, alphaOp[2] = {0, 0};
        const uint32_t texFlags[2] = {layers.flags[1] & ~0x7Bu, layers.flags[0] & ~0x7Bu};
        const HGrTexture textures[2] = {layers.textures[1], layers.textures[0]};
        const int32_t texArray[2] = {layers.texArray[1], layers.texArray[0]};
        const int32_t transforms[2] = {layers.transforms[1], layers.transforms[0]};
        // The test does not depend on order, so the fixed build at the end would refuse the same
        // sets.
        if (!CoordSetsFit(2, texArray)) return nullptr;
        if (HGrMaterial material = Validated(GrMaterialCreateMultiPass(
                1, &bufferOp, &stageCount, 2, argFlags, textures, colorOp, alphaOp, texFlags, texArray,
                transforms, creation, ModelMtlPickSort(mtl.blendOp, 0))))
            return material;
    }
    if (HGrMaterial material = ModelMtlCreateSinglePass(layers, creation, mtl.blendOp)) return material;
    return ModelMtlBuildLayered(ctx, mtl, 0, resultFlags);
}

HGrMaterial ModelMtlBuildKind2(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl) {
    MdlMtlLayers layers;
    if (!OwnLayers(ctx, mtl, &layers) || !layers.count) return Fallback();
    const uint32_t creation = ctx.creationFlags | 0x10;
    // OwnLayers guarantees room for this entry. Its coordinate source of -1 names no set, so it
    // cannot upset the set test.
    const unsigned n = layers.count++;
    layers.textures[n] = ModelTexColor(MDL_COLOR_CLEAR);
    layers.ops[n] = 1;
    layers.flags[n] = 0;
    layers.texArray[n] = -1;
    layers.transforms[n] = 0;
    if (mtl.pixelShader == 1 || mtl.pixelShader == 2)
        if (HGrMaterial material = ModelMtlCreateShaded(layers, creation, mtl.blendOp, nullptr, false))
            return material;
    // A first op other than 0 keeps all the layers. With op 0 the material shrinks to one white
    // layer with layer 0's flags and coordinates, so a layer 0 on set 1 is then refused by the set
    // test.
    if (layers.ops[0] != 0) return Fixed(layers, creation, 0);
    const HGrTexture white = ModelTexColor(MDL_COLOR_WHITE);
    return ModelMtlCreateFixed(1, &white, &layers.ops[0], &layers.flags[0], &layers.texArray[0],
                               &layers.transforms[0], creation, 0);
}

HGrMaterial ModelMtlBuildMipView(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl) {
    MdlMtlLayers layers;
    if (!OwnLayers(ctx, mtl, &layers) || !layers.count) return Fallback();
    // OwnLayers has already checked the stage range, so the stages can be read again by index. The
    // mip view replaces blit and base textures alike.
    for (unsigned i = 0; i < layers.count; ++i) {
        const unsigned index =
            ctx.geometry->m_layeredStages[mtl.firstStage + i].texIndex & MDL_TEX_INDEX_MASK;
        layers.textures[i] = index < ctx.textures->mipView.size() ? ctx.textures->mipView[index]
                                                                  : ModelTexColor(MDL_COLOR_MISSING);
        layers.flags[i] |= 0x10000;
    }
    return Fixed(layers, mtl.flags[0], mtl.blendOp);
}

HGrMaterial ModelMtlBuildBinaryMipView(const MdlMtlContext& ctx, unsigned index) {
    BinaryRun run;
    if (!FindRun(*ctx.geometry, index, &run)) return Fallback();
    std::vector<HGrTexture> textures(run.refCount);
    for (unsigned i = 0; i < run.refCount; ++i) {
        const unsigned texIndex = ctx.geometry->m_binaryStages[run.firstRef + i].value & MDL_TEX_INDEX_MASK;
        textures[i] = texIndex < ctx.textures->mipView.size() ? ctx.textures->mipView[texIndex]
                                                              : ModelTexColor(MDL_COLOR_MISSING);
    }
    const std::vector<uint32_t> transforms = RunTransforms(run);
    return ModelMtlCreateFromFile(ctx.modelName, run.name->c_str(), run.refCount, textures.data(),
                                  run.transformCount, transforms.data(),
                                  ctx.geometry->m_binaryMtls[index].flags[0]);
}

// The entry handed out points into the effect file's tables and lives only as long as they do. It
// stays null on each fallback and for the material's own file, so the caller can tell whether a
// replacement was chosen.
HGrMaterial ModelMtlBuildBinary(const MdlMtlContext& ctx, unsigned index, uint32_t key,
                                const AmetBinaryEntry** entryOut) {
    *entryOut = nullptr;
    BinaryRun run;
    if (!FindRun(*ctx.geometry, index, &run)) return Fallback();
    const uint32_t creation = ctx.creationFlags | ctx.geometry->m_binaryMtls[index].flags[0];
    const std::vector<uint32_t> transforms = RunTransforms(run);
    std::vector<HGrTexture> own(run.refCount);
    for (unsigned i = 0; i < run.refCount; ++i) {
        const MdlBinaryStage& ref = ctx.geometry->m_binaryStages[run.firstRef + i];
        own[i] = LayerTexture(ctx, ref.value, ref.mode);
    }
    const AmetFile* file = ctx.effects->file.get();
    // Unlike in the layered build, a key without a loaded effect file still gives the material's
    // own look; a key that a loaded file does not know falls back.
    if (!key || !file)
        return ModelMtlCreateFromFile(ctx.modelName, run.name->c_str(), run.refCount, own.data(),
                                      run.transformCount, transforms.data(), creation);
    const int effect = AmetFindEffect(*file, key);
    if (effect < 0) {
        LogMsg(LOG_ERROR, "no effect found for 0x%x", key);
        return Fallback();
    }
    std::u16string materialPath;
    const AmetBinaryEntry* entry = FindEntry(ctx, *file, effect, run, key, &materialPath);
    if (!entry) return Fallback();
    // Why: the replacement file is named by the effect file; it must stay under the texture root.
    if (!(file->flags & AMET_FLAG_FILE_IDS) && !AmetPathInsideRoot(entry->path)) {
        LogMsg(LOG_ERROR, u"ModelMtl: effect material '%s' is not under the texture root",
               entry->path.c_str());
        return Fallback();
    }
    std::vector<HGrTexture> textures(entry->texType.size());
    // The entry's list replaces the material's own textures in number and order: an own texture
    // appears only where the list names it, by its position in the run. One bad reference rejects
    // the whole material.
    for (size_t i = 0; i < textures.size(); ++i) {
        const uint32_t type = entry->texType[i], at = entry->texIndex[i];
        if (type == AMET_TEX_EFFECT && at < ctx.effects->textures.size() && ctx.effects->textures[at]) {
            textures[i] = ctx.effects->textures[at];
        } else if (type == AMET_TEX_OWN && at < own.size()) {
            textures[i] = own[at];
        } else {
            LogMsg(LOG_ERROR, "ModelMtl: effect texture %u (type %u, index %u) is out of range", (unsigned)i,
                   type, at);
            return Fallback();
        }
    }
    *entryOut = entry;
    // The transforms are still those of the material's own run, as the entry replaces only the
    // file and the textures.
    return ModelMtlCreateFromFile(nullptr, materialPath.c_str(), (unsigned)textures.size(), textures.data(),
                                  run.transformCount, transforms.data(), creation);
}
