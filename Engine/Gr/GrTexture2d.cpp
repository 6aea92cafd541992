// GrTexture2d.cpp: 2D texture data: creation from memory, empty and render-target textures, textures shared
// by file name and loaded in the background within a per-frame budget, the changes a caller may make after
// creation with their queue, and how devices learn that a texture changed (a release, or one dirty rectangle
// per flush).
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrImage.h"

#include <cstring>

namespace {

// Each 2D image is a CIGrTexture2dData owned by one or more CIGrTexture objects. A public change
// first gets private data through ChangeTarget, then runs at once or becomes a CIGrTextureMod,
// which ProcessModifications runs when an image arrives, in the frame upkeep, or by force from
// Complete. Devices hear of changes through MarkDirty, which releases the id, or through
// AddDirtyRect and GrTextureFlushRects; GetDescription ends the invalidated state. The lists, the
// file table and the budget counters are plain statics without a lock, so the calls must stay on
// one thread.
constexpr unsigned MOD_ADJUST = 1, MOD_BLT = 3, MOD_COPY = 4, MOD_REMOVE_LEVEL = 7, MOD_UNPACK = 8;
constexpr uint32_t MODIFY_LIMIT = 60;
constexpr unsigned POLL_FRAMES = 10;
constexpr unsigned FRAME_BYTES = 65536;

class CIGrTexture2dData;

// A data object's place in the module's lists (a plain struct, so that the lists can name the link).
struct DataNode {
    TLink<DataNode> link;
    CIGrTexture2dData* data;
};

// One data object's view of a record: prev and next belong to the chain of data. A blit or copy
// sits in two chains at once, its source's and its target's, so it needs two of these. A null data
// means that the record has no such side.
struct ModLink {
    CIGrTexture2dData* data = nullptr;
    CIGrTextureMod* prev = nullptr;
    CIGrTextureMod* next = nullptr;
};

} // namespace

// One queued change: its source (held) and target, each with the record's place in that data's chain.
struct CIGrTextureMod {
    // A counted reference keeps the source's pixels until the record has run or been dropped. The
    // target is not counted; its destructor drops the records still queued for it.
    CIGrTexture2dData* held = nullptr;
    ModLink source;
    ModLink target;
    unsigned kind = 0;
    float adjust[5] = {};
    Coord2u destPos = {0, 0};
    ImgRect rect = {0, 0, 0, 0};
    unsigned level = 0;
    // Its meaning depends on kind: blit flags for MOD_BLT, non-zero to release the id for
    // MOD_REMOVE_LEVEL, and the mode for MOD_UNPACK.
    uint32_t flags = 0;
};

namespace {

// Data with a queued record, as source or target. AppendMod moves the data to the tail each time,
// so the data changed longest ago comes first.
TList<DataNode> s_modified(offsetof(DataNode, link));
TList<DataNode> s_dirty(offsetof(DataNode, link));
CIGrTextureFileTable s_files;
uint32_t s_frame = 0;
unsigned s_textureCount = 0;
// Units spent since the last GrTextureResetModifyCount; adjusting, unpacking and blended blits add
// to it.
uint32_t s_modifyCount = 0;
uint32_t s_modifyLimit = MODIFY_LIMIT;

bool IsPowerOfTwo(uint32_t v) {
    // Clearing the lowest set bit leaves nothing for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
    // Zero would pass that test too, so it is ruled out first.
    return v && !(v & (v - 1));
}

// True means that the dims are unusable: a side below 4 or not a power of two. 64 x 4 passes, 64 x
// 2 and 48 x 64 do not.
bool CheckDimsError(const Coord2u& dims) {
    return dims.x < 4 || dims.y < 4 || !IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y);
}

// Formats whose missing levels the image library can build.
bool CanBuildMips(unsigned format) {
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED) return false;
    switch (format) {
    case GR_FORMAT_R_32F:
    case GR_FORMAT_VU_88:
    case GR_FORMAT_DXTN:
    case GR_FORMAT_INTZ:
    case GR_FORMAT_UV_88:
        return false;
    default:
        return true;
    }
}

// A side that is shifted away stays at 1: level 3 of 16 x 4 is 2 x 1.
Coord2u DimsOfLevel(const Coord2u& dims, unsigned level) {
    Coord2u out = {dims.x >> level, dims.y >> level};
    if (!out.x) out.x = 1;
    if (!out.y) out.y = 1;
    return out;
}

