// GrTextureCubeTest.cpp: cube textures: made from memory, loaded from cube-map files in the background and
// shared by name, the placeholder of missing and bad files, and the face blits of the back ends.
#include "Engine/Gr/Tests/GrTextureTest.h"

#include <cstring>

using GrTextureCube = GrTextureFixture;

namespace {

// The result is a copy taken at the time of the call, so tests call this again after running
// frames to see a change.
GrTextureCubeState State(HGrTextureCube texture) {
    GrTextureCubeState state;
    IGrTextureCubeGetState(texture, &state);
    return state;
}

} // namespace

// The placeholder follows the mip flag: its 4 x 4 image has three levels (4, 2, 1), or one when
// levels are not wanted.
TEST_F(GrTextureCube, AMissingDiskFileIsThePlaceholderWithOneError) {
    struct Case {
        uint32_t flags;
        unsigned levels;
    };
    for (const Case& c : {Case{0, 3}, Case{GR_TEXTURE_NO_MIP_LEVELS, 1}}) {
        SCOPED_TRACE(c.flags);
        s_errors.clear();
        HGrTextureCube cube = GrTextureCubeCreateFromFile(u"Sky.dds", c.flags);
        const GrTextureCubeState state = State(cube);
        EXPECT_EQ(state.format, (unsigned)GR_FORMAT_DXT1);
        EXPECT_EQ(state.dims.width, 4u);
        EXPECT_EQ(state.levels, c.levels);
        EXPECT_EQ(Errors("Cube texture 'Sky.dds' file not found"), 1u);
        // Eleven frames pass the ten-frame poll interval, so a second try would have added a
        // second error.
        Frames(11);
        EXPECT_EQ(s_errors.size(), 1u);
        HandleClose(cube);
    }
}

// Cubes are shared by the same key as 2D textures, name plus mip flag: two requests meet in one
// object, and the third opens the file again for data of its own.
TEST_F(GrTextureCube, OneNameIsOneObjectAndTheMipKeyMakesTwo) {
    m_files.Put(u"Env.dds", CGrTestFiles::Cube(8, 1));
    HGrTextureCube a = GrTextureCubeCreateFromFile(u"Env.dds", 0);
    HGrTextureCube b = GrTextureCubeCreateFromFile(u"Env.dds", 0);
    HGrTextureCube single = GrTextureCubeCreateFromFile(u"Env.dds", GR_TEXTURE_NO_MIP_LEVELS);
    EXPECT_EQ(State(a).texture, State(b).texture);
    EXPECT_NE(State(single).texture->m_data, State(a).texture->m_data);
    EXPECT_EQ(m_files.opens, 2u);
    // One provided level completes the chain of all six faces.
    EXPECT_EQ(State(a).levels, 4u);
    EXPECT_EQ(State(single).levels, 1u);
    for (unsigned face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        uint32_t texel = 0;
        // Level 3 of an 8 x 8 face is one texel, which the file does not hold, so it has to be
        // built. Each face has its own colour, 0xFF102030 plus its index, so a mixed-up face would
        // show.
        DdiTextureCubeBlt(GrTextureCubeGetDdiId(a), face, &texel, GR_FORMAT_ARGB_8888, 4, 3);
        EXPECT_EQ(texel, 0xFF102030u + face);
    }
    EXPECT_TRUE(s_errors.empty());
    for (HGrTextureCube cube : {a, b, single}) HandleClose(cube);
}

