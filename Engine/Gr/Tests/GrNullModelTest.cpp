// GrNullModelTest.cpp: the headless core's textures and models keep what they were made with and live as
// long as their references; the headless device records the cursor it shows and the models it draws.
#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

namespace {

const uint8_t BITS[32 * 32 / 2] = {};
const GrImageDims DIMS = {32, 32};

unsigned Live(unsigned kind) {
    return GrNullLiveCount(kind);
}

} // namespace

TEST(GrNullTexture, FileTexturesAreSharedByNameUntilTheLastReferenceGoes) {
    const unsigned before = Live(GR_NULL_TEXTURES);
    HGrTexture a = GrTextureCreateFromFile(u"Cursor.tex", 0x44);
    HGrTexture b = GrTextureCreateFromFile(u"Cursor.tex", 0x44);
    HGrTexture other = GrTextureCreateFromFile(u"Other.tex", 0x44);
    GrNullTextureInfo infoA, infoB, infoOther;
    GrNullTextureGetInfo(a, &infoA);
    GrNullTextureGetInfo(b, &infoB);
    GrNullTextureGetInfo(other, &infoOther);
    EXPECT_EQ(infoA.number, infoB.number);
    EXPECT_NE(infoA.number, infoOther.number);
    EXPECT_TRUE(infoA.fromFile);
    EXPECT_EQ(infoA.flags, 0x44u);
    EXPECT_EQ(Live(GR_NULL_TEXTURES), before + 2);
    HandleClose(a);
    HandleClose(b);
    HandleClose(other);
    EXPECT_EQ(Live(GR_NULL_TEXTURES), before);
    // The name is free again: a new load is a new texture.
    HGrTexture again = GrTextureCreateFromFile(u"Cursor.tex", 0x44);
    GrNullTextureInfo infoAgain;
    GrNullTextureGetInfo(again, &infoAgain);
    EXPECT_NE(infoAgain.number, infoA.number);
    HandleClose(again);
}

TEST(GrNullTexture, ClonesAndCopiesCarryTheImage) {
    HGrTexture source = GrTextureCreate(BITS, GR_FORMAT_BLOCK4, &DIMS, 1, 0x44);
    HGrTexture clone = GrTextureClone(source);
    HGrTexture file = GrTextureCreateFromFile(u"Arrow.tex", 0x44);
    GrNullTextureInfo s, c, f;
    GrNullTextureGetInfo(source, &s);
    GrNullTextureGetInfo(clone, &c);
    GrNullTextureGetInfo(file, &f);
    EXPECT_NE(c.number, s.number);
    EXPECT_EQ(c.image, s.number);
    EXPECT_EQ(c.format, GR_FORMAT_BLOCK4);
    EXPECT_FALSE(c.fromFile);
    GrTextureCopy(clone, nullptr, file, 0);
    GrNullTextureGetInfo(clone, &c);
    EXPECT_EQ(c.image, f.number);
    GrNullTextureGetInfo(source, &s);
    EXPECT_EQ(s.image, s.number); // the source keeps its own
    HandleClose(source);
    HandleClose(clone);
    HandleClose(file);
}

TEST(GrNullModel, HoldsItsPartsAndSwitchesMaterials) {
    const unsigned before[GR_NULL_OBJECT_KINDS] = {Live(0), Live(1), Live(2), Live(3)};
    HGrTexture first = GrTextureCreate(BITS, GR_FORMAT_BLOCK4, &DIMS, 1, 0);
    HGrTexture second = GrTextureClone(first);
    HGrTexture file = GrTextureCreateFromFile(u"Image.tex", 0);
    GrTextureCopy(second, nullptr, file, 0);
    HandleClose(file);
    const float vertices[4 * 5] = {};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t op = 7, layerFlags = 18;
    HGrMaterial materialA = GrMaterialCreate(1, &first, &op, &layerFlags, 0, 0, 0x20003e0, 11);
    HGrMaterial materialB = GrMaterialCreate(1, &second, &op, &layerFlags, 0, 0, 0x20003e0, 11);
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &materialA, 0, 0);
    HandleClose(geoset);
    HandleClose(first);
    GrNullTextureInfo info;
    GrNullTextureGetInfo(second, &info);
    EXPECT_NE(GrNullModelImage(model, 0), 0u);
    GrModelSetSubmodelMaterial(model, 0, materialB);
    EXPECT_EQ(GrNullModelImage(model, 0), info.image);
    HandleClose(materialA);
    HandleClose(materialB);
    HandleClose(second);
    EXPECT_EQ(Live(GR_NULL_MODELS), before[GR_NULL_MODELS] + 1);
    HandleClose(model);
    for (unsigned kind = 0; kind < GR_NULL_OBJECT_KINDS; ++kind) EXPECT_EQ(Live(kind), before[kind]) << kind;
}

