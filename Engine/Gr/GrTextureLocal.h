// GrTextureLocal.h: what the texture sources share: the texture object behind an HGrTexture, the data
// objects it owns (2D and cube), the file records of textures loaded from files, and the seam through which
// file contents are read (tests replace it with an archive held in memory).
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

class CIGrTexture;
struct CIGrTextureMod;

// The placeholder of a texture without data: one transparent DXT1 block (both end colours 0xFFFF, every
// index 3).
extern const uint8_t GR_TEXTURE_PLACEHOLDER[8];

// What every texture data object answers; the 2D data (GrTexture2d.cpp) and the cube data (GrTextureCube.cpp)
// implement it. Several texture objects may own one data object; it counts them.
class CIGrTextureData : public CDdiObject {
public:
    CIGrTextureData() : CDdiObject(DDI_TEXTURE) {}

    virtual void AddOwner(CIGrTexture* texture, bool readOnly);
    virtual void RemoveOwner(CIGrTexture* texture);
    virtual void ReleaseBits() = 0;
    virtual CIGrTextureData* Clone(uint32_t flags) = 0;
    // Finishes loading and every queued change.
    virtual void Complete() = 0;
    virtual void GetDescription(GrImageDims* dims, uint32_t* levels, uint32_t* flags) = 0;
    uint32_t GetFlags() const { return m_flags; }
    virtual unsigned GetFormat() = 0;
    virtual uint32_t GetType() const = 0;
    virtual bool IsReady() const = 0;
    // True when this data has no other owner and is now nobody else's (leaves file sharing).
    virtual bool MakePrivate() = 0;
    // Writes the image with the writer the file name's extension names: 1 when written, 0 (with an Error
    // line from the image writer) otherwise. A 2D texture must have its image (asserted); a cube answers 0.
    virtual unsigned Save(const wchar* fileName) = 0;

    uint32_t m_flags = 0;
    unsigned m_format = GR_FORMATS;
    unsigned m_levels = 0;
    Coord2u m_dims = {0, 0};
    unsigned m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
};

// The flags a data object keeps, derived from the caller's: no ownership transfer; cursors and render
// targets have one level; one level implies 0x10; modifiable textures stay blit sources.
uint32_t GrTextureDeriveFlags(uint32_t flags);

typedef void (*FGrTextureRelease)(CIGrTexture* texture, void* user);

// The object behind an HGrTexture.
class CIGrTexture : public CRefObject {
public:
    CIGrTexture(CIGrTextureData* data, bool readOnly);
    ~CIGrTexture() override;

    CIGrTextureData* m_data;
    FGrTextureRelease m_release = nullptr;
    void* m_releaseUser = nullptr;
};

constexpr uint32_t GR_TEXTURE_HANDLE_KEY = HANDLE_KEY('g', 'r', 't', 'x');

// The texture object of a handle; a null handle asserts "texturePtr".
CIGrTexture* IGrTextureFromHandle(HGrTexture texture);
HGrTexture IGrTextureCreateHandle(CIGrTexture* texture);
uint32_t IGrTextureGetType(const CIGrTexture* texture);
// What materials read of a texture: the DDI id a back end fetches its bits under now (it moves when the
// texture gets data of its own; GrTextureGetGeneration tells when), its data's flags, and whether its image
// is ready.
uint32_t IGrTextureGetDdiId(const CIGrTexture* texture);
uint32_t IGrTextureGetFlags(const CIGrTexture* texture);
unsigned IGrTextureIsLoaded(const CIGrTexture* texture);
// Copy on write: the texture gets data of its own unless it already is the only owner.
void IGrTextureMakePrivate(CIGrTexture* texture);
void IGrTextureSetRelease(CIGrTexture* texture, FGrTextureRelease release, void* user);
// The single-block image of colour (ARGB) and its format: DXT1 when alpha is 255 or 0, else DXT5.
unsigned GrSolidColorBlock(uint32_t colour, uint8_t block[16]);

// ---- 2D data (GrTexture2d.cpp) ----

// A 2D texture object (one reference added, no handle); the text names the creator in the trace.
CIGrTexture* IGrTextureCreate(const void* const* bits, unsigned format, const GrImageDims* dims,
                              unsigned levels, uint32_t flags);
// Empty modifiable 2D data of format and dims, ready, without bits (the sheets' texture).
CIGrTextureData* IGrTexture2dCreateEmpty(unsigned format, const Coord2u& dims, unsigned levels,
                                         uint32_t flags);
// Copies levels of the image (bits, format, dims) from its corner into data at (x, y) of level 0.
void IGrTexture2dBltInto(CIGrTextureData* data, const Coord2u& at, const Coord2u& regionDims,
                         const void* const* bits, unsigned format, const Coord2u& dims, unsigned levels);
// Live 2D data objects.
unsigned IGrTexture2dCount();

