// SmxMetadata.h: a sound's tag list: named data blocks that codecs and network files add, with a mark on
// each tag that is new or changed since it was last read.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxList.h"

#include <cstdint>

namespace Smx {

enum : int {
    TAGTYPE_ID3V1 = 1,
    TAGTYPE_ID3V2 = 2,
    TAGTYPE_SHOUTCAST = 4,
    TAGTYPE_ICECAST = 5,
};

enum : int {
    TAGDATA_BINARY = 0,
    TAGDATA_STRING = 3,
    TAGDATA_STRING_UTF16 = 4,
    TAGDATA_STRING_UTF16BE = 5,
    TAGDATA_STRING_UTF8 = 6,
};

struct TagNode {
    ListNode link;
    int tagType;
    int dataType;
    char* name;
    void* data;
    unsigned dataLength;
    uint8_t updated;
    uint8_t unique;
};

// What a reader gets; the name and data stay owned by the list.
struct TagRecord {
    int tagType;
    int dataType;
    const char* name;
    const void* data;
    unsigned dataLength;
    bool updated;
};

class Metadata {
public:
    Metadata() = default;
    ~Metadata() { freeTags(); }
    Metadata(const Metadata&) = delete;
    Metadata& operator=(const Metadata&) = delete;

    Result getNumTags(int* count, int* updatedCount) const; // either may be null
    // index >= 0: the index-th tag (of that name when given); index < 0: the first changed one. The chosen
    // tag's mark is cleared. RESULT_NO_SUCH_TAG when none.
    Result getTag(const char* name, int index, TagRecord* out);
    // Text data gets a zeroed terminator after its length (1 byte, 2 for UTF-16). unique: a tag of the same
    // name and type takes the new data instead of a new tag being added.
    Result addTag(int tagType, const char* name, const void* data, unsigned length, int dataType,
                  bool unique);
    // Moves every tag of other here (a unique one replaces the data of a tag of its name); other ends empty.
    Result merge(Metadata* other);
    void freeTags();

private:
    Result replaceData(TagNode* tag, const void* data, unsigned bytes, unsigned terminator);
    static void freeTag(TagNode* tag);

    ListNode m_head;
};

} // namespace Smx