TEST(GrNullDevice, RecordsTheCursorAndTheModelsDrawn) {
    HGrDevice device = GrNullDeviceCreate();
    EXPECT_FALSE(GrNullDeviceGetCursor(device, nullptr, nullptr));
    HGrTexture texture = GrTextureCreate(BITS, GR_FORMAT_BLOCK4, &DIMS, 1, 0x44);
    GrNullTextureInfo info;
    GrNullTextureGetInfo(texture, &info);
    const GrPixel hot = {3, 4};
    GrDeviceSetCursor(device, texture, &hot);
    uint32_t image = 0;
    GrPixel shown = {};
    EXPECT_TRUE(GrNullDeviceGetCursor(device, &image, &shown));
    EXPECT_EQ(image, info.image);
    EXPECT_EQ(shown.x, 3);
    EXPECT_EQ(shown.y, 4);
    GrDeviceSetCursor(device, nullptr, nullptr);
    EXPECT_TRUE(GrNullDeviceGetCursor(device, &image, &shown));
    EXPECT_EQ(image, 0u);
    EXPECT_EQ(GrDeviceDrawModels(device, 0, nullptr, 1), 0u);
    EXPECT_EQ(GrDeviceDrawModels(nullptr, 0, nullptr, 1), 0u); // no device: nothing queued, nothing recorded
    uint32_t calls[4] = {};
    ASSERT_EQ(GrNullDeviceGetCalls(device, calls, 4), 3u);
    EXPECT_EQ(calls[0], (uint32_t)GR_NULL_CALL_SET_CURSOR);
    EXPECT_EQ(calls[1], (uint32_t)GR_NULL_CALL_SET_CURSOR);
    EXPECT_EQ(calls[2], (uint32_t)GR_NULL_CALL_DRAW_MODELS);
    HandleClose(texture);
    HandleClose(device);
}

TEST(GrNullDevice, OneAdapterWithTheFlagsSet) {
    uint32_t flags = 0;
    wchar name[8] = {};
    EXPECT_EQ(GrDeviceEnumAdapter(0, 0, 8, name, &flags, nullptr), 1u);
    EXPECT_EQ(flags, GR_ADAPTER_HW_CURSOR);
    GrNullSetAdapterFlags(0);
    EXPECT_EQ(GrDeviceEnumAdapter(0, 0, 0, nullptr, &flags, nullptr), 1u);
    EXPECT_EQ(flags, 0u);
    GrNullSetAdapterFlags(GR_ADAPTER_HW_CURSOR);
    flags = 7;
    EXPECT_EQ(GrDeviceEnumAdapter(0, 1, 0, nullptr, &flags, nullptr), 0u);
    EXPECT_EQ(flags, 7u);
}

TEST(GrNullDevice, TheAdapterReportsItsVideoMemory) {
    GrAdapterInfo info = {1};
    EXPECT_EQ(GrDeviceEnumAdapter(0, 0, 0, nullptr, nullptr, &info), 1u);
    EXPECT_EQ(info.videoMemoryBytes, 0u);
    GrNullSetAdapterMemory(64ull << 20);
    EXPECT_EQ(GrDeviceEnumAdapter(0, 0, 0, nullptr, nullptr, &info), 1u);
    EXPECT_EQ(info.videoMemoryBytes, 64ull << 20);
    GrNullSetAdapterMemory(0);
}

TEST(GrNullCore, RecordsTheCallsThatNameNoDevice) {
    GrNullCoreReset();
    HGrTexture texture = GrTextureCreate(BITS, GR_FORMAT_BLOCK4, &DIMS, 1, 0x44);
    HGrTexture file = GrTextureCreateFromFile(u"Cursor.tex", 0x44);
    GrTextureCopy(texture, nullptr, file, 0);
    GrNullTextureInfo info, fileInfo;
    GrNullTextureGetInfo(texture, &info);
    GrNullTextureGetInfo(file, &fileInfo);
    GrNullCoreCall calls[3] = {};
    ASSERT_EQ(GrNullCoreGetCalls(calls, 3), 3u);
    EXPECT_EQ(calls[0].call, (uint32_t)GR_NULL_CALL_TEXTURE_CREATE);
    EXPECT_EQ(calls[0].target, info.number);
    EXPECT_EQ(calls[0].values[0], (float)GR_FORMAT_BLOCK4);
    EXPECT_EQ(calls[0].values[3], (float)0x44);
    EXPECT_EQ(calls[1].call, (uint32_t)GR_NULL_CALL_TEXTURE_FROM_FILE);
    EXPECT_EQ(calls[2].call, (uint32_t)GR_NULL_CALL_TEXTURE_COPY);
    EXPECT_EQ(calls[2].values[0], (float)fileInfo.number);
    HandleClose(file);
    HandleClose(texture);
    GrNullCoreReset();
}
