// SmxSoundStatus.cpp: what a sound reports of the codec and file behind it: its open state, its tags
// and its tracks.
#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxFile.h"
#include "Smx/src/SmxMetadata.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

namespace Smx {

Result SoundI::getTagCount(int* count, int* updatedCount) const {
    if (!count && !updatedCount) return RESULT_BAD_ARGUMENT;
    if (count) *count = 0;
    if (updatedCount) *updatedCount = 0;
    if (!codec || !codec->tags) return RESULT_OK;
    return codec->tags->getNumTags(count, updatedCount);
}

Result SoundI::getTagAt(const char* tagName, int index, TagRecord* out) {
    if (!out) return RESULT_BAD_ARGUMENT;
    if (!codec || !codec->tags) return RESULT_NO_SUCH_TAG;
    return codec->tags->getTag(tagName, index, out);
}

Result SoundI::getOpenStatus(int* state, unsigned* percentBuffered, bool* starving) const {
    int shown = openState;
    if (shown == OPEN_DONE && (soundFlags & SOUNDFLAG_READING)) shown = OPEN_PROBING;
    const bool streamThread = system && !(system->initFlags & INIT_STREAMS_IN_UPDATE);
    if (shown == OPEN_DONE && isStream() && codec && streamThread && (soundFlags & SOUNDFLAG_FED) &&
        !(soundFlags & SOUNDFLAG_ENDED))
        shown = OPEN_STREAMING;
    const File* file = codec ? codec->state.file : nullptr;
    if (state) *state = shown;
    if (percentBuffered)
        *percentBuffered =
            file && (shown == OPEN_DONE || shown == OPEN_PROBING) ? unsigned(file->percentBuffered) : 0u;
    // A file starves while its reader waits for the file thread to fill the next block.
    if (starving) *starving = file && (file->flags & FILE_WAITING);
    return RESULT_OK;
}

Result SoundI::getTrackCount(int* out) const {
    return out ? RESULT_BAD_FORMAT : RESULT_BAD_ARGUMENT;
}

Result SoundI::setTrackVolume(int, float) {
    return RESULT_BAD_FORMAT;
}

Result SoundI::getTrackVolume(int, float* out) const {
    return out ? RESULT_BAD_FORMAT : RESULT_BAD_ARGUMENT;
}

} // namespace Smx
