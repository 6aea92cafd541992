// ManifestCacheFuzz.cpp: any bytes as the manifest cache, archive file 5: the parser either refuses the file
// leaving the cache untouched, or takes it; a taken cache written again reads back the same.
#include "Vq/Mission/Cli/MissionCliManifest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int ManifestCacheFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static MissionManifestCacheData s_cache, s_before, s_again;
    memset(&s_cache, 0x5A, sizeof(s_cache));
    s_before = s_cache;
    if (!MissionManifestCacheParse(data, (unsigned)size, &s_cache)) {
        if (memcmp(&s_cache, &s_before, sizeof(s_cache))) abort();
        return 0;
    }
    TArray<uint8_t> bytes;
    MissionManifestCacheBuild(s_cache, &bytes);
    if (!MissionManifestCacheParse(bytes.Ptr(), bytes.Count(), &s_again) ||
        memcmp(&s_cache, &s_again, sizeof(s_cache)))
        abort();
    return 0;
}
