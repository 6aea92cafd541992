// ConstManifest.cpp: the three download manifests with their image tables, the membership search over them,
// and the manifest version.
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstTextLocal.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>

namespace {

constexpr unsigned MANIFEST_LISTS = arrsize(CONST_MANIFEST_IDS);
constexpr unsigned MANIFEST_ALL_IDS = CONST_MANIFEST_IDS[0] + CONST_MANIFEST_IDS[1] + CONST_MANIFEST_IDS[2];
constexpr unsigned s_manifestStart[MANIFEST_LISTS] = {0, CONST_MANIFEST_IDS[0],
                                                 CONST_MANIFEST_IDS[0] + CONST_MANIFEST_IDS[1]};
constexpr const char* s_manifestNames[MANIFEST_LISTS] = {"manifest 0", "manifest 1", "manifest 2"};
// The placeholder manifests: runs of consecutive base ids, which the test file server serves. Manifest 0
// first names the composite data file, which the client loads before the login.
constexpr uint32_t s_manifestPlaceholderFirst[MANIFEST_LISTS] = {0x10000, 0x20000, 0x30000};
constexpr uint32_t MANIFEST_COMPOSITE_DATA_ID = 13290;

// The three lists back to back.
uint32_t s_manifestStaged[MANIFEST_ALL_IDS];
uint32_t s_manifest[MANIFEST_ALL_IDS];

// Record: one base file id; the list ascends strictly from 1 up.
template <unsigned MANIFEST> bool ManifestRead(ConstReader& reader) {
    uint32_t* ids = s_manifestStaged + s_manifestStart[MANIFEST];
    for (unsigned i = 0; i < CONST_MANIFEST_IDS[MANIFEST]; ++i) {
        ids[i] = reader.U32();
        // Why: the membership search needs the order, and a repeated or zero id names no new file.
        if (ids[i] <= (i ? ids[i - 1] : 0))
            return ConstTextRefuse(s_manifestNames[MANIFEST], i, "id (not above the one before)", ids[i]);
    }
    return true;
}

template <unsigned MANIFEST> void ManifestCommit() {
    const unsigned start = s_manifestStart[MANIFEST];
    for (unsigned i = 0; i < CONST_MANIFEST_IDS[MANIFEST]; ++i)
        s_manifest[start + i] = s_manifestStaged[start + i];
}

template <unsigned MANIFEST> void ManifestWritePlaceholder(ConstWriter& writer) {
    const unsigned first = MANIFEST == 0 ? 1 : 0;
    if (first) writer.U32(MANIFEST_COMPOSITE_DATA_ID);
    for (unsigned i = first; i < CONST_MANIFEST_IDS[MANIFEST]; ++i)
        writer.U32(s_manifestPlaceholderFirst[MANIFEST] + i - first);
}

const ConstTable s_manifestTables[] = {
    {CONST_CHUNK_TEXT + 7, s_manifestNames[0], CONST_MANIFEST_IDS[0], 4, ManifestRead<0>, ManifestCommit<0>,
     ManifestWritePlaceholder<0>},
    {CONST_CHUNK_TEXT + 8, s_manifestNames[1], CONST_MANIFEST_IDS[1], 4, ManifestRead<1>, ManifestCommit<1>,
     ManifestWritePlaceholder<1>},
    {CONST_CHUNK_TEXT + 9, s_manifestNames[2], CONST_MANIFEST_IDS[2], 4, ManifestRead<2>, ManifestCommit<2>,
     ManifestWritePlaceholder<2>},
};

} // namespace

ConstTableList ConstManifestTables() {
    return {s_manifestTables, arrsize(s_manifestTables)};
}

const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count) {
    if (manifest >= MANIFEST_LISTS) ASSERT_NO_CASE(manifest);
    ConstTextEnsurePlaceholder();
    if (count) *count = CONST_MANIFEST_IDS[manifest];
    return s_manifest + s_manifestStart[manifest];
}

bool ConstManifestContains(unsigned manifest, uint32_t fileId) {
    unsigned count;
    const uint32_t* ids = ConstManifestGet(manifest, &count);
    return std::binary_search(ids, ids + count, fileId);
}

uint32_t ConstProgramFileId() {
    return 387425;
}
