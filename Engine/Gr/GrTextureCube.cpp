// GrTextureCube.cpp: cube textures (six faces with a mip chain each, for environment maps): made from memory
// or from a cube-map file loaded in the background and shared by name, and the service routine through
// which a back end copies one face level. They are never changed after creation.
#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrImage.h"

#include <cstring>

namespace {

// Holds cube images and hands them to a back end one face level at a time, with a 4x4 DXT1
// placeholder standing in while there is no image. Both ways of creating a cube lead to SetBits or
// Placeholder, and each of those ends in Loaded(), which marks the data ready and releases its DDI
// id. A cube from a file is entered in s_cubeFiles, tried once at creation and then polled by
// GrTextureCubeUpdate, so pending files depend on that being called regularly. GetDescription
// completes the load of a file that is already open, and DdiTextureCubeBlt then copies from the
// result.
constexpr unsigned FACES = 6;
// Least number of GrTextureCubeUpdate calls between two polls of one file: a record stamped 100 is
// due again at 110.
constexpr unsigned POLL_FRAMES = 10;
// Compared after each file, so one call may go over it: files of 30000 bytes reach 30000, 60000
// and 90000, and polling stops after the third.
constexpr unsigned FRAME_BYTES = 65536;
// This is the general texture key, so the key alone does not prove that a handle is a cube;
// GetType() does.
constexpr uint32_t CUBE_HANDLE_KEY = GR_TEXTURE_HANDLE_KEY;

CIGrTextureFileTable s_cubeFiles;
uint32_t s_cubeFrame = 0;
unsigned s_textureCubeCount = 0;

bool IsPow2(uint32_t v) {
    // v & (v - 1) clears the lowest set bit, so a power of two leaves 0: 8 & 7 is 0, but 12 & 11
    // is 8. Zero would pass that test as well and is refused first.
    return v && !(v & (v - 1));
}

// Null means the size is accepted. Otherwise the result is a message with one %s for the file
// name, which the file loader logs; creation from memory only tests it against null.
const wchar* CubeDimsError(const Coord2u& dims) {
    if (dims.x < 4 || dims.y < 4) return u"Cube texture '%s' dimensions too small";
    if (!IsPow2(dims.x) || !IsPow2(dims.y)) return u"Cube texture '%s' dimensions not a power of two";
    return nullptr;
}

class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags) {
        m_flags = GrTextureDeriveFlags(flags);
        ++s_textureCubeCount;
    }
    ~CIGrTextureCubeData() override {
        GrImageFree((void**)m_bits);
        // The record's destructor closes the file and leaves both the table and the pending list,
        // so no later poll or lookup can reach this data through it.
        delete m_file;
        if (!s_textureCubeCount) ASSERT_TEXT("s_textureCubeCount");
        --s_textureCubeCount;
    }

    void ReleaseBits() override {}
    CIGrTextureData* Clone(uint32_t) override { ASSERT_TEXT("0"); }
    void Complete() override {}
    void GetDescription(GrImageDims* dims, uint32_t* levels, uint32_t* flags) override;
    // Until there are bits, DdiTextureCubeBlt copies out of the DXT1 placeholder, so the format
    // reported has to be DXT1 and not the unset m_format.
    unsigned GetFormat() override { return m_bits || IsRenderTarget() ? m_format : GR_FORMAT_DXT1; }
    uint32_t GetType() const override { return DDI_TEXTURE_CUBE; }
    bool IsReady() const override { return m_loaded; }
    bool MakePrivate() override { return false; }
    unsigned Save(const wchar*) override { return 0; } // no writer takes six faces

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    void SetBits(void* const* const* faces, unsigned format, const Coord2u& dims, unsigned levelsProvided,
                 unsigned levelsRequested, bool transfer, bool* rejected);
    void Placeholder();
    // Sends DdiIdRelease at most once until GetDescription is called again, since only that call
    // clears m_releaseSent.
    void Loaded() {
        m_loaded = true;
        if (m_releaseSent) return;
        m_releaseSent = true;
        DdiIdRelease(DDI_TEXTURE, m_id);
    }

    // Indexed [face][level] and owned by this object. Null before loading, and also for a render
    // target that was given no memory to keep.
    void*** m_bits = nullptr;
    // Owned once set. Stays null for cubes made from memory and for files found missing at
    // creation.
    CIGrTextureFile* m_file = nullptr;
    bool m_loaded = false;
    bool m_releaseSent = false;
};

