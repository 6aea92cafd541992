// ModelSkeletonFuzz.cpp: any bytes as a compressed model container: its skeleton chunk (3001) expanded with
// the animation files its list (3005) names from a scratch archive holding a few, the result read by the
// loader's reader, and every node and texture transform posed at a few times, alone and blended. Nothing
// asserts or reads outside the image; a bad chunk answers 0.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The archive's files take ids 600 to 602. The input's own model is named by id 500, which nothing
// here writes, so the two do not overlap.
constexpr uint32_t FIRST_FILE = 600;

// Opens by id with no archive given, so the default archive has to be set before the first call.
void Write(uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
}

// Files 600 to 602 as animation files of the writer's default skeleton; 601 lists 602.
struct Archive {
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    // mkdtemp overwrites the six X characters in place, so after construction this holds the real
    // directory, which the destructor removes.
    std::string folder = "/tmp/ModelSkeletonFuzz.XXXXXX";
    // The archive must be closed before the process ends.
    ~Archive() {
        // Undoes the constructor in reverse: the context is unset before it is destroyed, the
        // archive stops being the default before its handle closes, and the folder goes last, once
        // the archive in it is closed. The error_code form of remove_all reports a failed removal
        // through error, not by throwing out of a destructor.
        PropContextSet(nullptr);
        PropContextDestroy(context);
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    Archive() {
        if (!mkdtemp(folder.data())) abort();
        const std::string path = folder + "/Fuzz.dat";
        // The path is plain ASCII, so widening it one char at a time gives the right UTF-16
        // string.
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                              FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) abort();
        ArchiveSetDefault(archive);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        for (uint32_t i = 0; i < 3; ++i) {
            MdlPackDesc desc;
            desc.sequences = {{2 + i}};
            if (i == 1) {
                wchar name[FILE_ID_PATH_CHARS];
                // 602 is written only in the next pass. That is enough here, as the path is made
                // from the id alone.
                FileIdToPath(FIRST_FILE + 2, name);
                desc.animationFiles = {name};
            }
            const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
            std::vector<uint8_t> chunk, cylinders;
            uint32_t flags, count;
            unsigned files;
            std::vector<std::u16string> names;
            MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &chunk, u"f", &flags, &count,
                              nullptr, &cylinders, &files, &names);
            HRiff riff = RiffCreate(2);
            TArray<uint8_t>* bytes = RiffChunkWriteLock(riff, 4001);
            bytes->Assign(chunk.data(), (unsigned)chunk.size());
            RiffChunkWriteUnlock(riff, 4001);
            TArray<uint8_t> file;
            RiffWrite(riff, &file);
            HandleClose(riff);
            // Each file is stored in two forms: stream 2 holds a container with the expanded
            // skeleton as chunk 4001, stream 0 the packed file made from the same description.
            Write(FIRST_FILE + i, 2, std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count()));
            Write(FIRST_FILE + i, 0, MdlWritePackedFile(desc));
        }
    }
};

const float s_bases[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// Poses every node as the animation update would, for a few frames.
void Animate(const MdlSkeleton& skeleton) {
    std::vector<MdlNodeTracks> tracks;
    // The list is completed before the posing loop takes addresses of its elements; a later
    // push_back could move them.
    for (const MdlTrack& t : skeleton.m_tracks) tracks.push_back(MdlNodeTracksOf(t));
    for (int32_t frame = 0; frame < 3; ++frame) {
        // Frames 0, 1 and 2 give tA -1000, 39000 and 79000 and tB 0, 7000 and 14000, so one time
        // lies before zero and the two drift apart.
        const int32_t tA = frame * 40000 - 1000, tB = frame * 7000;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformPush(GR_TRANSFORM_WORLD);
        unsigned depth = 0;
        for (size_t n = 0; n < tracks.size(); ++n) {
            const MdlTrack& node = skeleton.m_tracks[n];
            MathVec3 pivot;
            memcpy(&pivot, node.words, sizeof pivot);
            const MdlPoseOverlay overlay = {{&tracks[n], tB}, 0.5f};
            const MdlPoseNodeArgs args = {pivot,        node.words[3], {&tracks[n], tA},     {&tracks[n], tB},
                                          frame * 0.4f, &overlay,      frame == 2 ? 1u : 0u, s_bases,
                                          nullptr,      nullptr};
            MdlPoseNode(args);
            // Each node leaves one matrix pushed after popping its own count. Pop counts 0, 0, 2
            // take depth to 1, 2, then 1. The count is unsigned, so a node must not pop more than
            // depth holds.
            depth = depth - (node.words[3] & MDL_NODE_POP_MASK) + 1;
        }
        // Removes what the nodes left, if there were any; the pop after it matches the push made
        // before the loop, so each frame ends with the stack level it began with.
        if (depth) GrTransformPop(GR_TRANSFORM_WORLD, depth);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        for (const MdlCurve& curve : skeleton.m_curves)
            MdlPoseTexture(curve, 0x80000000u + frame, tA, tB, 0.3f);
    }
}

} // namespace

int ModelSkeletonFuzzOneInput(const uint8_t* data, size_t size) {
    // Built on the first call, even when that input is rejected below, and destroyed at process
    // exit. Later inputs share the same archive and context.
    static Archive s_archive;
    if (!size || size > 0x100000 || !RiffGetType((unsigned)size, data)) return 0;
    HRiff riff = RiffOpen(0, (unsigned)size, data);
    unsigned bytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, 3001, &bytes);
    if (chunk) {
        std::vector<uint8_t> expanded, cylinders;
        uint32_t flags = 0, count = 0;
        unsigned files = 0;
        std::vector<std::u16string> names;
        wchar model[FILE_ID_PATH_CHARS];
        FileIdToPath(500, model);
        // The container itself is passed here, unlike in the archive's setup, so that the
        // animation files it lists can be found.
        if (MdlDecompSkeleton(chunk, chunk + bytes, &expanded, model, &flags, &count, riff, &cylinders,
                              &files, &names) &&
            !expanded.empty()) {
            MdlSkeleton skeleton;
            if (MdlParseSkeleton(&skeleton, expanded.data(), (unsigned)expanded.size()) == MDL_OK)
                Animate(skeleton);
        }
        // Unlocked only when the lock gave a chunk, and after the expansion has finished reading
        // from it; the container closes last.
        RiffChunkUnlock(riff, 3001);
    }
    HandleClose(riff);
    return 0;
}
