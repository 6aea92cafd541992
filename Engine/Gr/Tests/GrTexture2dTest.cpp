// GrTexture2dTest.cpp: 2D textures: files shared by name and loaded in the background within the frame's
// budget, missing and bad files, the changes and their queue, how devices learn of changes, and saving.
#include "Engine/Gr/Tests/GrTextureTest.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"

#include <filesystem>

using GrTexture2d = GrTextureFixture;

// The cache key is the file name plus the mip flag. Requests that match in both share one object,
// and a modifiable request shares the image only until its first change.
TEST_F(GrTexture2d, OneFileIsOneTextureAndTheMipKeyMakesTwo) {
    m_files.Put(u"Art\\a.dds", CGrTestFiles::Image(16, 16, 0xFF0000FF));
    // Both calls return a handle, and each handle is closed at the end of the test.
    // HandleGetObject looks behind the handles to show that they lead to one object, so the file
    // is opened once.
    HGrTexture a = GrTextureCreateFromFile(u"Art\\a.dds", 0);
    HGrTexture b = GrTextureCreateFromFile(u"Art\\a.dds", 0);
    EXPECT_EQ(HandleGetObject(a, GR_TEXTURE_HANDLE_KEY), HandleGetObject(b, GR_TEXTURE_HANDLE_KEY));
    EXPECT_EQ(m_files.opens, 1u);
    // A side of 16 gives levels of 16, 8, 4, 2 and 1 texels, which makes five.
    EXPECT_EQ(Levels(GrTextureGetDdiId(a)), 5u); // the missing levels were built

    // GR_TEXTURE_NO_MIP_LEVELS makes this a different texture with an id of its own, so the same
    // file is opened a second time and keeps its single level.
    HGrTexture single = GrTextureCreateFromFile(u"Art\\a.dds", GR_TEXTURE_NO_MIP_LEVELS);
    EXPECT_NE(GrTextureGetDdiId(single), GrTextureGetDdiId(a));
    EXPECT_EQ(Levels(GrTextureGetDdiId(single)), 1u);
    EXPECT_EQ(m_files.opens, 2u);

    // Modifiable requests get objects of their own on the shared image until they change it.
    HGrTexture m1 = GrTextureCreateFromFile(u"Art\\a.dds", GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture m2 = GrTextureCreateFromFile(u"Art\\a.dds", GR_TEXTURE_ENABLE_MODIFICATION);
    EXPECT_NE(HandleGetObject(m1, GR_TEXTURE_HANDLE_KEY), HandleGetObject(m2, GR_TEXTURE_HANDLE_KEY));
    EXPECT_EQ(GrTextureGetDdiId(m1), GrTextureGetDdiId(a));
    // The change gives m2 an image and id of its own. It must not write into the shared image,
    // because a, b and m1 still read it, so the texel of a is checked along with that of m2.
    GrTextureAdjustColor(m2, 0.5f, 1, 0, 1, 1);
    EXPECT_NE(GrTextureGetDdiId(m2), GrTextureGetDdiId(a));
    EXPECT_EQ(GrNullTextureTexel(a, 0, 0), 0xFF0000FFu);
    EXPECT_NE(GrNullTextureTexel(m2, 0, 0), 0xFF0000FFu);
    EXPECT_TRUE(s_errors.empty());
    for (HGrTexture texture : {a, b, single, m1, m2}) HandleClose(texture);
}

// A missing disk file fails for good at the request: the texture is ready at once with a 4 x 4
// DXT1 placeholder whose texels have zero alpha. The error belongs to the request, so asking again
// after the first handle is closed logs it again.
TEST_F(GrTexture2d, AMissingDiskFileLogsPerRequestAndIsTransparent) {
    for (unsigned request = 1; request <= 2; ++request) {
        HGrTexture texture = GrTextureCreateFromFile(u"Missing.tga", 0);
        // The errors are not cleared between rounds, so the count equals the number of requests
        // made so far: 1, then 2.
        EXPECT_EQ(Errors("Texture 'Missing.tga' file not found"), request);
        const uint32_t id = GrTextureGetDdiId(texture);
        EXPECT_TRUE(GrTextureIsReady(texture));
        EXPECT_EQ(Dims(id).width, 4u);
        EXPECT_EQ(Format(id), (unsigned)GR_FORMAT_DXT1);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x) EXPECT_EQ(GrNullTextureTexel(texture, x, y) >> 24, 0u);
        // Later frames do not try again.
        Frames(12);
        // Twelve frames are more than the ten between two polls of a file, so a texture still
        // waiting for its file would have been tried again and logged by now.
        EXPECT_EQ(Errors("file not found"), request);
        HandleClose(texture);
    }
}