// Either adopts the caller's memory or copies it. With transfer set, the memory no longer belongs
// to the caller in either case. rejected reports only a failed validation, not a copy made because
// the level counts differ.
void CIGrTextureCubeData::SetBits(void* const* const* faces, unsigned format, const Coord2u& dims,
                                  unsigned levelsProvided, unsigned levelsRequested, bool transfer,
                                  bool* rejected) {
    if (m_bits) ASSERT_TEXT("!m_bits");
    const bool valid = faces && transfer && ImgMemValidateCube(faces, format, dims, levelsProvided);
    if (rejected) *rejected = transfer && !valid;
    unsigned levels;
    // The requested count matters only with GR_TEXTURE_FORCE_MIP_LEVELS; otherwise the flags and
    // the size decide, whatever number of levels was supplied.
    if (levelsRequested && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        levels = levelsRequested;
    else if (m_flags & GR_TEXTURE_NO_MIP_LEVELS)
        levels = 1;
    else
        levels = ImgCalcLevelCount(dims);
    // Why: memory of exactly the cube layout but fewer levels than kept would be written past its end.
    const bool take = valid && levels == levelsProvided;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (take) {
        m_bits = (void***)faces;
    } else if (faces && !IsRenderTarget()) {
        m_bits = ImgMemAllocCube(format, dims, levels);
        // Neither side may be overrun: with 1 level kept and 9 provided, 1 is copied; with 9 kept
        // and 3 provided, 3 are copied and the rest are built below.
        const unsigned copied = levels < levelsProvided ? levels : levelsProvided;
        for (unsigned face = 0; face < FACES; ++face)
            ImgBltConvert(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format, nullptr, dims,
                          copied, 0, nullptr);
    }
    // Has to follow the copy, which still reads from faces.
    if (transfer && !take && faces) GrImageFree((void**)faces);
    if (m_bits && levelsProvided && levelsProvided < levels)
        for (unsigned face = 0; face < FACES; ++face)
            ImgMipBuild(m_bits[face], format, dims, nullptr, levelsProvided, levels);
    Loaded();
}

// Gives the data a real, if tiny, image, so that it counts as loaded and is not waited for any
// longer. A 4x4 DXT1 level is one block of 8 bytes, just what GR_TEXTURE_PLACEHOLDER holds.
void CIGrTextureCubeData::Placeholder() {
    if (m_bits) ASSERT_TEXT("!m_bits");
    m_format = GR_FORMAT_DXT1;
    m_dims = {4, 4};
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
    if (!IsRenderTarget()) {
        m_bits = ImgMemAllocCube(m_format, m_dims, m_levels);
        for (unsigned face = 0; face < FACES; ++face) {
            memcpy(m_bits[face][0], GR_TEXTURE_PLACEHOLDER, sizeof(GR_TEXTURE_PLACEHOLDER));
            if (m_levels > 1) ImgMipBuild(m_bits[face], m_format, m_dims, nullptr, 1, m_levels);
        }
    }
    Loaded();
}

// The load step: 1 when done or still pending, 0 for a missing disk file.
bool LoadCubeFile(CIGrTextureFile* file, bool force, unsigned* bytes) {
    // A record off the pending list already has its image or placeholder; going on would run into
    // the !m_bits assert.
    if (!s_cubeFiles.IsPending(file)) return true;
    CIGrTextureCubeData* data = static_cast<CIGrTextureCubeData*>(file->m_data);
    unsigned size = 0;
    const void* contents = nullptr;
    switch (s_cubeFiles.OpenStep(file, force, u"Cube texture '%s' file not found", &contents, &size)) {
    case CIGrTextureFileTable::OPEN_WAITING:
        return true;
    case CIGrTextureFileTable::OPEN_MISSING:
        data->Placeholder();
        return false;
    case CIGrTextureFileTable::OPEN_READY:
        break;
    }
    if (bytes) *bytes += size;
    void*** faces = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    const unsigned result = GrImageLoadCubeFromMemory(size, contents, &faces, &format, &dims, &levels);
    if (result != (faces != nullptr)) ASSERT_TEXT("result == (bits != NULL)");
    // Comes after decoding, which reads the locked contents, and before the error check, so that a
    // bad file also leaves the pending list and is not decoded again.
    s_cubeFiles.CloseStep(file, contents);
    const wchar* error = faces ? CubeDimsError(dims) : u"Cube texture '%s' format unrecognized";
    if (error) {
        GrImageFree((void**)faces);
        GrTextureFileLogError(error, file->m_name);
        data->Placeholder();
        return true;
    }
    // Ownership of the decoded faces passes to SetBits, which keeps or frees them; they must not
    // be freed here.
    data->SetBits(faces, format, dims, levels, levels, true, nullptr);
    return true;
}

void CIGrTextureCubeData::GetDescription(GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
    // Only a file already open is waited for. One that could not be opened yet is described as the
    // placeholder, and the release sent by Loaded() later announces the change.
    if (!m_loaded && m_file && m_file->m_file) LoadCubeFile(m_file, true, nullptr);
    // Arms the next release: whoever took this description must be told when the image behind it
    // changes.
    m_releaseSent = false;
    const bool placeholder = !m_bits && !IsRenderTarget();
    if (dims) *dims = placeholder ? GrImageDims{4, 4} : GrImageDims{m_dims.x, m_dims.y};
    if (levels) *levels = placeholder ? 1 : m_levels;
    if (flags) *flags = m_flags;
}

HGrTextureCube NewCubeHandle(CIGrTexture* texture) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    return HandleCast<HGrTextureCube>(
        HandleCreate(texture, "HGrTextureCube", CUBE_HANDLE_KEY, nullptr, nullptr));
}

} // namespace

