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

const ConstTable s_avContentTables[] = {
    {CONST_CHUNK_AV_CONTENT, "agent view content", CONST_AV_CONTENTS, 4, AvContentRead, AvContentCommit,
     AvContentWritePlaceholder},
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