class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags) {
        m_flags = GrTextureDeriveFlags(flags);
        m_node.data = this;
        m_dirtyNode.data = this;
        ++s_textureCount;
    }
    ~CIGrTexture2dData() override;

    void RemoveOwner(CIGrTexture* texture) override;
    void ReleaseBits() override;
    CIGrTextureData* Clone(uint32_t flags) override;
    void Complete() override;
    void GetDescription(GrImageDims* dims, uint32_t* levels, uint32_t* flags) override;
    unsigned GetFormat() override;
    uint32_t GetType() const override { return DDI_TEXTURE_2D; }
    // A queued change counts as not ready, since the pixels are not yet what the caller asked for.
    bool IsReady() const override { return m_ready && !m_modHead; }
    bool MakePrivate() override;
    unsigned Save(const wchar* fileName) override;

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    // The level count a texture of these flags keeps.
    unsigned LevelCount(const Coord2u& dims, unsigned requested) const;
    void SetBits(const void* const* bits, unsigned format, const Coord2u& dims, unsigned levelsProvided,
                 unsigned levelsRequested, bool transfer, bool* rejected);
    void MarkDirty();
    void AddDirtyRect(const ImgRect& rect);
    // A released file texture gets its data back.
    bool IsReleased() const {
        // m_ready keeps this false while a reload is under way, so the reload is not started a
        // second time.
        return m_valid && !m_bits && m_file && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_ready;
    }
    void Reload(bool sync);
    void ReloadIfReleased() {
        if (IsReleased()) Reload(true);
    }
    void GetLevel(unsigned level, const void** bits, unsigned* format, Coord2u* dims);
    void Placeholder();

    // The changes.
    void RunAdjust(const float* adjust);
    void RunBlt(CIGrTexture2dData* source, Coord2u destPos, ImgRect rect, unsigned level, uint32_t flags);
    void CopyFrom(const CIGrTexture2dData* source);
    void RunRemoveLevel(bool markDirty);
    void RunUnpack(unsigned mode);
    // The asserts catch misuse by the caller, while the result is about the image: changes to the
    // placeholder of a failed load are skipped without a message.
    bool Modifiable() const {
        if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
            ASSERT_TEXT("m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
        if (IsRenderTarget()) ASSERT_TEXT("!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
        return m_valid;
    }

    // One pointer per level, owned by this object. Null for render targets, for empty textures and
    // after ReleaseBits.
    void** m_bits = nullptr;
    // Has a meaning only while m_dirtyNode is linked in s_dirty.
    ImgRect m_dirty = {0, 0, 0, 0};
    CIGrTextureFile* m_file = nullptr;
    bool m_ready = false;
    // Set once the id was released and cleared when a description is read. In between, further
    // notices are dropped, as the image will be read anew anyway.
    bool m_invalidated = false;
    bool m_valid = true;
    // Holds the records that write this data and those that read it, in the order they were
    // queued, so a read sees the changes made before it and none made after.
    CIGrTextureMod* m_modHead = nullptr;
    CIGrTextureMod* m_modTail = nullptr;
    DataNode m_node;      // in s_modified
    DataNode m_dirtyNode; // in s_dirty
};

CIGrTexture2dData* Data2d(CIGrTextureData* data) {
    if (data->GetType() != DDI_TEXTURE_2D) ASSERT_TEXT("IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData*>(data);
}

// ---- The queue ----

ModLink& LinkOf(CIGrTextureMod* record, const CIGrTexture2dData* data) {
    // Finds which of a record's two links belongs to data's chain. This is unambiguous because
    // QueueMod asserts that target and source differ.
    return record->target.data == data ? record->target : record->source;
}

// Before linking, the old tail still ends the chain, so its next pointer is set through LinkOf: in
// that record data may be on the other side than in this one.
void AppendMod(CIGrTextureMod* record, ModLink& link, CIGrTexture2dData* data) {
    link.data = data;
    link.prev = data->m_modTail;
    link.next = nullptr;
    if (data->m_modTail) {
        LinkOf(data->m_modTail, data).next = record;
    } else {
        if (data->m_modHead) ASSERT_TEXT("!data->m_modHead");
        data->m_modHead = record;
    }
    data->m_modTail = record;
    s_modified.Unlink(&data->m_node);
    s_modified.LinkTail(&data->m_node);
}

void Detach(ModLink& link) {
    CIGrTexture2dData* data = link.data;
    // A record without a source has an empty source link, and a link already detached was reset to
    // empty, so both pass through harmlessly.
    if (!data) return;
    if (link.prev)
        LinkOf(link.prev, data).next = link.next;
    else
        data->m_modHead = link.next;
    if (link.next)
        LinkOf(link.next, data).prev = link.prev;
    else
        data->m_modTail = link.prev;
    if (!data->m_modHead) s_modified.Unlink(&data->m_node);
    link = {};
}

// Unlinks and frees a record without running it.
void Drop(CIGrTextureMod* record) {
    Detach(record->source);
    Detach(record->target);
    // Read before the record is deleted. The reference goes last because it may destroy the
    // source, which must by then be out of the chain.
    CIGrTexture2dData* held = record->held;
    delete record;
    if (held) held->DecRef();
}

// Links a new record at the end of both chains and runs nothing. The caller fills in the remaining
// fields straight after, before the queue can be processed.
CIGrTextureMod* QueueMod(CIGrTexture2dData* target, CIGrTexture2dData* source, unsigned kind) {
    if (target == source) ASSERT_TEXT("target != source");
    if (target->IsRenderTarget()) ASSERT_TEXT("!target->IsRenderTarget()");
    if (source && source->IsRenderTarget()) ASSERT_TEXT("!source || !source->IsRenderTarget()");
    CIGrTextureMod* record = new CIGrTextureMod;
    record->kind = kind;
    if (source) {
        record->held = source;
        source->IncRef();
        AppendMod(record, record->source, source);
    }
    AppendMod(record, record->target, target);
    // The id is released now, although the pixels change later. A device that asks for the texture
    // again comes through GetDescription, which forces the queue, so it does not pick up the old
    // image.
    target->MarkDirty();
    return record;
}

// Runs the record but leaves it linked; ProcessModifications drops it afterwards. Being first in
// both chains is what keeps the changes of both textures in order.
void Run(CIGrTextureMod* record) {
    CIGrTexture2dData* target = record->target.data;
    if (target->m_modHead != record) ASSERT_TEXT("m_linkTarget.data->m_modHead == this");
    if (record->source.data && record->source.data->m_modHead != record)
        ASSERT_TEXT("!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
    switch (record->kind) {
    case MOD_ADJUST:
        target->RunAdjust(record->adjust);
        break;
    case MOD_BLT:
        target->RunBlt(record->source.data, record->destPos, record->rect, record->level, record->flags);
        break;
    case MOD_COPY:
        target->CopyFrom(record->source.data);
        break;
    case MOD_REMOVE_LEVEL:
        target->RunRemoveLevel(record->flags != 0);
        break;
    case MOD_UNPACK:
        target->RunUnpack(record->flags);
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'm_modType'");
    }
}

bool LoadFile(CIGrTextureFile* file, bool sync, unsigned* bytes);

bool OverLimit() {
    // Tested before a change, not against its cost: at 59 of 60 units a blit costing 10 still runs
    // and brings the count to 69.
    return s_modifyCount >= s_modifyLimit;
}

// A clone becomes ready only by its queued copy, so that one record may run on a target that is
// not ready.
bool IsCopyTarget(const CIGrTextureMod* record, const CIGrTexture2dData* data) {
    return record->kind == MOD_COPY && record->target.data == data;
}

// Runs data's records from the head as long as the budget allows and the other texture is at the
// same record. When force is set, the budget is ignored and a file the other texture waits for is
// loaded on the spot.
void ProcessModifications(CIGrTexture2dData* data, bool force) {
    if (!data->m_modHead) return;
    if (!data->m_ready && !IsCopyTarget(data->m_modHead, data)) return;
    if (!force && OverLimit()) return;
    // data may be the source of a record below, and dropping that record can release the last
    // other reference.
    data->IncRef();
    while (CIGrTextureMod* record = data->m_modHead) {
        if (!force && OverLimit()) break;
        if (!data->m_ready && !IsCopyTarget(record, data)) break;
        CIGrTexture2dData* other = record->target.data == data ? record->source.data : record->target.data;
        // The record must also head the other chain, and the other side must be ready or be the
        // target of the copy. Otherwise that side has earlier work to do, and the record waits.
        if (other && !(other->m_modHead == record && (other->m_ready || IsCopyTarget(record, other)))) {
            CIGrTextureFile* file = other->m_file;
            if (force && file && file->m_file && !other->m_ready) {
                // Loading calls SetBits, which may itself run the other texture's queue and with
                // it this very record. The loop therefore fetches the head again instead of going
                // on with the old pointer.
                LoadFile(file, true, nullptr);
                continue;
            }
            break;
        }
        // Drop releases the record's hold on its source, so the other side needs a reference to
        // survive until its own queue has been processed.
        if (other) other->IncRef();
        Run(record);
        Drop(record);
        if (other) {
            // With this record gone, the next one of the other chain may have become free to run.
            ProcessModifications(other, force);
            other->DecRef();
        }
    }
    if (!data->m_modHead) s_modified.Unlink(&data->m_node);
    data->DecRef();
}

// ---- Data ----

CIGrTexture2dData::~CIGrTexture2dData() {
    while (m_modHead) Drop(m_modHead);
    GrImageFree(m_bits);
    delete m_file;
    if (!s_textureCount) ASSERT_TEXT("s_textureCount");
    --s_textureCount;
    // The lists link to nodes inside this object, so both must be unlinked before its memory goes.
    s_modified.Unlink(&m_node);
    s_dirty.Unlink(&m_dirtyNode);
}

// When the last owner leaves, queued changes that nobody can see the result of are removed. The
// reference taken by AddOwner is given up only at the end, so dropping records that hold this data
// as their source cannot destroy it halfway.
void CIGrTexture2dData::RemoveOwner(CIGrTexture* texture) {
    if (m_readOnlyTexture == texture) m_readOnlyTexture = nullptr;
    if (!m_ownerCount) ASSERT_TEXT("m_ownerCount");
    if (!--m_ownerCount) {
        // Changes that only this data still needed go with its last owner.
        while (CIGrTextureMod* record = m_modTail) {
            CIGrTexture2dData* target = record->target.data;
            // Works backwards from the newest record. With the chain adjust, copy to an owned
            // clone, adjust, the last adjust goes, but the copy stops the loop: the clone still
            // needs it and the adjust before it.
            if (target != this && !(target->m_ownerCount == 0 && target->m_modTail == record)) break;
            Drop(record);
        }
    }
    DecRef();
}

// Frees the pixels of a file texture but leaves m_ready, the format and the dims alone. That
// combination is what IsReleased looks for, so the next reader loads the file again. The asserts
// refuse data whose pixels may still be needed here, for a blit or a change.
void CIGrTexture2dData::ReleaseBits() {
    if (m_modHead) ASSERT_TEXT("!m_modHead");
    if (!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)) ASSERT_TEXT("m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
    if (m_flags & GR_TEXTURE_BLIT_SOURCE) ASSERT_TEXT("!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
    if (m_flags & GR_TEXTURE_ENABLE_MODIFICATION) ASSERT_TEXT("!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    if (!m_file) ASSERT_TEXT("m_file");
    GrImageFree(m_bits);
    m_bits = nullptr;
}

unsigned CIGrTexture2dData::LevelCount(const Coord2u& dims, unsigned requested) const {
    // A forced count wins even over GR_TEXTURE_NO_MIP_LEVELS; a request of 0 falls through to the
    // other two rules.
    if (requested && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS)) return requested;
    if (m_flags & GR_TEXTURE_NO_MIP_LEVELS) return 1;
    return ImgCalcLevelCount(dims);
}

// Gives the data its first or reloaded image. With transfer set, the caller's image is taken over
// or freed here, so the caller must not touch it again in either case. If rejected is given, it
// reports a transfer that was not taken over.
void CIGrTexture2dData::SetBits(const void* const* bits, unsigned format, const Coord2u& dims,
                                unsigned levelsProvided, unsigned levelsRequested, bool transfer,
                                bool* rejected) {
    if (m_bits) ASSERT_TEXT("!m_bits");
    if (rejected) *rejected = false;
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != 32 || dims.y != 32)) {
        LogMsg(LOG_ERROR, "Cursor dimensions must be %ux%u", 32u, 32u);
        if (bits && transfer) GrImageFree((void**)bits);
        return;
    }
    const unsigned levels = LevelCount(dims, levelsRequested);
    // Why: a block of another shape would be read and written past its end, so it is copied instead.
    const bool accepted = bits && transfer && ImgMemValidate((void* const*)bits, format, dims, levels, 0);
    if (rejected) *rejected = transfer && !accepted;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (accepted) {
        m_bits = (void**)bits;
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgMemAlloc(format, dims, levels, nullptr);
        // The source may have more or fewer levels than the texture keeps, and only the levels
        // both have can be copied.
        const unsigned copied = levels < levelsProvided ? levels : levelsProvided;
        ImgBltConvert(m_bits, nullptr, format, nullptr, (const void* const*)bits, nullptr, format, nullptr,
                      dims, copied, 0, nullptr);
    }
    // Freed only now, because the copy above read from it.
    if (transfer && !accepted && bits) GrImageFree((void**)bits);
    // With 2 levels provided out of 5, levels 2, 3 and 4 are built from those present.
    if (m_bits && levelsProvided && levelsProvided < levels)
        ImgMipBuild(m_bits, format, dims, nullptr, levelsProvided, levels);
    // Set before the queue is processed, since ProcessModifications leaves data alone that is not
    // ready. The changes that waited for this image then run within the frame's budget.
    m_ready = true;
    MarkDirty();
    if (m_modHead) ProcessModifications(this, false);
}

void CIGrTexture2dData::Placeholder() {
    // Cleared before SetBits, because SetBits may run queued changes and those look at m_valid to
    // leave the placeholder as it is.
    m_valid = false;
    // The block is a shared constant, so it is passed without transfer and copied.
    void* levels[2] = {(void*)GR_TEXTURE_PLACEHOLDER, nullptr};
    SetBits(levels, GR_FORMAT_DXT1, {4, 4}, 1, 0, false, nullptr);
}

// Tells devices to forget the texture, once until the next description is read. A pending
// rectangle is dropped with it, as the whole image will be read again.
void CIGrTexture2dData::MarkDirty() {
    if (m_invalidated) return;
    m_invalidated = true;
    s_dirty.Unlink(&m_dirtyNode);
    DdiIdRelease(DDI_TEXTURE, m_id);
}

void CIGrTexture2dData::AddDirtyRect(const ImgRect& rect) {
    if (m_invalidated) return;
    // The first change since the last flush starts a new rectangle and later ones widen it: {0, 0,
    // 8, 8} and {16, 4, 32, 8} become {0, 0, 32, 8}. The result may cover texels that did not
    // change.
    if (!s_dirty.IsLinked(&m_dirtyNode)) {
        m_dirty = rect;
        s_dirty.LinkTail(&m_dirtyNode);
        return;
    }
    if (rect.x0 < m_dirty.x0) m_dirty.x0 = rect.x0;
    if (rect.y0 < m_dirty.y0) m_dirty.y0 = rect.y0;
    if (rect.x1 > m_dirty.x1) m_dirty.x1 = rect.x1;
    if (rect.y1 > m_dirty.y1) m_dirty.y1 = rect.y1;
}

CIGrTextureData* CIGrTexture2dData::Clone(uint32_t flags) {
    // Data with this flag may have had its pixels released, which would leave nothing to copy.
    if (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) ASSERT_TEXT("!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    CIGrTexture2dData* clone = new CIGrTexture2dData(flags);
    clone->m_valid = m_valid;
    // With changes pending or the image still loading, the copy is queued behind them, so the
    // clone gets the image as it stands at this point of the chain.
    if (!m_modHead && m_ready)
        clone->CopyFrom(this);
    else
        QueueMod(clone, this, MOD_COPY);
    return clone;
}

// Loads first, since queued changes need the image. SetBits already runs what the budget allows,
// and the forced pass then goes on with the rest.
void CIGrTexture2dData::Complete() {
    if (m_file && m_file->m_file && !m_ready) LoadFile(m_file, true, nullptr);
    if (m_modHead) ProcessModifications(this, true);
}

void CIGrTexture2dData::GetDescription(GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
    if (m_modHead || !m_ready) Complete();
    // Cleared after Complete: the changes that just ran are part of what the device is about to
    // read, while later ones have to be announced again.
    m_invalidated = false;
    ReloadIfReleased();
    // An image without pixels is presented as a single 4 x 4 level. GetFormat and DdiTextureBlt
    // follow the same rule, so a device gets dims, format and texels that agree.
    const bool placeholder = !m_bits && !IsRenderTarget();
    if (dims) *dims = placeholder ? GrImageDims{4, 4} : GrImageDims{m_dims.x, m_dims.y};
    if (levels) *levels = placeholder ? 1 : m_levels;
    if (flags) *flags = m_flags;
}

unsigned CIGrTexture2dData::GetFormat() {
    ReloadIfReleased();
    return m_bits || IsRenderTarget() ? m_format : GR_FORMAT_DXT1;
}

unsigned CIGrTexture2dData::Save(const wchar* fileName) {
    if (!m_bits) ASSERT_TEXT("m_bits");
    return GrImageSaveFile(fileName, m_bits, nullptr, m_format, m_dims, m_levels);
}

// False tells the caller to clone. A sole owner may change the data in place, but then the data
// must be parted from its file name, or a later request for that file would get the changed image.
bool CIGrTexture2dData::MakePrivate() {
    if (m_ownerCount > 1) return false;
    if (m_file) {
        if (!s_files.IsPending(m_file)) {
            delete m_file;
            m_file = nullptr;
        } else {
            // It keeps loading this data; no later request will find it.
            s_files.Forget(m_file);
        }
    }
    return true;
}

// Expects the pixels to be gone already, since SetBits asserts that there are none. Clearing
// m_ready makes changes wait; without sync the file is left to the frame upkeep.
void CIGrTexture2dData::Reload(bool sync) {
    if (!m_file) ASSERT_TEXT("m_file");
    m_ready = false;
    s_files.MoveToTail(m_file);
    if (sync) LoadFile(m_file, true, nullptr);
    NoOp("CIGrTexture2dData::Reload() Forcing reload of texture data from file '%s'", m_file->m_name);
}

void CIGrTexture2dData::GetLevel(unsigned level, const void** bits, unsigned* format, Coord2u* dims) {
    if (IsRenderTarget()) ASSERT_TEXT("!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ReloadIfReleased();
    // Without pixels the caller gets a null pointer, GR_FORMATS and the dims of a 4 x 4 image at
    // that level, so it can put the placeholder in place. The level is checked only against a real
    // image.
    if (!m_bits) {
        *bits = nullptr;
        *format = GR_FORMATS;
        *dims = DimsOfLevel({4, 4}, level);
        return;
    }
    if (!(level < m_levels)) ASSERT_TEXT("level < m_levels");
    *bits = m_bits[level];
    *format = m_format;
    *dims = DimsOfLevel(m_dims, level);
}

// ---- The changes ----

bool Adjustable(unsigned format) {
    const uint32_t kind = ImgFmtClassify(format);
    return (kind & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)) && !(kind & IMG_FMT_PALETTED);
}

// adjust holds brightness, contrast, hue, saturation and value, with 0, 1, 0, 1, 1 as the neutral
// setting. Both steps are gathered into one matrix, so the texels are passed over once, and a step
// at its neutral values is left out.
void CIGrTexture2dData::RunAdjust(const float* adjust) {
    if (!Modifiable() || !m_bits) return;
    const bool blocks = (ImgFmtClassify(m_format) & IMG_FMT_COMPRESSED) != 0;
    // Why: a file may bring a format the colour matrix cannot read; that is the file's fault, not the
    // caller's.
    if (!Adjustable(m_format) && !blocks) {
        LogMsg(LOG_ERROR, "ProcessAdjustColor(): Format %u cannot be adjusted", m_format);
        return;
    }
    ImgAdjMatrix matrix;
    ImgAdjIdentity(&matrix);
    if (adjust[0] != 0 || adjust[1] != 1) ImgAdjBrightnessContrast(adjust[0], adjust[1], &matrix);
    if (adjust[2] != 0 || adjust[3] != 1 || adjust[4] != 1)
        ImgAdjHueSaturationValue(adjust[2], adjust[3], adjust[4], &matrix);
    if (blocks) {
        // Why: dyed and tinted textures (composite blit textures, emblems) are block-coded; the matrix runs
        // over their decoded texels and the result is coded again.
        void** texels = GrImageAlloc(GR_FORMAT_ARGB_8888, m_dims, m_levels, nullptr);
        GrImageBlt(texels, nullptr, GR_FORMAT_ARGB_8888, m_bits, nullptr, m_format, m_dims, m_levels, 0);
        ImgAdjApply(texels, GR_FORMAT_ARGB_8888, m_dims, m_levels, &matrix);
        GrImageBlt(m_bits, nullptr, m_format, texels, nullptr, GR_FORMAT_ARGB_8888, m_dims, m_levels, 0);
        GrImageFree(texels);
    } else {
        ImgAdjApply(m_bits, m_format, m_dims, m_levels, &matrix);
    }
    // Size and format stay the same, so devices can keep their texture and take a rectangle
    // instead of building it anew.
    AddDirtyRect({0, 0, m_dims.x, m_dims.y});
    ++s_modifyCount;
}

// Copies a rectangle of the source, read from its given level downwards, to destPos in this
// texture. The rectangle is clipped to both images first, and levels the source cannot supply are
// built from those copied.
void CIGrTexture2dData::RunBlt(CIGrTexture2dData* source, Coord2u destPos, ImgRect rect, unsigned level,
                               uint32_t flags) {
    if (!Modifiable()) return;
    if (!m_ready) ASSERT_TEXT("m_ready");
    source->ReloadIfReleased();
    bool newBits = false;
    if (!m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        newBits = true;
        // A new image is cleared unless the rectangle has exactly its size. The test uses the
        // rectangle before clipping, so a copy with the open end 0xFFFFFFFF clears as well.
        if (rect.x1 - rect.x0 != m_dims.x || rect.y1 - rect.y0 != m_dims.y)
            for (unsigned l = 0; l < m_levels; ++l)
                memset(m_bits[l], 0, (size_t)ImgCalcFormatLevelSize(m_format, m_dims, l));
    }
    if (!source->m_bits) ASSERT_TEXT("source.m_bits");
    if (!source->m_ready) ASSERT_TEXT("source.m_ready");
    if (!source->m_valid) return;
    if (!m_levels || level >= source->m_levels) {
        LogMsg(LOG_ERROR, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const Coord2u sourceDims = DimsOfLevel(source->m_dims, level);
    // Keeps the room computed below from going under zero. A negative position, cast to a huge
    // unsigned value, ends up at the edge with no room and is logged as outside.
    if (destPos.x > m_dims.x) destPos.x = m_dims.x;
    if (destPos.y > m_dims.y) destPos.y = m_dims.y;
    // Gives the end of one side after clipping. With x0 = 10, x1 = 0xFFFFFFFF, a source side of 64
    // and room for 32, the end is first 64 and then 10 + 32 = 42. The sum is made in 64 bits so
    // that a large x0 cannot wrap around.
    const auto clip = [](uint32_t x0, uint32_t x1, uint32_t sourceSide, uint32_t room) {
        uint64_t end = x1 < sourceSide ? x1 : sourceSide;
        if (end > (uint64_t)x0 + room) end = (uint64_t)x0 + room;
        return (uint32_t)end;
    };
    rect.x1 = clip(rect.x0, rect.x1, sourceDims.x, m_dims.x - destPos.x);
    rect.y1 = clip(rect.y0, rect.y1, sourceDims.y, m_dims.y - destPos.y);
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) {
        LogMsg(LOG_ERROR, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // A source of 7 levels read from level 2 supplies 5, and the target takes no more than it has
    // itself.
    unsigned levels = source->m_levels - level;
    if (levels > m_levels) levels = m_levels;
    if (levels == 1 && m_levels > 1) NoOp("ProcessBlt(): Mip level generation required");
    void* const* from = source->m_bits + level;
    // Equal dims and a rectangle that still covers the source after clipping imply destPos 0, 0,
    // since any offset would have cut the rectangle. The plain conversion therefore needs no
    // position.
    const bool whole = sourceDims.x == m_dims.x && sourceDims.y == m_dims.y && !rect.x0 && !rect.y0 &&
                       rect.x1 == sourceDims.x && rect.y1 == sourceDims.y;
    if (whole) {
        ImgBltConvert(m_bits, nullptr, m_format, nullptr, from, nullptr, source->m_format, nullptr, m_dims,
                      levels, flags, nullptr);
    } else {
        ImgBltConvertRect(m_bits, nullptr, m_format, destPos, m_dims, nullptr, from, nullptr,
                          source->m_format, rect, sourceDims, nullptr, levels, flags, nullptr);
    }
    if (levels < m_levels) ImgMipBuild(m_bits, m_format, m_dims, nullptr, levels, m_levels);
    // Until now an image without pixels was described to devices as the 4 x 4 placeholder, so they
    // have to read the description again; a rectangle would not do.
    if (newBits)
        MarkDirty();
    else if (level)
        AddDirtyRect({0, 0, m_dims.x, m_dims.y});
    else
        AddDirtyRect(
            {destPos.x, destPos.y, destPos.x + (rect.x1 - rect.x0), destPos.y + (rect.y1 - rect.y0)});
    // Only blended blits use the budget. A 128 x 32 source costs 10, a 64 x 64 one costs 1, so six
    // large blends fill a frame's 60 units.
    if (flags & GR_BLT_BLEND) s_modifyCount += source->m_dims.x > 64 || source->m_dims.y > 64 ? 10 : 1;
}

// Takes the source's format, dims and validity but keeps its own flags, and these decide the level
// count. Levels the source lacks are built. A source without pixels leaves this data without them
// too, though ready.
void CIGrTexture2dData::CopyFrom(const CIGrTexture2dData* source) {
    GrImageFree(m_bits);
    m_bits = nullptr;
    m_format = source->m_format;
    m_dims = source->m_dims;
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
    m_valid = source->m_valid;
    if (source->m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        const unsigned copied = m_levels < source->m_levels ? m_levels : source->m_levels;
        ImgBltConvert(m_bits, nullptr, m_format, nullptr, source->m_bits, nullptr, m_format, nullptr, m_dims,
                      copied, 0, nullptr);
        if (copied < m_levels) ImgMipBuild(m_bits, m_format, m_dims, nullptr, copied, m_levels);
    }
    m_ready = true;
    MarkDirty();
}

void CIGrTexture2dData::RunRemoveLevel(bool markDirty) {
    if (!Modifiable()) return;
    Coord2u block;
    ImgFmtGetBlockSize(&block, m_format);
    // Stops at one level or when a side is down to one block. An 8 x 8 DXT1 texture with 4 levels
    // becomes 4 x 4 with 3, and a second call is refused because 4 is the block size.
    if (m_levels <= 1 || m_dims.x == block.x || m_dims.y == block.y) {
        LogMsg(LOG_ERROR, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    m_dims = DimsOfLevel(m_dims, 1);
    --m_levels;
    // An empty texture has no pixels to cut down, so only its dims and level count change.
    if (m_bits) m_bits = ImgMemSetLevelCount(m_bits, m_format, m_dims, m_levels);
    if (markDirty) MarkDirty();
}

void CIGrTexture2dData::RunUnpack(unsigned mode) {
    if (!Modifiable() || !m_bits) return;
    // Formats are checked when the change runs, because at the time of the call a file's format
    // may not be known yet.
    if (m_format != GR_FORMAT_ARGB_8888 && m_format != GR_FORMAT_DXT5) {
        LogMsg(LOG_ERROR, "ProcessUnpack(): Format %u cannot be unpacked", m_format);
        return;
    }
    ImgUnpackApply(m_bits, m_format, m_dims, m_levels, mode);
    AddDirtyRect({0, 0, m_dims.x, m_dims.y});
    ++s_modifyCount;
}

// ---- Files ----

// Decodes the file once it is resident (or at once when sync); false only for a disk file that is missing.
bool LoadFile(CIGrTextureFile* file, bool sync, unsigned* bytes) {
    // A file that is no longer pending has been dealt with, so repeated calls do no harm.
    if (!s_files.IsPending(file)) return true;
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(file->m_data);
    unsigned size = 0;
    const void* contents = nullptr;
    switch (s_files.OpenStep(file, sync, u"Texture '%s' file not found", &contents, &size)) {
    case CIGrTextureFileTable::OPEN_WAITING:
        return true;
    case CIGrTextureFileTable::OPEN_MISSING:
        // The texture stays usable with the placeholder. The false result lets
        // GrTextureCreateFromFile delete the file record, whereas a file that was found but is
        // faulty returns true and keeps it.
        data->Placeholder();
        return false;
    case CIGrTextureFileTable::OPEN_READY:
        break;
    }
    if (bytes) *bytes += size;
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    const unsigned result = GrImageLoadFromMemory(size, contents, &bits, nullptr, &format, &dims, &levels);
    if (result != (bits != nullptr)) ASSERT_TEXT("result == (bits != NULL)");
    // The decoded image stands on its own from here, so the file contents are handed back before
    // the checks.
    s_files.CloseStep(file, contents);
    const wchar* error = nullptr;
    if (!bits)
        error = u"Texture '%s' format unrecognized";
    else if (dims.x < 4 || dims.y < 4)
        error = u"Texture '%s' dimensions too small";
    else if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y))
        error = u"Texture '%s' dimensions not a power of two";
    // Why: the missing levels of such a format cannot be built; the texture would hold unset texels.
    else if (levels < data->LevelCount(dims, levels) && !CanBuildMips(format))
        error = u"Texture '%s' format unrecognized";
    if (error) {
        GrImageFree(bits);
        GrTextureFileLogError(error, file->m_name);
        data->Placeholder();
        return true;
    }
    // The decoded image is offered for transfer, so it is taken over without a copy when its
    // levels match what the texture keeps.
    data->SetBits(bits, format, dims, levels, levels, true, nullptr);
    return true;
}

// ---- Creation ----

CIGrTexture2dData* NewData(const void* const* bits, unsigned format, const GrImageDims* dims, unsigned levels,
                           uint32_t flags, const char* creator) {
    if (!bits) ASSERT_TEXT("bits");
    if (!(format < GR_FORMATS)) ASSERT_TEXT("format < GR_FORMATS");
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED)
        ASSERT_TEXT("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT(dims);
    const Coord2u size = {dims->width, dims->height};
    if (CheckDimsError(size)) ASSERT_TEXT("!CIGrTexture2dData::CheckDimsError(dims)");
    if (!levels) ASSERT_TEXT("levels");
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    bool rejected = false;
    // The transfer wish is read from the caller's flags, because the constructor has already
    // removed it from the data's own.
    data->SetBits(bits, format, size, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0,
                  &rejected);
    if (rejected)
        NoOp("%s(): Transfer of texture ownership rejected (%ux%u, %u levels)", creator, size.x, size.y,
             levels);
    return data;
}

HGrTexture NewTextureHandle(CIGrTextureData* data, bool readOnly) {
    if (!PropIsInteractive()) ASSERT_TEXT("PropIsInteractive()");
    return IGrTextureCreateHandle(new CIGrTexture(data, readOnly));
}

CIGrTexture2dData* Data2dOf(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    return Data2d(texturePtr->m_data);
}

// The data a change may go to: made private first (copy on write).
CIGrTexture2dData* ChangeTarget(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    // Called for its type assert alone: a texture that is not 2D is caught before anything is
    // cloned.
    Data2d(texturePtr->m_data);
    IGrTextureMakePrivate(texturePtr);
    // Fetched again, since making the texture private may have given it other data.
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(texturePtr->m_data);
    if (!(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT_TEXT("data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    return data;
}

bool RunsNow(const CIGrTexture2dData* data, bool counted) {
    // Earlier queued changes must run first, so a non-empty chain sends the new one to the queue
    // as well. counted is false for work that does not depend on the budget, such as removing a
    // level or being a blit's source.
    return !data->m_modHead && data->m_ready && (!counted || !OverLimit());
}

} // namespace

// ---- Public calls ---------------------------------------------------------------------------------------

CIGrTexture* IGrTextureCreate(const void* const* bits, unsigned format, const GrImageDims* dims,
                              unsigned levels, uint32_t flags) {
    CIGrTexture2dData* data = NewData(bits, format, dims, levels, flags, "IGrTextureCreate");
    CIGrTexture* texture = new CIGrTexture(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    // The caller gets a reference and has to give it back with DecRef once it has a handle or
    // another hold on the object.
    texture->IncRef();
    return texture;
}

// Lets a caller test the format and dims that NewData would otherwise assert on.
bool GrTextureCanCreate(unsigned format, const GrImageDims* dims) {
    return format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_PALETTED) &&
           !CheckDimsError({dims->width, dims->height});
}

HGrTexture GrTextureCreate(const void* bits, unsigned format, const GrImageDims* dims, unsigned levels,
                           uint32_t flags) {
    if (!bits) ASSERT_TEXT("bits");
    if (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) ASSERT_TEXT("!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    if (!(format < GR_FORMATS)) ASSERT_TEXT("format < GR_FORMATS");
    ASSERT(dims && levels && levels <= MAX_LEVEL_COUNT);
    // The caller's levels lie one after the other, largest first.
    void* table[MAX_LEVEL_COUNT + 1] = {};
    const Coord2u size = {dims->width, dims->height};
    const uint8_t* at = (const uint8_t*)bits;
    // An 8 x 8 ARGB 8888 image puts level 0 at byte 0, level 1 at 256 and level 2 at 256 + 64 =
    // 320. The extra entry of the table stays null.
    for (unsigned level = 0; level < levels; ++level) {
        table[level] = (void*)at;
        at += ImgCalcFormatLevelSize(format, size, level);
    }
    CIGrTexture2dData* data = NewData(table, format, dims, levels, flags, "GrTextureCreate");
    return NewTextureHandle(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
}

HGrTexture GrTextureCreateEmpty(unsigned format, const GrImageDims* dims, unsigned levels, uint32_t flags) {
    if (!(format < GR_FORMATS)) ASSERT_TEXT("format < GR_FORMATS");
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED)
        ASSERT_TEXT("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT(dims);
    const Coord2u size = {dims->width, dims->height};
    if (CheckDimsError(size)) ASSERT_TEXT("!CIGrTexture2dData::CheckDimsError(dims)");
    // Without the force flag LevelCount would ignore the requested number, so such a call is
    // refused instead of being given another count.
    if (levels && !(flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        ASSERT_TEXT("!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    return NewTextureHandle(IGrTexture2dCreateEmpty(format, size, levels, flags), false);
}

CIGrTextureData* IGrTexture2dCreateEmpty(unsigned format, const Coord2u& dims, unsigned levels,
                                         uint32_t flags) {
    // No pixel memory is taken here; the first blit allocates it. Modification is switched on
    // because an empty texture can get its image in no other way.
    CIGrTexture2dData* data = new CIGrTexture2dData(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    data->m_format = format;
    data->m_dims = dims;
    data->m_levels = data->LevelCount(dims, levels);
    data->m_ready = true;
    data->MarkDirty();
    return data;
}

namespace {

HGrTexture RenderTarget(const GrImageDims* dims, unsigned format, uint32_t flags) {
    ASSERT(dims && format < GR_FORMATS);
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    data->m_format = format;
    data->m_dims = {dims->width, dims->height};
    data->m_levels = 1;
    // No image will arrive through SetBits, so the data is declared ready here; its m_bits stay
    // null.
    data->m_ready = true;
    data->MarkDirty();
    return NewTextureHandle(data, false);
}

} // namespace

HGrTexture GrTextureCreateRenderTarget(const GrImageDims* dims, unsigned hasAlpha) {
    return RenderTarget(dims, hasAlpha ? GR_FORMAT_ARGB_8888 : GR_FORMAT_XRGB_8888, 0x10110);
}

HGrTexture GrTextureCreateRenderTargetEx(const GrImageDims* dims, unsigned format, unsigned option) {
    return RenderTarget(dims, format, option ? 0x10310 : 0x10110);
}

void GrTextureResizeRenderTarget(HGrTexture texture, const GrImageDims* dims, unsigned format) {
    CIGrTexture2dData* data = Data2dOf(texture);
    if (!data->IsRenderTarget()) ASSERT_TEXT("data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    ASSERT(dims && format < GR_FORMATS);
    data->m_dims = {dims->width, dims->height};
    data->m_format = format;
    // Released directly and not through MarkDirty, which would do nothing if the data were already
    // marked as invalidated.
    DdiIdRelease(DDI_TEXTURE, data->m_id);
}

HGrTexture GrTextureCreateFromFile(const wchar* filename, uint32_t flags) {
    if (!filename) ASSERT_TEXT("filename");
    if (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) ASSERT_TEXT("!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    // Part of the key: the same file requested with and without mip levels gives two separate
    // textures.
    const bool mipped = !(flags & GR_TEXTURE_NO_MIP_LEVELS);
    CIGrTextureFile* file = s_files.Find(filename, mipped);
    const bool isNew = !file;
    CIGrTexture2dData* data;
    if (file) {
        data = static_cast<CIGrTexture2dData*>(file->m_data);
        // The earlier user let the pixels go once a device had them, but this one needs them in
        // memory. Released pixels are fetched again in the background, and the flag is cleared so
        // that they stay.
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            if (data->m_valid && !data->m_bits) data->Reload(false);
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
        }
        // Merged before the CIGrTexture is made below, because AddOwner asserts that data with an
        // owner already is modifiable.
        data->m_flags |= GrTextureDeriveFlags(flags);
    } else {
        data = new CIGrTexture2dData(flags);
        file = new CIGrTextureFile(filename, mipped, data);
        // The first attempt is made further down, so the upkeep waits a full polling interval
        // before the next.
        file->m_stamp = s_frame;
        s_files.Add(file);
    }
    CIGrTexture* texture;
    // Modifiable requests get an object of their own on the shared data; read-only ones share a
    // single object.
    if ((flags & GR_TEXTURE_ENABLE_MODIFICATION) || !data->m_readOnlyTexture)
        texture = new CIGrTexture(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    else
        texture = data->m_readOnlyTexture;
    // The handle keeps the object alive even if the load below fails.
    HGrTexture handle = IGrTextureCreateHandle(texture);
    if (!isNew) return handle;
    if (LoadFile(file, false, nullptr)) {
        if (data->m_file) ASSERT_TEXT("!m_file");
        // From here the data owns the file record and deletes it.
        data->m_file = file;
    } else {
        // A missing disk file: the next request for the name starts again.
        delete file;
    }
    return handle;
}

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value) {
    CIGrTexture2dData* data = ChangeTarget(texture);
    const float adjust[5] = {brightness, contrast, hue, saturation, value};
    if (RunsNow(data, true)) {
        data->RunAdjust(adjust);
        return;
    }
    // The values are stored in the record, since the change may run many frames after this call.
    memcpy(QueueMod(data, nullptr, MOD_ADJUST)->adjust, adjust, sizeof(adjust));
}

void GrTextureBlt(HGrTexture dest, const GrPixel* position, HGrTexture source, const GrPixelRect* sourceRect,
                  unsigned level, uint32_t flags) {
    if (!dest) ASSERT_TEXT("destPtr");
    if (!source) ASSERT_TEXT("sourcePtr");
    ASSERT(sourceRect);
    // Taken before ChangeTarget: if both textures share one image, dest moves to a clone while
    // this stays the shared data, so the source is not the image being written.
    CIGrTexture2dData* from = Data2dOf(source);
    CIGrTexture2dData* to = ChangeTarget(dest);
    const Coord2u at = position ? Coord2u{(uint32_t)position->x, (uint32_t)position->y} : Coord2u{0, 0};
    const ImgRect rect = {(uint32_t)sourceRect->x0, (uint32_t)sourceRect->y0, (uint32_t)sourceRect->x1,
                          (uint32_t)sourceRect->y1};
    // The target must have budget left, while the source only has to be ready with an empty queue,
    // as reading it costs nothing.
    if (RunsNow(to, true) && RunsNow(from, false)) {
        to->RunBlt(from, at, rect, level, flags);
        return;
    }
    CIGrTextureMod* record = QueueMod(to, from, MOD_BLT);
    record->destPos = at;
    record->rect = rect;
    record->level = level;
    record->flags = flags;
}

void GrTextureCopy(HGrTexture dest, const GrPixel* position, HGrTexture source, uint32_t flags) {
    // The ends of -1 become 0xFFFFFFFF when cast to unsigned, and RunBlt clips them to the
    // source's real size. The size need not be known here, which matters while the source is still
    // loading.
    const GrPixelRect whole = {0, 0, -1, -1};
    GrTextureBlt(dest, position, source, &whole, 0, flags);
}

void GrTextureRemoveLevel(HGrTexture texture, unsigned markDirty) {
    CIGrTexture2dData* data = ChangeTarget(texture);
    if (RunsNow(data, false)) {
        data->RunRemoveLevel(markDirty != 0);
        return;
    }
    QueueMod(data, nullptr, MOD_REMOVE_LEVEL)->flags = markDirty ? 1 : 0;
}

void GrTextureUnpack(HGrTexture texture, unsigned mode) {
    CIGrTexture2dData* data = ChangeTarget(texture);
    if (RunsNow(data, true)) {
        data->RunUnpack(mode ? 1 : 0);
        return;
    }
    QueueMod(data, nullptr, MOD_UNPACK)->flags = mode ? 1 : 0;
}

unsigned GrTextureSampleAlpha(HGrTexture texture, const GrUv* uv, unsigned level) {
    ASSERT(uv);
    CIGrTexture2dData* data = Data2dOf(texture);
    data->ReloadIfReleased();
    if (data->m_modHead || !data->m_ready) {
        NoOp("GrTextureSampleAlpha blocking on texture data.");
        data->Complete();
    }
    // Done after the wait, because the level count of a file texture is known only once it has
    // loaded.
    if (data->m_levels && level >= data->m_levels) level = data->m_levels - 1;
    const void* bits = nullptr;
    unsigned format = GR_FORMATS;
    Coord2u dims;
    data->GetLevel(level, &bits, &format, &dims);
    if (!bits) return 0;
    return ImgSampleDxt5(bits, format, dims, {uv->u, uv->v});
}

void GrTextureSetModifyLimit(unsigned limited) {
    s_modifyLimit = limited ? MODIFY_LIMIT : 0xFFFFFFFF;
}

void GrTextureResetModifyCount() {
    s_modifyCount = 0;
}

// Goes through the pending files and then the queued changes; both stop at their own limit and
// leave the rest for a later frame.
void GrTextureFrameUpdate() {
    ++s_frame;
    unsigned bytes = 0;
    while (CIGrTextureFile* file = s_files.PendingHead()) {
        // A file stamped in frame 100 is tried again in frame 110. Since a polled file is stamped
        // and moved to the tail, the loop ends at the latest when it comes back to one polled in
        // this frame.
        if (s_frame - file->m_stamp < POLL_FRAMES) break;
        file->m_stamp = s_frame;
        s_files.MoveToTail(file);
        LoadFile(file, false, &bytes);
        // Checked after each load, so the sum can exceed the limit: two files of 40 KiB both load,
        // and then the loop stops.
        if (bytes >= FRAME_BYTES) break;
    }
    // Data that could not empty its queue is parked here so that the loop reaches the data behind
    // it instead of trying the same head forever.
    TList<DataNode> blocked(offsetof(DataNode, link));
    while (DataNode* node = s_modified.Head()) {
        if (OverLimit()) break;
        ProcessModifications(node->data, false);
        // Compares the pointer without following it, as the data may have been destroyed when its
        // records were dropped.
        if (s_modified.Head() != node) continue;
        s_modified.Unlink(node);
        blocked.LinkTail(node);
    }
    // Taking from the tail and linking at the head restores the order: parked A, B goes back as B
    // first, then A before it.
    while (DataNode* node = blocked.Tail()) {
        blocked.Unlink(node);
        s_modified.LinkHead(node);
    }
}

void GrTextureFlushRects() {
    while (DataNode* node = s_dirty.Head()) {
        // Unlinked before the notice, so a change from now on starts a new rectangle.
        s_dirty.Unlink(node);
        const ImgRect& r = node->data->m_dirty;
        const GrPixelRect rect = {(int32_t)r.x0, (int32_t)r.y0, (int32_t)r.x1, (int32_t)r.y1};
        DdiIdNotifyTextureRect(node->data->m_id, &rect);
    }
}

unsigned IGrTexture2dCount() {
    return s_textureCount;
}

// Writes a region straight into the target, without queue, budget or clipping, so the caller has
// to make sure that the target is ready and the region fits.
void IGrTexture2dBltInto(CIGrTextureData* target, const Coord2u& at, const Coord2u& regionDims,
                         const void* const* bits, unsigned format, const Coord2u& dims, unsigned levels) {
    CIGrTexture2dData* data = Data2d(target);
    if (!data->m_ready) ASSERT_TEXT("m_ready");
    bool newBits = false;
    if (!data->m_bits) {
        data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        newBits = true;
    }
    const unsigned count = levels < data->m_levels ? levels : data->m_levels;
    ImgBltConvertRect(data->m_bits, nullptr, data->m_format, at, data->m_dims, nullptr, bits, nullptr, format,
                      {0, 0, regionDims.x, regionDims.y}, dims, nullptr, count, 0, nullptr);
    if (newBits)
        data->MarkDirty();
    else
        data->AddDirtyRect({at.x, at.y, at.x + regionDims.x, at.y + regionDims.y});
}

// ---- Service routines ---------------------------------------------------------------------------------

void DdiTextureBlt(uint32_t textureId, void* dest, uint32_t destFormat, uint32_t destPitch, uint32_t level) {
    CIGrTextureData* object = static_cast<CIGrTextureData*>(DdiIdDeref(DDI_TEXTURE, textureId));
    if (object->GetType() != DDI_TEXTURE_2D) ASSERT_TEXT("data.GetType() == DDI_TEXTURE_2D");
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(object);
    const void* bits = nullptr;
    unsigned format = GR_FORMATS;
    Coord2u dims;
    data->GetLevel(level, &bits, &format, &dims);
    // GetLevel has set dims to those of a 4 x 4 image here, which one placeholder block covers at
    // every level.
    if (!bits) {
        bits = GR_TEXTURE_PLACEHOLDER;
        format = GR_FORMAT_DXT1;
    }
    void* destLevels[2] = {dest, nullptr};
    const void* sourceLevels[2] = {bits, nullptr};
    ImgBltConvert(destLevels, nullptr, destFormat, &destPitch, sourceLevels, nullptr, format, nullptr, dims,
                  1, 0, nullptr);
}

void DdiTextureBltRect(uint32_t textureId, void* const* destLevels, uint32_t destFormat,
                       const GrPixel* destPosition, const GrImageDims* destDims, const uint32_t* destPitches,
                       const GrPixelRect* sourceRect, uint32_t levels) {
    // An id may have gone by the time its rectangle is handled; that is accepted and nothing is
    // written.
    if (!DdiIdIsValid(DDI_TEXTURE, textureId)) return;
    CIGrTextureData* object = static_cast<CIGrTextureData*>(DdiIdGet(DDI_TEXTURE, textureId));
    if (object->GetType() != DDI_TEXTURE_2D) ASSERT_TEXT("data.GetType() == DDI_TEXTURE_2D");
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(object);
    if (data->IsRenderTarget()) ASSERT_TEXT("!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    data->ReloadIfReleased();
    if (!data->m_bits) return;
    // Why: the conversion walks the image's own levels; a back end asking for more gets those there are.
    if (levels > data->m_levels) levels = data->m_levels;
    void* dest[MAX_LEVEL_COUNT + 1] = {};
    for (unsigned level = 0; level < levels; ++level) dest[level] = destLevels[level];
    const ImgRect rect = {(uint32_t)sourceRect->x0, (uint32_t)sourceRect->y0, (uint32_t)sourceRect->x1,
                          (uint32_t)sourceRect->y1};
    ImgBltConvertRect(dest, nullptr, destFormat, {(uint32_t)destPosition->x, (uint32_t)destPosition->y},
                      {destDims->width, destDims->height}, destPitches, data->m_bits, nullptr, data->m_format,
                      rect, data->m_dims, nullptr, levels, 0, nullptr);
}

// ---- Test seams -----------------------------------------------------------------------------------------

void IGrTexture2dGetState(HGrTexture texture, GrTexture2dState* state) {
    // Reads the fields as they are, without loading the file or running the queue, so pending
    // states can be observed.
    const CIGrTexture2dData* data = Data2dOf(texture);
    state->format = data->m_format;
    state->dims = {data->m_dims.x, data->m_dims.y};
    state->levels = data->m_levels;
    state->flags = data->m_flags;
    state->ready = data->m_ready;
    state->valid = data->m_valid;
    state->queued = data->m_modHead != nullptr;
    state->bits = (const void* const*)data->m_bits;
    state->owners = data->m_ownerCount;
}

uint32_t IGrTexture2dTexel(uint32_t textureId, unsigned x, unsigned y) {
    CIGrTextureData* object = static_cast<CIGrTextureData*>(DdiIdDeref(DDI_TEXTURE, textureId));
    if (object->GetType() != DDI_TEXTURE_2D) return 0;
    const CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(object);
    if (!data->m_bits || x >= data->m_dims.x || y >= data->m_dims.y) return 0;
    // Why: tests read whole pictures a texel at a time, so only the pixel or 4 x 4 block that holds the
    // texel is converted, not the whole level (every format's block is whole bytes).
    Coord2u block;
    ImgFmtGetBlockSize(&block, data->m_format);
    // For DXT1, 4 x 4 texels of 4 bits make 8 bytes. Texel (6, 5) then has left = 4 and top = 4,
    // so its block starts one pitch plus 8 bytes into the level.
    const size_t blockBytes = (size_t)block.x * block.y * ImgFmtGetBitCount(data->m_format) / 8;
    unsigned pitch = 0;
    ImgBltCalcPitches(data->m_format, data->m_dims.x, 1, &pitch);
    const uint32_t top = y - y % block.y, left = x - x % block.x;
    const size_t offset = (size_t)(top / block.y) * pitch + (size_t)(left / block.x) * blockBytes;
    Coord2u part = block;
    // At the right and bottom edge the image may end inside the block, and the converted part must
    // not reach beyond it.
    if (part.x > data->m_dims.x - left) part.x = data->m_dims.x - left;
    if (part.y > data->m_dims.y - top) part.y = data->m_dims.y - top;
    const void* source[1] = {(const uint8_t*)data->m_bits[0] + offset};
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, part, 1, nullptr);
    ImgBltConvert(argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, nullptr, data->m_format, &pitch, part, 1,
                  0, nullptr);
    // The converted part starts at (left, top), so texel (6, 5) of a 4 x 4 block is entry 1 * 4 +
    // 2 = 6.
    const uint32_t texel = ((const uint32_t*)argb[0])[(y - top) * part.x + (x - left)];
    GrImageFree(argb);
    return texel;
}