// A file that opens but cannot be used is reported during the create call, with no frame run in
// between, and the texture falls back to the 4 x 4 DXT1 placeholder instead of failing the
// request.
TEST_F(GrTexture2d, BadFilesBecomeThePlaceholderWithTheirError) {
    struct Case {
        TexBytes bytes;
        const char* error;
    };
    // The cases are four bytes that are no image, a side of 2, a side of 12, and a lone level
    // whose chain cannot be completed. The last one asks for mip levels, since the create call
    // below passes no flags.
    const Case cases[] = {
        {{1, 2, 3, 4}, "format unrecognized"},
        {CGrTestFiles::Image(2, 2, 0xFFFFFFFF), "dimensions too small"},
        {CGrTestFiles::Image(12, 8, 0xFFFFFFFF), "dimensions not a power of two"},
        // One level of a format whose missing levels cannot be built.
        {CGrTestFiles::Image(8, 8, 0xFFFFFFFF, 1, GR_FORMAT_DXTN), "format unrecognized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        s_errors.clear();
        // All cases use the same name. The texture of the previous case is closed before the next
        // Put, so the new bytes are read rather than an object still held under that name. In the
        // error the id is padded to six digits, 0x000123.
        const std::u16string name = CGrTestFiles::IdPath(0x123);
        m_files.Put(name, c.bytes);
        HGrTexture texture = GrTextureCreateFromFile(name.c_str(), 0);
        EXPECT_EQ(Errors(std::string("Texture '0x000123' ") + c.error), 1u);
        const uint32_t id = GrTextureGetDdiId(texture);
        EXPECT_EQ(Dims(id).width, 4u);
        EXPECT_EQ(Format(id), (unsigned)GR_FORMAT_DXT1);
        // The placeholder ignores changes.
        HandleClose(texture);
    }
}

// A file named by an archive id may still turn up, so its absence is no error. The texture stays
// unready, keeps polling, and takes its image when the file is there. Compare the missing disk
// file, which is given up at once.
TEST_F(GrTexture2d, AMissingArchiveFileWaitsSilentlyAndItsArrivalReleasesIt) {
    const std::u16string name = CGrTestFiles::IdPath(0x4321);
    HGrTexture texture = GrTextureCreateFromFile(name.c_str(), 0);
    const uint32_t id = GrTextureGetDdiId(texture);
    // Until then the device is told of the placeholder.
    EXPECT_EQ(Dims(id).width, 4u);
    EXPECT_EQ(Levels(id), 1u);
    EXPECT_EQ(Format(id), (unsigned)GR_FORMAT_DXT1);
    Build(texture);
    // Thirty frames cover several polls, and none of them may log an error or mark the texture
    // ready.
    Frames(30);
    EXPECT_TRUE(s_errors.empty());
    EXPECT_FALSE(GrTextureIsReady(texture));

    m_files.Put(name, CGrTestFiles::Image(32, 32, 0xFF00FF00), CGrTestFiles::WAITING);
    Frames(10); // opened at the next poll, not resident yet
    EXPECT_EQ(m_files.opens, 1u);
    EXPECT_FALSE(GrTextureIsReady(texture));
    m_files.SetState(name, CGrTestFiles::RESIDENT);
    // Clearing the record here means that the release counted below can come only from the image's
    // arrival.
    DdiRecordClearCalls();
    Frames(10);
    EXPECT_TRUE(GrTextureIsReady(texture));
    // Commands reach the recorder when the device flushes its buffer, so the release cannot be
    // counted before this.
    GrDeviceFlush(m_device);
    // The id stays the same while what it describes goes from 4 to 32 texels wide. The release
    // tells the back end to drop what it holds under that id.
    EXPECT_EQ(Releases(id), 1u);
    EXPECT_EQ(Dims(id).width, 32u);
    // Texel (31, 31) lies outside a 4 x 4 placeholder, so it can be right only if the whole new
    // image is in place.
    EXPECT_EQ(GrNullTextureTexel(texture, 31, 31), 0xFF00FF00u);
    EXPECT_TRUE(s_errors.empty());
    HandleClose(texture);
}

// The create call counts as the first try. The file becomes resident right after it, so nothing
// but the poll interval holds it back: nine frames later it is still unread, and the tenth frame
// reads it.
TEST_F(GrTexture2d, AFileIsPolledAtMostEveryTenFrames) {
    Frames(1);
    m_files.Put(u"poll.dds", CGrTestFiles::Image(8, 8, 0xFFFFFFFF), CGrTestFiles::WAITING);
    HGrTexture texture = GrTextureCreateFromFile(u"poll.dds", 0);
    m_files.SetState(u"poll.dds", CGrTestFiles::RESIDENT);
    Frames(9);
    EXPECT_FALSE(GrTextureIsReady(texture));
    Frames(1);
    EXPECT_TRUE(GrTextureIsReady(texture));
    HandleClose(texture);
}

// The budget decides whether another file may start, not how far the frame may go in total: the
// first two files come to 96 KiB and both are decoded in one frame, while the third finds the 64
// KiB spent.
TEST_F(GrTexture2d, AFrameDecodesUpTo64KiBOfFiles) {
    // 32 KiB, 64 KiB and 32 KiB of texels: the first two fill one frame, the third waits for the next.
    const std::u16string names[3] = {u"one.dds", u"two.dds", u"three.dds"};
    // At four bytes a texel, 128 x 64 is 32 KiB and 128 x 128 is 64 KiB.
    const uint32_t sides[3][2] = {{128, 64}, {128, 128}, {128, 64}};
    HGrTexture textures[3];
    for (unsigned i = 0; i < 3; ++i) {
        m_files.Put(names[i], CGrTestFiles::Image(sides[i][0], sides[i][1], 0xFF000000 | i),
                    CGrTestFiles::WAITING);
        // All three are requested in the same frame, so their next polls fall due together and
        // compete for one budget.
        textures[i] = GrTextureCreateFromFile(names[i].c_str(), 0);
    }
    for (const std::u16string& name : names) m_files.SetState(name, CGrTestFiles::RESIDENT);
    Frames(10);
    EXPECT_TRUE(GrTextureIsReady(textures[0]));
    EXPECT_TRUE(GrTextureIsReady(textures[1]));
    EXPECT_FALSE(GrTextureIsReady(textures[2]));
    // A file put off by the budget goes on in the very next frame and does not wait out another
    // ten.
    Frames(1);
    EXPECT_TRUE(GrTextureIsReady(textures[2]));
    for (HGrTexture texture : textures) HandleClose(texture);
}

// Asking for the description of a texture whose file is open loads it on the spot: no frame runs
// here and the file never leaves WAITING. A texture with no file to open answers with the
// placeholder's size instead.
TEST_F(GrTexture2d, ADeviceThatAsksForAnOpenFileDoesNotWait) {
    m_files.Put(u"asked.dds", CGrTestFiles::Image(8, 8, 0xFF112233), CGrTestFiles::WAITING);
    HGrTexture texture = GrTextureCreateFromFile(u"asked.dds", 0);
    EXPECT_EQ(Dims(GrTextureGetDdiId(texture)).width, 8u);
    EXPECT_TRUE(GrTextureIsReady(texture));
    HandleClose(texture);
}

// Blits are cut to the destination, and the changed areas are gathered into one rectangle until
// the next flush. A blit with nothing left to copy logs an error and adds nothing to that
// rectangle.
TEST_F(GrTexture2d, BlitsClipToBothTexturesAndReportOnlyTheirRectangle) {
    HGrTexture dest = ArgbTexture(32, 32, 0xFF000000, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture source = ArgbTexture(16, 16, 0xFFFFFFFF, 0);
    Build(dest);
    const GrPixel at = {8, 4};
    const GrPixelRect part = {0, 0, 8, 8};
    // This covers x 8 to 16 and y 4 to 12, with the end values excluded.
    GrTextureBlt(dest, &at, source, &part, 0, 0);
    const GrPixel at2 = {28, 20};
    const GrPixelRect whole = {0, 0, 16, 16};
    // From (28, 20) there are 32 - 28 = 4 columns and 32 - 20 = 12 rows left in the destination.
    GrTextureBlt(dest, &at2, source, &whole, 0, 0); // clipped to 4 x 12
    // Each pair of texels straddles the left edge of one blit: 8 is written and 7 is not, 31 is
    // written and 27 is not.
    EXPECT_EQ(GrNullTextureTexel(dest, 8, 4), 0xFFFFFFFFu);
    EXPECT_EQ(GrNullTextureTexel(dest, 7, 4), 0xFF000000u);
    EXPECT_EQ(GrNullTextureTexel(dest, 31, 31), 0xFFFFFFFFu);
    EXPECT_EQ(GrNullTextureTexel(dest, 27, 31), 0xFF000000u);
    // The two areas, (8, 4) to (16, 12) and (28, 20) to (32, 32), are joined into (8, 4) to (32,
    // 32). The record is seven words, hence its size of 28 bytes.
    GrDeviceFlush(m_device);
    const uint32_t id = GrTextureGetDdiId(dest);
    // One rectangle for both changes, no new build.
    EXPECT_EQ(Records(DDI_CMD_UPDATE_TEXTURE_RECT),
              (std::vector<uint32_t>{28, DDI_CMD_UPDATE_TEXTURE_RECT, id, 8, 4, 32, 32}));
    EXPECT_EQ(Releases(id), 0u);
    // Flushing again without a change must send nothing, which shows that the first flush used up
    // the gathered rectangle.
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    EXPECT_EQ(Records(DDI_CMD_UPDATE_TEXTURE_RECT), std::vector<uint32_t>{});

    // Outside the source, or turned inside out: an error and nothing changed.
    const GrPixelRect empty[] = {{16, 0, 32, 16}, {8, 8, 4, 4}, {0, 0, 16, 16}};
    const GrPixel corner = {32, 32}; // the last one lands outside the destination
    // The first two rectangles are at fault themselves and go without a position. The third is a
    // valid source rectangle with x0 of 0, so it gets the corner, which starts exactly where the
    // 32 x 32 destination ends.
    for (const GrPixelRect& rect : empty)
        GrTextureBlt(dest, rect.x0 ? nullptr : &corner, source, &rect, 0, 0);
    EXPECT_EQ(Errors("ProcessBlt(): Rectangle entirely outside bounds"), 3u);
    EXPECT_EQ(GrNullTextureTexel(dest, 0, 0), 0xFF000000u);
    GrDeviceFlush(m_device);
    EXPECT_EQ(Records(DDI_CMD_UPDATE_TEXTURE_RECT), std::vector<uint32_t>{});
    HandleClose(dest);
    HandleClose(source);
}

// One rectangle, given in texels of the top level, is scaled down for each level handed in, and
// texels outside it are left alone.
TEST_F(GrTexture2d, TheRectangleServiceWritesEveryLevelItIsHanded) {
    HGrTexture texture = ArgbTexture(16, 16, 0xFF0000FF, 0);
    // A back end's copy of three of its levels (16, 8 and 4 texels a side), empty.
    std::vector<uint32_t> levels[3] = {std::vector<uint32_t>(256), std::vector<uint32_t>(64),
                                       std::vector<uint32_t>(16)};
    void* dest[3] = {levels[0].data(), levels[1].data(), levels[2].data()};
    // Pitches are in bytes: 16, 8 and 4 texels of four bytes each.
    const uint32_t pitches[3] = {64, 32, 16};
    const GrPixel origin = {4, 4};
    const GrImageDims dims = {16, 16};
    const GrPixelRect rect = {4, 4, 12, 12};
    DdiServiceTableCore.textureBltRect(GrTextureGetDdiId(texture), dest, GR_FORMAT_ARGB8888, &origin, &dims,
                                       pitches, &rect, 3);
    struct Case {
        unsigned level, x, y;
        bool written;
    };
    // The half-open span 4 to 12 halves to 2 to 6 on level 1 and 1 to 3 on level 2. Each row
    // checks the first and last texel inside, then the neighbours just left and right of the
    // rectangle, which must keep their zero.
    const Case cases[] = {
        {0, 4, 4, true}, {0, 11, 11, true}, {0, 3, 4, false}, {0, 12, 11, false},
        {1, 2, 2, true}, {1, 5, 5, true},   {1, 1, 2, false}, {1, 6, 5, false},
        {2, 1, 1, true}, {2, 2, 2, true},   {2, 0, 1, false}, {2, 3, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 100 + c.x * 10 + c.y);
        // Level n has 16 >> n texels to a row, so texel (5, 5) of level 1 is at 5 * 8 + 5 = 45.
        const uint32_t texel = levels[c.level][c.y * (16u >> c.level) + c.x];
        EXPECT_EQ(texel, c.written ? 0xFF0000FFu : 0u);
    }
    HandleClose(texture);
}

// The copy brings the texture its first texels. They cover 8 x 8 of 16 x 16, and the rest must
// read as zero rather than as whatever the new memory held.
TEST_F(GrTexture2d, ABlitIntoAnEmptyTextureZeroesWhatItDoesNotCover) {
    const GrImageDims dims = {16, 16};
    HGrTexture empty = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, &dims, 0, 0);
    HGrTexture source = ArgbTexture(8, 8, 0xFFFFFFFF, 0);
    GrTextureCopy(empty, nullptr, source, 0);
    EXPECT_EQ(GrNullTextureTexel(empty, 7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(GrNullTextureTexel(empty, 8, 8), 0u);
    HandleClose(empty);
    HandleClose(source);
}

// Removing a level drops the largest one and makes the next the top. That stops at 4 x 4, the size
// of one DXT block: the request is refused with an error and the size stays.
TEST_F(GrTexture2d, TheTopLevelOfABlockSizedTextureStays) {
    const uint32_t colour = 0xFF00FF00;
    HGrTexture small = GrTextureCreateColorEx(&colour, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureRemoveLevel(small, 1);
    EXPECT_EQ(Errors("ProcessRemoveLevel(): Attempted to remove last level"), 1u);
    EXPECT_EQ(Dims(GrTextureGetDdiId(small)).width, 4u);

    HGrTexture large = ArgbTexture(16, 8, colour, GR_TEXTURE_ENABLE_MODIFICATION);
    // From 16 x 8 with five levels, dropping one leaves 8 x 4 with four: 8, 4, 2 and 1 texels
    // wide. Texel (7, 3) is the last one of the new top level.
    GrTextureRemoveLevel(large, 1);
    const uint32_t id = GrTextureGetDdiId(large);
    EXPECT_EQ(Dims(id).width, 8u);
    EXPECT_EQ(Dims(id).height, 4u);
    EXPECT_EQ(Levels(id), 4u);
    EXPECT_EQ(GrNullTextureTexel(large, 7, 3), colour);
    HandleClose(small);
    HandleClose(large);
}

// The texel seam converts only the pixel or block that holds the texel: every texel of a random image, in
// pixel and block formats of several sizes, equals the one the whole level converts to.
TEST_F(GrTexture2d, EachTexelReadsAsTheWholeLevelConverts) {
    struct Case {
        unsigned format;
        uint32_t width, height;
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB_8888, 8, 4}, {GR_FORMAT_ARGB_4444, 4, 8}, {GR_FORMAT_RGB_888, 8, 8},
        {GR_FORMAT_L_8, 16, 4},      {GR_FORMAT_DXT1, 16, 8},     {GR_FORMAT_DXT5, 8, 16},
    };
    // A fixed seed gives the same bytes in every run, so a texel that fails can be found again.
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Coord2u dims = {c.width, c.height};
        unsigned pitch = 0;
        ImgBltCalcPitches(c.format, c.width, 1, &pitch);
        Coord2u block;
        ImgFmtGetBlockSize(&block, c.format);
        // The pitch is the size of a row of blocks, so the rows are counted in blocks too. A 16 x
        // 8 DXT1 image has four blocks of 8 bytes to a row and two rows, 64 bytes in all. The
        // heights in the table are multiples of the block height, so the division loses nothing.
        std::vector<uint8_t> bits((size_t)pitch * (c.height / block.y));
        // The byte is taken from bits 16 to 23 because the low bits of such a generator repeat
        // after very few steps.
        for (uint8_t& byte : bits) byte = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
        const GrImageDims size = {c.width, c.height};
        HGrTexture texture = GrTextureCreate(bits.data(), c.format, &size, 1, GR_TEXTURE_NO_MIP_LEVELS);
        const void* source[1] = {bits.data()};
        void** whole = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        // This converts the level in one go as the reference. No pitch is passed for the result,
        // and its rows are read back as c.width texels without padding.
        ImgBltConvert(whole, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, c.format, nullptr, dims, 1, 0,
                      nullptr);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                EXPECT_EQ(GrNullTextureTexel(texture, x, y), ((const uint32_t*)whole[0])[y * c.width + x])
                    << x << " " << y;
        GrImageFree(whole);
        HandleClose(texture);
    }
}

// Sixty changes a frame run at once, and later ones are queued. Until a queued change has run, the
// texture is not ready and still reads as it was.
TEST_F(GrTexture2d, TheSixtyFirstChangeOfAFrameWaits) {
    // It runs in the next frame's upkeep, or as soon as a device asks for the texture.
    for (bool deviceAsks : {false, true}) {
        SCOPED_TRACE(deviceAsks);
        // The count is shared by all textures, so it is set back to let both rounds start with the
        // full sixty.
        GrTextureResetModifyCount();
        HGrTexture texture = ArgbTexture(4, 4, 0xFF000000, GR_TEXTURE_ENABLE_MODIFICATION);
        // Each change adds 1/256 to the colour channels, one step of a byte. Sixty steps from
        // black give 0x3C and the sixty-first gives 0x3D, so the texel shows how many changes have
        // run.
        for (unsigned i = 0; i < 60; ++i) GrTextureAdjustColor(texture, 1.0f / 256, 1, 0, 1, 1);
        EXPECT_TRUE(GrTextureIsReady(texture));
        EXPECT_EQ(GrNullTextureTexel(texture, 0, 0), 0xFF3C3C3Cu);
        GrTextureAdjustColor(texture, 1.0f / 256, 1, 0, 1, 1);
        EXPECT_FALSE(GrTextureIsReady(texture));
        EXPECT_EQ(GrNullTextureTexel(texture, 0, 0), 0xFF3C3C3Cu);
        // The description itself is not wanted, so no outputs are passed. Asking for it is what
        // makes the queued change run without a new frame.
        if (deviceAsks)
            DdiTextureGetDesc(GrTextureGetDdiId(texture), nullptr, nullptr, nullptr);
        else
            Frames(1);
        EXPECT_TRUE(GrTextureIsReady(texture));
        EXPECT_EQ(GrNullTextureTexel(texture, 0, 0), 0xFF3D3D3Du);
        HandleClose(texture);
    }
}

// A copy needs its source's texels, so it waits in the queue while the source is loading, and the
// destination counts as not ready although its own image is complete.
TEST_F(GrTexture2d, AChangeQueuedBehindALoadingSourceRunsWhenItArrives) {
    m_files.Put(u"late.dds", CGrTestFiles::Image(8, 8, 0xFFFFFFFF), CGrTestFiles::WAITING);
    HGrTexture source = GrTextureCreateFromFile(u"late.dds", GR_TEXTURE_BLIT_SOURCE);
    HGrTexture dest = ArgbTexture(8, 8, 0xFF000000, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureCopy(dest, nullptr, source, 0);
    EXPECT_FALSE(GrTextureIsReady(dest));
    EXPECT_EQ(GrNullTextureTexel(dest, 0, 0), 0xFF000000u);
    // Closing the source's handle keeps it for the queued copy.
    HandleClose(source);
    m_files.SetState(u"late.dds", CGrTestFiles::RESIDENT);
    // The tenth frame polls the source, and the copy that waited for it has run by the end of that
    // same frame.
    Frames(10);
    EXPECT_TRUE(GrTextureIsReady(dest));
    EXPECT_EQ(GrNullTextureTexel(dest, 0, 0), 0xFFFFFFFFu);
    HandleClose(dest);
    // The queue must let go of the source once the copy has run. A reference left behind would
    // keep its object in this count.
    EXPECT_EQ(IGrTexture2dCount(), 0u);
}

// A refused change logs an error and leaves the texels as they were, including the result of the
// change that was accepted before it.
TEST_F(GrTexture2d, ChangesAFormatCannotTakeAreRefusedWithAnError) {
    // A block-compressed image is coloured through its decoded texels (dyes and tints of block-coded blit
    // textures); a DXT1 image has no alpha to stretch.
    const uint32_t colour = 0xFF00FF00;
    HGrTexture texture = GrTextureCreateColorEx(&colour, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureAdjustColor(texture, 0.5f, 1, 0, 1, 1);
    EXPECT_EQ(Errors("cannot be adjusted"), 0u);
    const uint32_t adjusted = GrNullTextureTexel(texture, 0, 0);
    EXPECT_NE(adjusted, 0xFF00FF00u);
    // Green is already full, so adding to it must stop at 0xFF and not wrap round. The mask leaves
    // red and blue out, as their exact values are not checked.
    EXPECT_EQ(adjusted & 0xFF00FF00u, 0xFF00FF00u); // brighter red and blue, green and alpha full
    GrTextureUnpack(texture, 1);
    EXPECT_EQ(Errors("cannot be unpacked"), 1u);
    EXPECT_EQ(GrNullTextureTexel(texture, 0, 0), adjusted);
    HandleClose(texture);
}

TEST_F(GrTexture2d, SaveWritesTheImageTheWriterOfItsExtensionTakes) {
    COsTestFolder folder;
    ASSERT_TRUE(folder.Ok());
    m_files.Put(u"Art\\s.dds", CGrTestFiles::Image(8, 4, 0xFF336699, 0));
    HGrTexture texture = GrTextureCreateFromFile(u"Art\\s.dds", 0);
    // The load has to be finished before the test reaches past the handle for the image data.
    GrTextureComplete(texture);
    // The pointer is borrowed from the texture, so the handle stays open until the last Save.
    CIGrTextureData* data = IGrTextureFromHandle(texture)->m_data;

    EXPECT_EQ(data->Save(folder.Wide("s.dds").c_str()), 1u);
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    // Reading the file back checks what was really written. The loader allocates the levels, and
    // GrImageFree below gives them back.
    ASSERT_TRUE(GrImageLoadFromFile(folder.Wide("s.dds").c_str(), &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, (unsigned)GR_FORMAT_ARGB_8888);
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(dims.y, 4u);
    EXPECT_EQ(levels, 4u); // every level goes out, not only the top one
    // Index 31 is the last texel of the 8 x 4 top level, and level 3 is the single texel at the
    // end of the chain 8, 4, 2, 1.
    EXPECT_EQ(((const uint32_t*)bits[0])[31], 0xFF336699u);
    EXPECT_EQ(((const uint32_t*)bits[3])[0], 0xFF336699u);
    GrImageFree(bits);
    EXPECT_TRUE(s_errors.empty());

    // A name no writer takes and a folder that does not exist fail with an Error line each.
    EXPECT_EQ(data->Save(folder.Wide("s.png").c_str()), 0u);
    EXPECT_EQ(data->Save(folder.Wide("none/s.dds").c_str()), 0u);
    // The list was empty after the good save, so two entries mean one for each failed call.
    EXPECT_EQ(s_errors.size(), 2u);
    HandleClose(texture);
}

// Save refuses a cube and must do so before it creates the file, so that no empty or partial one
// stays behind.
TEST_F(GrTexture2d, ACubeTextureIsNotSaved) {
    COsTestFolder folder;
    ASSERT_TRUE(folder.Ok());
    const uint32_t colour = 0xFF00FF00;
    HGrTextureCube cube = GrTextureCubeCreateColor(&colour, 0);
    // The id table gives the data object for a texture id, cube or not, so the test can call the
    // same Save as for a 2D texture.
    CIGrTextureData* data = static_cast<CIGrTextureData*>(DdiIdGet(DDI_TEXTURE, GrTextureCubeGetDdiId(cube)));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Save(folder.Wide("c.dds").c_str()), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.Native("c.dds")));
    HandleClose(cube);
}
