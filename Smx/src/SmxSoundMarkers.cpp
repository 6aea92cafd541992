// SmxSoundMarkers.cpp: a sound's named positions.
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"

#include <cstring>

namespace Smx {

namespace {

constexpr unsigned SENTINEL_KEY = 0xFFFFFFFFu;

// Marker and name share one zeroed allocation, so a single SMX_FREE releases both. With nameBytes
// 0 the name stays null, which getMarkerInfo reads as an empty string.
SoundMarker* NewMarker(SoundI* owner, size_t nameBytes) {
    SoundMarker* m = static_cast<SoundMarker*>(SMX_CALLOC(sizeof(SoundMarker) + nameBytes));
    if (!m) return nullptr;
    m->owner = owner;
    m->name = nameBytes ? reinterpret_cast<char*>(m + 1) : nullptr;
    return m;
}

} // namespace

// A sub-sound living in its parent's block keeps its markers in the parent's list.
#define SMX_MARKER_LIST_OWNER (subSoundBlock && parent ? parent : this)

// A sound using its own list answers from markerCount. One that borrows the parent's list has to
// walk it, because the parent's count covers the markers of all its sub-sounds.
Result SoundI::getMarkerCount(int* out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    const SoundI* list = SMX_MARKER_LIST_OWNER;
    if (list == this) {
        *out = markerCount;
        return RESULT_OK;
    }
    int n = 0;
    // The list has no sentinels until the first addMarker, so a null head counts as empty.
    for (SoundMarker* m = list->markerHead ? list->markerHead->next : nullptr; m && m != list->markerTail;
         m = m->next)
        n += m->subSound == subSoundIndex;
    *out = n;
    return RESULT_OK;
}

Result SoundI::getMarker(int index, SoundMarker** out) const {
    int count = 0;
    // The count check also protects the walk below: a list without sentinels counts 0, so no index
    // passes and markerHead is not dereferenced while null.
    if (!out || getMarkerCount(&count) != RESULT_OK || index < 0 || index >= count)
        return RESULT_BAD_ARGUMENT;
    const SoundI* list = SMX_MARKER_LIST_OWNER;
    int i = 0;
    for (SoundMarker* m = list->markerHead->next; m != list->markerTail; m = m->next) {
        if (list != this && m->subSound != subSoundIndex) continue;
        // The index counts matching markers only: with sub-sounds 2, 0, 2 in the list and
        // subSoundIndex 2, index 1 yields the third marker.
        if (i++ == index) {
            *out = m;
            return RESULT_OK;
        }
    }
    return RESULT_BAD_ARGUMENT;
}

Result SoundI::getMarkerInfo(const SoundMarker* marker, char* name, int nameLength, unsigned* position,
                             unsigned unit) const {
    if (!marker || (!name && !position)) return RESULT_BAD_ARGUMENT;
    if (name && nameLength > 0) {
        const char* from = marker->name ? marker->name : "";
        std::strncpy(name, from, size_t(nameLength));
        // strncpy leaves no terminator when the name fills the buffer; with nameLength 4, "intro"
        // comes back as "int".
        name[nameLength - 1] = 0;
    }
    if (!position) return RESULT_OK;
    if (unit != UNIT_MILLISECONDS && unit != UNIT_SAMPLES && unit != UNIT_PCM_BYTES) return RESULT_BAD_FORMAT;
    return fromSamples(marker->position, unit, position);
}

Result SoundI::addMarker(unsigned position, unsigned unit, const char* name, SoundMarker** out, int subSound,
                         bool renumber) {
    if (unit != UNIT_MILLISECONDS && unit != UNIT_SAMPLES && unit != UNIT_PCM_BYTES)
        return RESULT_BAD_ARGUMENT;
    unsigned samples = 0;
    Result r = toSamples(position, unit, &samples);
    if (r != RESULT_OK) return r;
    // The first marker brings two sentinels with it, so linking and unlinking always find a
    // neighbour on both sides. Both are allocated before either is linked, so a failure leaves the
    // list absent rather than half built.
    if (!markerHead) {
        SoundMarker* head = NewMarker(this, 0);
        SoundMarker* tail = NewMarker(this, 0);
        if (!head || !tail) {
            SMX_FREE(head);
            SMX_FREE(tail);
            return RESULT_OUT_OF_MEMORY;
        }
        head->sortKey = tail->sortKey = SENTINEL_KEY;
        tail->position = SENTINEL_KEY;
        head->next = tail;
        tail->previous = head;
        markerHead = head;
        markerTail = tail;
    }
    // The extra zeroed byte keeps the name terminated even when strncpy copies the full
    // SOUND_NAME_LENGTH.
    SoundMarker* m = NewMarker(this, name ? SOUND_NAME_LENGTH + 1 : 0);
    if (!m) return RESULT_OUT_OF_MEMORY;
    if (name) std::strncpy(m->name, name, SOUND_NAME_LENGTH);
    m->sortKey = m->position = samples;
    m->subSound = subSound;
    // The list stays sorted by sample position, and equal keys keep their order of arrival: adding
    // 100 to 100, 200 places it between them. The end is recognised by pointer, so a key equal to
    // the sentinel's cannot run past the tail.
    SoundMarker* at = markerHead->next;
    while (at != markerTail && at->sortKey <= samples) at = at->next;
    m->next = at;
    m->previous = at->previous;
    at->previous->next = m;
    at->previous = m;
    ++markerCount;
    if (renumber) renumberMarkers();
    if (out) *out = m;
    return RESULT_OK;
}

Result SoundI::removeMarker(SoundMarker* marker) {
    // A marker is removed through the sound that added it, since owner must match. The sentinels
    // are refused because every walk depends on them.
    if (!marker || marker->owner != this || marker == markerHead || marker == markerTail)
        return RESULT_BAD_ARGUMENT;
    marker->previous->next = marker->next;
    marker->next->previous = marker->previous;
    SMX_FREE(marker);
    // The remaining markers keep their index values until renumberMarkers runs.
    --markerCount;
    return RESULT_OK;
}

void SoundI::renumberMarkers() {
    if (!markerHead) return;
    int i = 0;
    for (SoundMarker* m = markerHead->next; m != markerTail; m = m->next) m->index = i++;
}

} // namespace Smx
