// SmxMetadata.cpp: the tag list's nodes, lookups, updates and merges.
#include "Smx/src/SmxMetadata.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"

#include <cstring>

namespace Smx {

namespace {

// Extra zero bytes a text tag's block needs behind its data: one for 8-bit text, two for either
// UTF-16 order, none for other types.
unsigned TerminatorBytes(int dataType) {
    if (dataType == TAGDATA_STRING) return 1;
    if (dataType == TAGDATA_STRING_UTF16 || dataType == TAGDATA_STRING_UTF16BE) return 2;
    return 0;
}

} // namespace

// The tag must already be off its list, or never have joined one. Null name or data is fine, so
// addTag can use this on a half-built tag.
void Metadata::freeTag(TagNode* tag) {
    SMX_FREE(tag->name);
    SMX_FREE(tag->data);
    SMX_FREE(tag);
}

void Metadata::freeTags() {
    while (!m_head.empty()) {
        TagNode* tag = (TagNode*)m_head.next->data;
        // Detaching writes to the neighbouring nodes and to the tag itself, so it has to come
        // before the free.
        tag->link.detach();
        freeTag(tag);
    }
}

Result Metadata::getNumTags(int* count, int* updatedCount) const {
    int n = 0, changed = 0;
    for (const ListNode* node = m_head.next; node != &m_head; node = node->next) {
        ++n;
        if (((const TagNode*)node->data)->updated) ++changed;
    }
    if (count) *count = n;
    if (updatedCount) *updatedCount = changed;
    return RESULT_OK;
}

// Reading a tag clears its updated mark, so repeated calls with a negative index hand out the
// changed tags one after another until RESULT_NO_SUCH_TAG.
Result Metadata::getTag(const char* name, int index, TagRecord* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    int seen = 0;
    for (ListNode* node = m_head.next; node != &m_head; node = node->next) {
        TagNode* tag = (TagNode*)node->data;
        if (name && strCompare(tag->name, name) != 0) continue;
        // A negative index takes the first updated tag; otherwise index counts only the tags that
        // passed the name test. With index 1 the first match raises seen to 1 and is skipped, and
        // the second is taken.
        if (index < 0 ? !tag->updated : seen++ != index) continue;
        *out = {tag->tagType, tag->dataType, tag->name, tag->data, tag->dataLength, tag->updated != 0};
        tag->updated = 0;
        return RESULT_OK;
    }
    return RESULT_NO_SUCH_TAG;
}

Result Metadata::replaceData(TagNode* tag, const void* data, unsigned bytes, unsigned terminator) {
    const unsigned blockBytes = bytes + terminator;
    // Equal data keeps its block and is merely marked updated again. The lengths compared include
    // the terminator: 5 bytes of 8-bit text match a dataLength of 6.
    if (blockBytes != tag->dataLength || (bytes && memcmp(tag->data, data, bytes) != 0)) {
        // The new block is obtained before the old one is freed, so running out of memory leaves
        // the tag as it was. Its zero fill supplies the terminator, and empty data still gets one
        // byte, so null can only mean failure.
        void* copy = SMX_CALLOC(blockBytes ? blockBytes : 1);
        if (!copy) return RESULT_OUT_OF_MEMORY;
        if (bytes) memcpy(copy, data, bytes);
        SMX_FREE(tag->data);
        tag->data = copy;
        // Why with the terminator: a text tag is read up to its terminator, which must stay in the block.
        tag->dataLength = blockBytes;
    }
    tag->updated = 1;
    return RESULT_OK;
}

Result Metadata::addTag(int tagType, const char* name, const void* data, unsigned length, int dataType,
                        bool unique) {
    if (!name || (!data && length)) return RESULT_BAD_ARGUMENT;
    const unsigned terminator = TerminatorBytes(dataType);
    if (unique) {
        for (ListNode* node = m_head.next; node != &m_head; node = node->next) {
            TagNode* tag = (TagNode*)node->data;
            if (tag->tagType != tagType || strCompare(tag->name, name) != 0) continue;
            // An existing tag keeps its place in the list and becomes unique even if it was first
            // added without that.
            tag->unique = 1;
            return replaceData(tag, data, length, terminator);
        }
    }
    // Summed in 64 bits because 4294967295 plus a terminator of 1 would wrap to 0 in 32, and the
    // copy below would overrun a one-byte block.
    if (uint64_t(length) + terminator > UINT32_MAX) return RESULT_BAD_ARGUMENT;
    TagNode* tag = (TagNode*)SMX_CALLOC(sizeof(TagNode));
    if (!tag) return RESULT_OUT_OF_MEMORY;
    // The tag is raw zeroed memory, so ListNode's initialisers never ran and its links are null.
    // The data pointer is how list walks get from a node back to its tag.
    tag->link.reset();
    tag->link.data = tag;
    tag->name = strDuplicate(name);
    const unsigned blockBytes = length + terminator;
    tag->data = SMX_CALLOC(blockBytes ? blockBytes : 1);
    if (!tag->name || !tag->data) {
        freeTag(tag);
        return RESULT_OUT_OF_MEMORY;
    }
    if (length) memcpy(tag->data, data, length);
    tag->tagType = tagType;
    tag->dataType = dataType;
    tag->dataLength = blockBytes;
    tag->updated = 1;
    tag->unique = unique ? 1 : 0;
    // Linked last, so only complete tags are ever in the list; the order of adding is the order
    // getTag counts in.
    m_head.pushBack(&tag->link);
    return RESULT_OK;
}

// Empties other into this list: nodes are moved rather than copied, and a tag that is not unique
// is appended even when its name is already present.
Result Metadata::merge(Metadata* other) {
    if (!other) return RESULT_BAD_ARGUMENT;
    while (!other->m_head.empty()) {
        TagNode* tag = (TagNode*)other->m_head.next->data;
        tag->link.detach();
        TagNode* existing = nullptr;
        if (tag->unique) {
            for (ListNode* node = m_head.next; node != &m_head && !existing; node = node->next)
                if (strCompare(((TagNode*)node->data)->name, tag->name) == 0) existing = (TagNode*)node->data;
        }
        if (!existing) {
            m_head.pushBack(&tag->link);
            continue;
        }
        // The incoming block already holds its terminator.
        Result result = replaceData(existing, tag->data, tag->dataLength, 0);
        // The tag left other's list above and belongs to nobody now, so it is freed whether or not
        // the replacement worked. After a failure the tags not yet reached remain in other.
        freeTag(tag);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

} // namespace Smx
