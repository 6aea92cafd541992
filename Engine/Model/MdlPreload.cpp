// MdlPreload.cpp: the preload cache of ModelPreload.
#include "Engine/Model/MdlPreload.h"

#include "Engine/Model/MdlCache.h"

#include <list>
#include <map>

namespace {

// Keeps asked-for models by file id: the list holds the entries in order of use and the map finds
// them. ModelPreload opens the file and tries to make the model at once; when the file is not
// ready yet, a later ModelPreload or MdlPreloadUpdate finishes it. Both containers must name the
// same entries, so entries go only through Delete.
struct Entry {
    uint32_t fileId;
    HFile file; // null once the model is made
    HModel model = nullptr;
    bool pending = true;
};

std::list<Entry> s_recent; // least recently asked first
std::map<uint32_t, std::list<Entry>::iterator> s_byId;
FMdlFileReady s_ready = FileIsReady;

void TryFinish(Entry* entry) {
    if (!entry->pending || (entry->file && !s_ready(entry->file))) return;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(entry->fileId, path);
    const MathVec3 origin = {0, 0, 0};
    entry->model = ModelCreateSimple(path, &origin);
    entry->pending = false;
    HandleCloseIfValid(entry->file);
    entry->file = nullptr;
}

void Delete(std::list<Entry>::iterator at) {
    HandleCloseIfValid(at->file);
    HandleCloseIfValid(at->model);
    // The map entry goes first, since its key is read from the list node that the next line frees.
    s_byId.erase(at->fileId);
    s_recent.erase(at);
}

} // namespace

unsigned ModelPreload(const wchar* fileName) {
    const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    if (!fileId) return 1;
    const auto found = s_byId.find(fileId);
    if (found != s_byId.end()) {
        TryFinish(&*found->second);
        // Moves the node without copying it, so the iterator in s_byId stays valid.
        s_recent.splice(s_recent.end(), s_recent, found->second);
        return found->second->model ? 1 : 0;
    }
    if (MdlCacheFind(MDL_KIND_GEOMETRY, fileName) || !FileExists(nullptr, fileId, MDL_STREAM_EXPANDED))
        return 1;
    s_recent.push_back({fileId, FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr)});
    s_byId[fileId] = std::prev(s_recent.end());
    TryFinish(&s_recent.back());
    return s_recent.back().model ? 1 : 0;
}

void MdlPreloadUpdate() {
    for (Entry& entry : s_recent) TryFinish(&entry);
    // Pending entries are stepped over, so the list can stay longer than MDL_PRELOAD_KEEP.
    for (auto at = s_recent.begin(); s_recent.size() > MDL_PRELOAD_KEEP && at != s_recent.end();) {
        const auto next = std::next(at);
        if (!at->pending) Delete(at);
        at = next;
    }
}

void MdlPreloadClear() {
    while (!s_recent.empty()) Delete(s_recent.begin());
}

void MdlPreloadSetReadyCheck(FMdlFileReady check) {
    s_ready = check ? check : FileIsReady;
}

unsigned MdlPreloadCount() {
    return (unsigned)s_recent.size();
}