HGrTextureCube GrTextureCubeCreate(const void* const* const* faces, unsigned format, const GrImageDims* dims,
                                   unsigned levels, uint32_t flags) {
    if (!faces) ASSERT_TEXT("bits");
    if (!(format < GR_FORMATS)) ASSERT_TEXT("format < GR_FORMATS");
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED)
        ASSERT_TEXT("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT(dims);
    const Coord2u size = {dims->width, dims->height};
    if (CubeDimsError(size)) ASSERT_TEXT("!CIGrTextureCubeData::CheckDimsError(dims)");
    if (!levels) ASSERT_TEXT("levels");
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION) ASSERT_TEXT("!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    CIGrTextureCubeData* data = new CIGrTextureCubeData(flags);
    bool rejected = false;
    data->SetBits((void* const* const*)faces, format, size, levels, levels,
                  (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0, &rejected);
    if (rejected)
        NoOp("GrTextureCubeCreate(): Transfer of cube texture ownership rejected (%ux%u, %u levels)", size.x,
             size.y, levels);
    return NewCubeHandle(new CIGrTexture(data, true));
}

HGrTextureCube GrTextureCubeCreateFromFile(const wchar* filename, uint32_t flags) {
    if (!filename) ASSERT_TEXT("filename");
    if (flags & GR_TEXTURE_CURSOR) ASSERT_TEXT("!(flags & GR_TEXTURE_CURSOR)");
    if (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) ASSERT_TEXT("!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION) ASSERT_TEXT("!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    const bool mipped = !(GrTextureDeriveFlags(flags) & GR_TEXTURE_NO_MIP_LEVELS);
    // The mip key is part of the identity, so one file asked for with and without a mip chain
    // gives two separate data objects.
    CIGrTextureFile* file = s_cubeFiles.Find(filename, mipped);
    const bool isNew = !file;
    CIGrTextureCubeData* data;
    if (file) {
        data = static_cast<CIGrTextureCubeData*>(file->m_data);
        // Flags of later requests are added to the shared data and none are removed, so every user
        // of the file sees the union.
        data->m_flags |= GrTextureDeriveFlags(flags);
    } else {
        data = new CIGrTextureCubeData(flags);
        file = new CIGrTextureFile(filename, mipped, data);
        // The first poll comes POLL_FRAMES updates from now, because the load step below already
        // makes one attempt.
        file->m_stamp = s_cubeFrame;
        s_cubeFiles.Add(file);
    }
    CIGrTexture* texture = data->m_readOnlyTexture ? data->m_readOnlyTexture : new CIGrTexture(data, true);
    HGrTextureCube handle = NewCubeHandle(texture);
    if (!isNew) return handle;
    if (LoadCubeFile(file, false, nullptr)) {
        if (data->m_file) ASSERT_TEXT("!m_file");
        data->m_file = file;
    } else {
        // Deleting the record takes the name out of the table, so the next request tries the disk
        // again. This caller still gets its handle, showing the placeholder.
        delete file;
    }
    return handle;
}

void GrTextureCubeUpdate() {
    ++s_cubeFrame;
    unsigned bytes = 0;
    while (CIGrTextureFile* file = s_cubeFiles.PendingHead()) {
        // The list stays in stamp order, so once the head is not due, nothing behind it is. The
        // unsigned difference survives wrapping: frame 8 minus stamp 0xFFFFFFFE is 10.
        if (s_cubeFrame - file->m_stamp < POLL_FRAMES) break;
        file->m_stamp = s_cubeFrame;
        // Together with the new stamp this ends the loop: a file still waiting comes back to the
        // head with a difference of 0.
        s_cubeFiles.MoveToTail(file);
        LoadCubeFile(file, false, &bytes);
        if (bytes >= FRAME_BYTES) break;
    }
}

uint32_t GrTextureCubeGetDdiId(HGrTextureCube texture) {
    if (!texture) return DDI_INVALID_ID;
    const CIGrTexture* texturePtr = static_cast<CIGrTexture*>(HandleGetObject(texture, CUBE_HANDLE_KEY));
    return texturePtr->m_data->m_id;
}

void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level) {
    CIGrTextureData* object = static_cast<CIGrTextureData*>(DdiIdDeref(DDI_TEXTURE, textureId));
    if (object->GetType() != DDI_TEXTURE_CUBE) ASSERT_TEXT("data.GetType() == DDI_TEXTURE_CUBE");
    CIGrTextureCubeData* data = static_cast<CIGrTextureCubeData*>(object);
    if (data->IsRenderTarget()) ASSERT_TEXT("!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT(face < FACES);
    const void* source = nullptr;
    unsigned format = data->m_format;
    Coord2u dims;
    if (data->m_bits) {
        if (!(level < data->m_levels)) ASSERT_TEXT("level < m_levels");
        // Each side halves per level but stops at 1: level 7 of a 256x64 cube is 2x1.
        dims = {data->m_dims.x >> level, data->m_dims.y >> level};
        if (!dims.x) dims.x = 1;
        if (!dims.y) dims.y = 1;
        source = data->m_bits[face][level];
        // A level without memory is drawn from the placeholder, whose single block covers no more
        // than 4x4 texels.
        if (!source) {
            dims = {dims.x < 4 ? dims.x : 4, dims.y < 4 ? dims.y : 4};
        }
    } else {
        // Matches the 4x4 size that GetDescription reports without bits: levels 0, 1 and 2 give 4,
        // 2 and 1.
        dims = {4u >> level ? 4u >> level : 1, 4u >> level ? 4u >> level : 1};
    }
    if (!source) {
        source = GR_TEXTURE_PLACEHOLDER;
        format = GR_FORMAT_DXT1;
    }
    // ImgBltConvert takes arrays of level pointers, so the one level is wrapped as a chain of
    // length 1.
    void* destLevels[2] = {dest, nullptr};
    const void* sourceLevels[2] = {source, nullptr};
    unsigned passes = 1;
    ImgBltConvert(destLevels, nullptr, destFormat, &destPitch, sourceLevels, nullptr, format, nullptr, dims,
                  1, 0, &passes);
    if (passes == 2) GrPerfBltHook(__FILE__, __LINE__, "DdiTextureCubeBlt()", destFormat, format, 0);
}

unsigned IGrTextureCubeCount() {
    return s_textureCubeCount;
}

void IGrTextureCubeGetState(HGrTextureCube texture, GrTextureCubeState* state) {
    const CIGrTexture* texturePtr = static_cast<CIGrTexture*>(HandleGetObject(texture, CUBE_HANDLE_KEY));
    if (!texturePtr) ASSERT_TEXT("texturePtr");
    CIGrTextureCubeData* data = static_cast<CIGrTextureCubeData*>(texturePtr->m_data);
    state->texture = texturePtr;
    state->format = data->GetFormat();
    // These are the stored values, so before loading they read 0x0 with 0 levels, where
    // GetDescription would answer 4x4 with 1.
    state->dims = {data->m_dims.x, data->m_dims.y};
    state->levels = data->m_levels;
    state->flags = data->m_flags;
    state->loaded = data->m_loaded;
    state->faces = (const void* const* const*)data->m_bits;
}
