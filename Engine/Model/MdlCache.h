// MdlCache.h: the model file cache: a model file name becomes two shared, counted file records (skeleton and
// geometry) read from the file's expanded container; records nobody uses linger for a second before they
// are deleted. The game thread only.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/MdlFile.h"

#include <memory>
#include <string>
#include <vector>

enum EMdlKind : unsigned {
    MDL_KIND_SKELETON = 0,
    MDL_KIND_GEOMETRY = 1,
};

constexpr unsigned MDL_STREAM_EXPANDED = 2;
constexpr unsigned MDL_STREAM_COLLISION = 11;
constexpr uint32_t MDL_UNUSED_LINGER_MS = 1000;
constexpr uint32_t MDL_GEO_FLAG_DISK_FILE = 0x40;
constexpr unsigned MDL_OPEN_NO_BLOAT = 0x2; // MdlOpen: a missing expanded copy is not made

struct MdlFileRec {
    MdlFileRec(unsigned kind, const std::u16string& name) : m_kind(kind), m_name(name) {}
    virtual ~MdlFileRec() = default;
    const unsigned m_kind;
    const std::u16string m_name;
    unsigned m_instanceCount = 0;
    uint32_t m_expiry = 0; // while unused: the tick after which the record may be deleted
    bool m_unused = false;
    bool m_reading = false; // between the start and the end of its read (a lineage loop finds it so)
};

struct MdlSkeletonFile : MdlFileRec {
    explicit MdlSkeletonFile(const std::u16string& name) : MdlFileRec(MDL_KIND_SKELETON, name) {}
    MdlSkeleton m_skeleton;
    std::vector<std::u16string> m_soundNames, m_lineageNames, m_childNames;
    std::vector<MdlSkeletonFile*> m_lineage; // acquired; parallel to m_lineageNames
    MdlSkeletonFile* m_parent = nullptr;     // a private copy's shared record (one use held), else null
};

struct MdlGeometryFile : MdlFileRec {
    explicit MdlGeometryFile(const std::u16string& name) : MdlFileRec(MDL_KIND_GEOMETRY, name) {}
    MdlGeometry m_geometry;
};

// Makes the expanded streams of an archive file from its compressed stream 0; 1 on success. The expansion
// registers itself; while none is registered a missing or damaged expanded copy stays so.
typedef unsigned (*FMdlBloat)(uint32_t fileId, const void* data, unsigned bytes);
void MdlSetBloat(FMdlBloat bloat);
// Bloats stream 0 of an archive file through the registered expansion; false when it cannot.
bool MdlBloatFile(uint32_t fileId);

// Fills each given slot with the record of that kind for name, from the cache or newly read. With file, a
// record that was read hands over the open file (the caller closes it; null otherwise). A new record
// starts with no user and outside the unused list; MdlFileAcquire takes it.
void MdlLoad(const wchar* name, MdlGeometryFile** geometry, MdlSkeletonFile** skeleton, HFile* file);
// Reads chunks 4006, 4008, 4014 and 4001 of riff into skeleton and loads its lineage; a failure code.
unsigned MdlReadSkeleton(MdlSkeletonFile* skeleton, const wchar* name, HRiff riff);
// The expanded file of name: stream 2 of an archive id (made from stream 0 first when missing, unless
// flags has MDL_OPEN_NO_BLOAT), or the disk file. Null when it cannot be opened.
HFile MdlOpen(const wchar* name, unsigned flags);

void MdlFileAcquire(MdlFileRec* file);
// At the last user, deleteNow deletes the record at once; otherwise it joins the unused list for 1000 ms.
void MdlFileRelease(MdlFileRec* file, unsigned deleteNow);
// Deletes the records at the head of the unused list whose time is up.
void MdlSweepUnused();
// Deletes every unused record at once (the last instance gone without keep-unused, and shut-down).
void MdlDeleteUnused();
// Records in the cache, for tests and diagnostics.
unsigned MdlCacheCount();
// The cached record of {kind, name}, or null.
MdlFileRec* MdlCacheFind(unsigned kind, const wchar* name);

// For each name: its geometry record, taken, in geometries[i], or null when its file does not open or the
// geometry has no parts (geosets, clouds, cloths, lightnings or streak groups). The caller releases them.
void MdlLoadGeometries(unsigned count, const wchar* const* names, MdlGeometryFile** geometries);
