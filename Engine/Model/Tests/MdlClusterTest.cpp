// MdlClusterTest.cpp: cluster models checked, their geosets handed out and their textures shared by file.
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class MdlClusterTest : public MdlModelFixture {
protected:
    // A cluster model: one geoset, one layered material of one stage with operation 7 on texture.
    static MdlDesc Cluster(const std::u16string& texture, uint8_t materialFlags = 0x1) {
        MdlDesc desc;
        MdlDescLayeredMtl material;
        material.flags = materialFlags;
        material.stages = {MdlDescStage{}};
        material.stages[0].texOp = 7;
        desc.layered = {material};
        desc.textureNames = {texture};
        return desc;
    }
    // Writes desc as the disk file folder/name under the fixture's folder; its path.
    std::u16string WriteDisk(const std::string& folder, const std::string& name, const MdlDesc& desc) {
        std::filesystem::create_directories(m_folder + "/" + folder);
        const std::string path = m_folder + "/" + folder + "/" + name;
        const std::vector<uint8_t> bytes = MdlWriteFile(desc);
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return Wide(path);
    }
    struct Result {
        std::vector<HGrGeoset> geosets;
        std::vector<uint32_t> indices, flags;
        std::vector<HGrTexture> textures;
        unsigned count = 99;
    };
    Result Run(const std::vector<std::u16string>& names) {
        std::vector<const wchar*> pointers;
        for (const std::u16string& name : names) pointers.push_back(name.c_str());
        Result r;
        const size_t n = names.size();
        r.geosets.assign(n, (HGrGeoset)(uintptr_t)1);
        r.indices.assign(n, 77);
        r.flags.assign(n, 77);
        r.textures.assign(n, (HGrTexture)(uintptr_t)1);
        GetClusterInfo((unsigned)n, pointers.data(), r.geosets.data(), &r.count, r.indices.data(),
                       r.textures.data(), r.flags.data());
        return r;
    }
    static void Close(Result* r) {
        for (HGrGeoset g : r->geosets) HandleCloseIfValid(g);
        for (HGrTexture t : r->textures) HandleCloseIfValid(t);
    }
};

TEST_F(MdlClusterTest, TexturesAreSharedByNameAndFolder) {
    const std::u16string a1 = WriteDisk("a", "grass.mdl", Cluster(u"blade.dds"));
    const std::u16string a2 = WriteDisk("a", "GRASS2.mdl", Cluster(u"BLADE.dds"));
    const std::u16string b1 = WriteDisk("b", "grass.mdl", Cluster(u"blade.dds"));
    const std::u16string other = WriteDisk("b", "fern.mdl", Cluster(u"fern.dds"));
    const std::u16string absolute = WriteDisk("c", "x.mdl", Cluster(Wide(m_folder + "/a/blade.dds")));
    Result r = Run({a1, a2, b1, other, absolute});
    // Same folder, same name (any case): one texture; another folder: another texture. An absolute name takes
    // its own folder, which is a's: shared with a's entry only when the names are equal, which they are not
    // here.
    EXPECT_EQ(r.indices, (std::vector<uint32_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(r.count, 4u);
    for (unsigned i = 0; i < 5; ++i) EXPECT_TRUE(r.geosets[i]) << i;
    for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(r.textures[i]) << i;
    EXPECT_EQ(r.textures[4], nullptr); // the unused tail
    // The geoset handed out is the geometry's shared level-0 geoset; the records were released at once.
    EXPECT_EQ(MdlCacheCount(), 0u);
    Close(&r);
}

TEST_F(MdlClusterTest, OnlyClusterModelsGetAGeoset) {
    MdlDesc two = Cluster(u"t.dds");
    two.geosets.push_back(MdlDescGeoset{});
    MdlDesc twoMaterials = Cluster(u"t.dds");
    twoMaterials.layered.push_back(twoMaterials.layered[0]);
    twoMaterials.layered[1].stages[0].texIndex = 0;
    MdlDesc otherOp = Cluster(u"t.dds");
    otherOp.layered[0].stages[0].texOp = 4;
    MdlDesc otherFlags = Cluster(u"t.dds", 0x1 | 0x4);
    MdlDesc layerFlag = Cluster(u"t.dds");
    layerFlag.layered[0].stages[0].layerFlags = 0x1 | 0x40; // a transform flag
    MdlDesc withMode = Cluster(u"t.dds");
    withMode.modeWord = 1;
    const struct {
        const char* name;
        const MdlDesc* desc;
    } refused[] = {{"two geosets", &two},       {"two materials", &twoMaterials},
                   {"operation 4", &otherOp},   {"material flags", &otherFlags},
                   {"layer flags", &layerFlag}, {"a mode word", &withMode}};
    for (const auto& c : refused) {
        const std::u16string path = WriteDisk("r", std::string(c.name) + ".mdl", *c.desc);
        const std::u16string good = WriteDisk("r", "good.mdl", Cluster(u"t.dds"));
        GrLogCapture log;
        Result r = Run({path, Wide(m_folder + "/missing.mdl"), good});
        EXPECT_EQ(r.geosets[0], nullptr) << c.name;
        EXPECT_EQ(r.indices[0], 0u) << c.name;
        EXPECT_EQ(r.geosets[1], nullptr) << c.name; // a file that does not open
        EXPECT_TRUE(r.geosets[2]) << c.name;        // the others are unaffected
        EXPECT_EQ(r.count, 1u) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "GetClusterInfo failed on"), 1u) << c.name;
        Close(&r);
    }
}

TEST_F(MdlClusterTest, FlagsAndTheCullingNotice) {
    MdlDesc classed = Cluster(u"t.dds", 0); // no disable-culling flag: accepted after a Perf line
    classed.classFlags = 0x1000;
    classed.geosets[0].texSets = 5; // texture set 4 is vertex format bit 0x100
    GrLogCapture log;
    Result r = Run({WriteDisk("f", "classed.mdl", classed), WriteDisk("f", "plain.mdl", Cluster(u"t.dds"))});
    EXPECT_TRUE(r.geosets[0]);
    EXPECT_EQ(r.flags[0], (uint32_t)(MDL_CLUSTER_CLASS_0x1000 | MDL_CLUSTER_VERTEX_EXTRA));
    EXPECT_EQ(r.flags[1], 0u);
    EXPECT_EQ(log.Count(LOG_PERF, "doesn't use GR_MATERIAL_DISABLE_CULLING"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GetClusterInfo"), 0u);
    Close(&r);
}

} // namespace
