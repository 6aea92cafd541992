// ConstAvContent.cpp: the table of the character views' content files.
#include "Vq/Const/ConstAvContent.h"

#include "Base/Rtl/Assert.h"
#include "Vq/Const/ConstImage.h"

namespace {

uint32_t s_avContentStaged[CONST_AV_CONTENTS];
uint32_t s_avContent[CONST_AV_CONTENTS];
bool s_avContentLoaded = false;

// Any file id is acceptable: an absent file simply never loads.
bool AvContentRead(ConstReader& reader) {
    for (uint32_t& file : s_avContentStaged) file = reader.U32();
    return true;
}

void AvContentCommit() {
    for (unsigned i = 0; i < CONST_AV_CONTENTS; ++i) s_avContent[i] = s_avContentStaged[i];
    s_avContentLoaded = true;
}

void AvContentWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_AV_CONTENTS; ++i) writer.U32(CONST_AV_CONTENT_PLACEHOLDER + i);
}

uint32_t s_footstepStaged[CONST_AV_FOOTSTEP_EVENTS];
uint32_t s_footstep[CONST_AV_FOOTSTEP_EVENTS];
bool s_footstepLoaded = false;
constexpr unsigned FOOTSTEP_SURFACE_ROWS = 20, FOOTSTEP_SHARED_FROM = 11 * FOOTSTEP_SURFACE_ROWS; // surface 12

constexpr uint32_t FootstepPlaceholder(unsigned row) {
    // Surface 12 walks on surface 2's events.
    return CONST_AV_FOOTSTEP_PLACEHOLDER +
           (row >= FOOTSTEP_SHARED_FROM ? row - FOOTSTEP_SHARED_FROM + FOOTSTEP_SURFACE_ROWS : row);
}

struct FootstepRows {
    uint32_t rows[CONST_AV_FOOTSTEP_EVENTS];
};
constexpr FootstepRows FootstepPlaceholders() {
    FootstepRows placeholder = {};
    for (unsigned i = 0; i < CONST_AV_FOOTSTEP_EVENTS; ++i) placeholder.rows[i] = FootstepPlaceholder(i);
    return placeholder;
}
constexpr FootstepRows s_footstepPlaceholder = FootstepPlaceholders();

// Any event id is acceptable: a model without it simply plays no step.
bool FootstepRead(ConstReader& reader) {
    for (uint32_t& event : s_footstepStaged) event = reader.U32();
    return true;
}

void FootstepCommit() {
    for (unsigned i = 0; i < CONST_AV_FOOTSTEP_EVENTS; ++i) s_footstep[i] = s_footstepStaged[i];
    s_footstepLoaded = true;
}

void FootstepWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_AV_FOOTSTEP_EVENTS; ++i) writer.U32(FootstepPlaceholder(i));
}

const ConstTable s_avContentTables[] = {
    {CONST_CHUNK_AV_CONTENT, "agent view content", CONST_AV_CONTENTS, 4, AvContentRead, AvContentCommit,
     AvContentWritePlaceholder},
    {CONST_CHUNK_AV_CONTENT + 1, "footstep events", CONST_AV_FOOTSTEP_EVENTS, 4, FootstepRead, FootstepCommit,
     FootstepWritePlaceholder},
};

} // namespace

ConstTableList ConstAvContentTables() {
    return {s_avContentTables, arrsize(s_avContentTables)};
}

uint32_t ConstAvGetContent(unsigned content) {
    if (content >= CONST_AV_CONTENTS) ASSERT_TEXT("content < CONST_AV_CONTENTS");
    // Until an image is loaded, the placeholder rows answer.
    if (!s_avContentLoaded) return CONST_AV_CONTENT_PLACEHOLDER + content;
    return s_avContent[content];
}

const uint32_t* ConstAvGetFootstepEvents() {
    // Until an image is loaded, the placeholder rows answer.
    return s_footstepLoaded ? s_footstep : s_footstepPlaceholder.rows;
}