// ---- Sheets (GrTextureSheet.cpp), for the fonts ----

// A sheet object (one reference, no handle) of dims, format and texture flags; GrTextureSheetDestroy drops
// it.
void* GrTextureSheetCreateEx(const GrImageDims* dims, unsigned format, uint32_t flags);
void GrTextureSheetDestroy(void* sheet); // null is ignored
// A texture object (one reference for the caller) of a dataDims region holding the image (bits, format,
// dims, levels) from its corner, or null when none fits.
CIGrTexture* GrTextureSheetAllocWithData(void* sheet, const GrImageDims* dataDims, const void* const* bits,
                                         unsigned format, const GrImageDims* dims, unsigned levels,
                                         GrPixelRect* rect);
// Returns a region (the release callback of its texture).
void GrTextureSheetFreeRegion(void* record);
// Test seam: the packer's nodes and free texels.
unsigned IGrTextureSheetNodeCount(HGrTextureSheet sheet, uint32_t* freeTexels);

// ---- Reading texture files ----

// The file calls the loaders make. The default goes to the file front end (File.h); a test installs its own.
struct GrTextureFileProcs {
    void* (*open)(const wchar* path);                 // null when it cannot be opened now
    bool (*isReady)(void* file);                      // the contents are resident
    const void* (*lock)(void* file, unsigned* bytes); // waits for the contents
    void (*unlock)(void* file, const void* data);
    void (*close)(void* file);
};
// null: the file front end again.
void GrTextureSetFileProcs(const GrTextureFileProcs* procs);
const GrTextureFileProcs& GrTextureFiles();

// One file of a file texture: its name, whether the texture has a mip chain (the name's second key), when it
// was last polled, the data it fills and the open file.
struct CIGrTextureFile {
    CIGrTextureFile(const wchar* name, bool mipped, CIGrTextureData* data);
    ~CIGrTextureFile();

    wchar* m_name;
    bool m_mipped;
    uint32_t m_stamp = 0;
    CIGrTextureData* m_data;
    void* m_file = nullptr;
    class CIGrTextureFileTable* m_table = nullptr; // set while in a table
    CHashLink m_hashLink;
    TLink<CIGrTextureFile> m_pendingLink;
};

// The files of one kind of texture (2D or cube): by name and mip key, and those still to load in poll order.
class CIGrTextureFileTable {
public:
    CIGrTextureFileTable();
    ~CIGrTextureFileTable();
    CIGrTextureFile* Find(const wchar* name, bool mipped) const;
    // Enters a new record in the table and at the tail of the pending list.
    void Add(CIGrTextureFile* file);
    void Forget(CIGrTextureFile* file); // leaves the table only
    bool IsPending(const CIGrTextureFile* file) const { return m_pending.IsLinked(file); }
    void MoveToTail(CIGrTextureFile* file);
    void Unpend(CIGrTextureFile* file) { m_pending.Unlink(file); }
    CIGrTextureFile* PendingHead() const { return m_pending.Head(); }
    // The first step of loading a pending file: opens it and, unless sync, waits until it is resident. A
    // missing disk file logs missingText and leaves the pending list (the caller gives the placeholder); a
    // missing archive file waits silently. READY locks the contents, which `CloseStep` gives back.
    enum EOpenStep { OPEN_WAITING, OPEN_MISSING, OPEN_READY };
    EOpenStep OpenStep(CIGrTextureFile* file, bool sync, const wchar* missingText, const void** contents,
                       unsigned* size);
    // Unlocks and closes the file and takes it off the pending list.
    void CloseStep(CIGrTextureFile* file, const void* contents);

private:
    THashTable<CIGrTextureFile> m_table;
    TList<CIGrTextureFile> m_pending;
};

// Logs text (one "%s": the file's name as messages show it) at severity Error.
void GrTextureFileLogError(const wchar* text, const wchar* path);

// ---- Test seams ----

struct GrTexture2dState {
    unsigned format;
    GrImageDims dims;
    unsigned levels;
    uint32_t flags;
    bool ready;
    bool valid;
    bool queued;
    const void* const* bits; // null: no image in the core
    unsigned owners;
};
void IGrTexture2dGetState(HGrTexture texture, GrTexture2dState* state);
// Texel (x, y) of level 0 of 2D texture textureId as ARGB; 0 without an image or outside it.
uint32_t IGrTexture2dTexel(uint32_t textureId, unsigned x, unsigned y);

struct GrTextureCubeState {
    const CIGrTexture* texture;
    unsigned format; // as a back end is told
    GrImageDims dims;
    unsigned levels;
    uint32_t flags;
    bool loaded;
    const void* const* const* faces;
};
void IGrTextureCubeGetState(HGrTextureCube texture, GrTextureCubeState* state);
unsigned IGrTextureCubeCount();