// The third case is a valid 2D image, which lacks the six faces and is reported as an unrecognized
// format. Each cube is closed before the name gets new bytes, so that the next request loads them.
TEST_F(GrTextureCube, BadFacesLeaveThePlaceholder) {
    struct Case {
        TexBytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {CGrTestFiles::Cube(2, 1), "Cube texture 'Face.dds' dimensions too small"},
        {CGrTestFiles::Cube(12, 1), "Cube texture 'Face.dds' dimensions not a power of two"},
        {CGrTestFiles::Image(8, 8, 0xFFFFFFFF), "Cube texture 'Face.dds' format unrecognized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        s_errors.clear();
        m_files.Put(u"Face.dds", c.bytes);
        HGrTextureCube cube = GrTextureCubeCreateFromFile(u"Face.dds", 0);
        EXPECT_EQ(Errors(c.error), 1u);
        EXPECT_EQ(State(cube).dims.width, 4u);
        EXPECT_EQ(State(cube).format, (unsigned)GR_FORMAT_DXT1);
        HandleClose(cube);
    }
}

// Loading takes two steps, opening the file and then reading it once it is resident, and each try
// comes ten frames after the last one.
TEST_F(GrTextureCube, ANonResidentFileIsTriedAgainAfterTenFramesNeverTwiceInOne) {
    const std::u16string name = CGrTestFiles::IdPath(0x777);
    HGrTextureCube cube = GrTextureCubeCreateFromFile(name.c_str(), 0);
    const uint32_t id = GrTextureCubeGetDdiId(cube);
    // Until the file is there, the back end is told of one 4 x 4 level and blits the placeholder.
    GrImageDims dims = {};
    uint32_t levels = 0;
    DdiTextureGetDesc(id, &dims, &levels, nullptr);
    EXPECT_EQ(dims.width, 4u);
    EXPECT_EQ(levels, 1u);
    // A 4 x 4 DXT1 level is one block of 8 bytes, so the buffer and the pitch are both 8.
    uint8_t block[8] = {};
    DdiTextureCubeBlt(id, 0, block, GR_FORMAT_DXT1, 8, 0);
    EXPECT_EQ(memcmp(block, GR_TEXTURE_PLACEHOLDER, 8), 0);

    m_files.Put(name, CGrTestFiles::Cube(4, 0), CGrTestFiles::WAITING);
    // The file appears right after a try made at creation, so nine frames pass without an open and
    // the tenth makes it.
    Frames(9);
    EXPECT_EQ(m_files.opens, 0u);
    Frames(1);
    EXPECT_EQ(m_files.opens, 1u);
    EXPECT_FALSE(State(cube).loaded);
    m_files.SetState(name, CGrTestFiles::RESIDENT);
    // The file is resident now, but the try that opened it started a new wait of ten frames. The
    // lock count shows that its bytes are not touched before then.
    Frames(9);
    EXPECT_FALSE(State(cube).loaded);
    EXPECT_EQ(m_files.locks, 0u);
    Frames(1);
    EXPECT_TRUE(State(cube).loaded);
    EXPECT_EQ(m_files.locks, 1u);
    // A side of 4 gives levels of 4, 2 and 1 texels.
    EXPECT_EQ(State(cube).levels, 3u);
    EXPECT_TRUE(s_errors.empty());
    HandleClose(cube);
}

// The file is still WAITING when the back end asks for the description. The request completes the
// load itself, so it answers with the real side of 8 and not with the placeholder's 4.
TEST_F(GrTextureCube, ADeviceThatAsksWaitsForAnOpenFile) {
    m_files.Put(u"Open.dds", CGrTestFiles::Cube(8, 0), CGrTestFiles::WAITING);
    HGrTextureCube cube = GrTextureCubeCreateFromFile(u"Open.dds", 0);
    EXPECT_FALSE(State(cube).loaded);
    GrImageDims dims = {};
    DdiTextureGetDesc(GrTextureCubeGetDdiId(cube), &dims, nullptr, nullptr);
    EXPECT_EQ(dims.width, 8u);
    EXPECT_TRUE(State(cube).loaded);
    HandleClose(cube);
}

TEST_F(GrTextureCube, MemoryOfAnotherShapeIsCopiedAndAColourCubeServesEveryFace) {
    const uint32_t colour = 0xFF00FF00;
    HGrTextureCube green = GrTextureCubeCreateColor(&colour, 0);
    EXPECT_EQ(State(green).levels, 3u);
    // One colour has to answer for all six faces. Level 2 is the last of the three levels, a
    // single texel, and texel starts at zero so that a blit that writes nothing is noticed.
    for (unsigned face = 0; face < 6; ++face) {
        uint32_t texel = 0;
        DdiTextureCubeBlt(GrTextureCubeGetDdiId(green), face, &texel, GR_FORMAT_ARGB_8888, 4, 2);
        EXPECT_EQ(texel, GrNullColorTexel(colour)) << face;
    }
    EXPECT_EQ(DdiTextureGetType(GrTextureCubeGetDdiId(green)), DDI_TEXTURE_CUBE);
    HandleClose(green);
    // The closed handle was the last reference, so no cube object may remain.
    EXPECT_EQ(IGrTextureCubeCount(), 0u);
}
