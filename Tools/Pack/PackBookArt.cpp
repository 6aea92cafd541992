// PackBookArt.cpp: the books' art and the cipher book's model.
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackBook.h"
#include "Tools/Pack/PackCharacter.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The art files as the book windows read them: size, and the cell of an image list.
constexpr PackUiArt PACK_BOOK_FIXED_ART[] = {
    // The art sets: cipher paper, side strip and tile, left paper framed and plain, the empty page, right
    // paper, letter paper, the two fold strips, the page corner.
    {332762, 256, 512, 0, 0},
    {329763, 128, 512, 0, 0},
    {335309, 64, 64, 0, 0},
    {329742, 256, 512, 0, 0},
    {329744, 256, 512, 0, 0},
    {329765, 128, 128, 0, 0},
    {329746, 256, 512, 0, 0},
    {329768, 512, 512, 0, 0},
    {332766, 128, 512, 0, 0},
    {332768, 128, 512, 0, 0},
    {332770, 64, 64, 0, 0},
    // The scroll bar: four arrows, the thumb, the track.
    {329770, 64, 16, 16, 16},
    {329771, 16, 16, 0, 0},
    {329772, 16, 16, 0, 0},
    // The large buttons (close, contents): three images of 64 x 36; the small buttons: rows of three states.
    {329767, 64, 128, 64, 36},
    {332772, 64, 128, 64, 36},
    {329741, 256, 64, 32, 32},
    // The page tray's back and slot.
    {332773, 256, 512, 0, 0},
    {332775, 64, 64, 0, 0},
};

std::vector<PackUiArt> PackBookArtList() {
    std::vector<PackUiArt> art(std::begin(PACK_BOOK_FIXED_ART), std::end(PACK_BOOK_FIXED_ART));
    const auto large = [&](uint32_t fileId) {
        art.push_back({fileId, PACK_BOOK_LARGE_SIDE[0], PACK_BOOK_LARGE_SIDE[1], 0, 0});
    };
    for (uint32_t book = PACK_BOOK_PAGED; book <= PACK_BOOK_TRAY; ++book)
        for (uint32_t page = 0; page < PackBookPages(book); ++page) {
            const uint32_t picture = PackBookPicture(book, page);
            if (!picture) continue;
            if (PackBookPageFlags(book, page) & PACK_BOOK_FLAG_SMALL || book == PACK_BOOK_TRAY)
                art.push_back({picture, PACK_BOOK_SMALL_SIDE, PACK_BOOK_SMALL_SIDE, 0, 0});
            else
                large(picture);
        }
    large(PACK_BOOK_COVER);
    return art;
}

PackFlatArtDesc PackBookFlatArt(const PackUiArt& art) {
    return {art.fileId, art.width, art.height, art.cellWidth, art.cellHeight};
}

} // namespace

const std::vector<PackUiArt>& PackBookArt() {
    static const std::vector<PackUiArt> s_packBookArt = PackBookArtList();
    return s_packBookArt;
}

std::vector<uint8_t> PackBookCipherModel() {
    MdlPackDesc skeleton;
    skeleton.sequences = {MdlPackSequence{}};
    skeleton.sequences[0].id = PACK_BOOK_CIPHER_SEQUENCE;
    MdlPackGeometry geometry;
    geometry.layered = {MdlDescLayeredMtl{0x1, 0, 0, {MdlDescStage{}}}}; // no culling
    // A closed book: a box 6 wide, 8 high and 1.5 thick about the origin.
    constexpr float half[3] = {3, 0.75f, 4};
    MdlPackGeoset box;
    for (unsigned c = 0; c < 8; ++c)
        box.positions.insert(box.positions.end(), {c & 1 ? half[0] : -half[0], c & 2 ? half[1] : -half[1],
                                                   c & 4 ? half[2] : -half[2]});
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) box.indices.insert(box.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    geometry.geosets = {box};
    wchar texture[FILE_ID_PATH_CHARS];
    FileIdToPath(PACK_BOOK_CIPHER_MODEL_TEXTURE, texture);
    return MdlWritePackedContainer(2, {{3000, MdlWritePackedGeometry(geometry)},
                                       {3001, MdlWritePackedSkeleton(skeleton)},
                                       {3003, MdlWritePackedNameList({texture})}});
}

bool PackWriteBooks(std::string* error) {
    for (const PackUiArt& art : PackBookArt())
        if (!PackWriteFlatArt(nullptr, PackBookFlatArt(art), error)) return false;
    if (PackModelFile(PACK_BOOK_CIPHER_MODEL, PackBookCipherModel())) return true;
    *error = "the cipher book's model did not expand";
    return false;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackBookServedFiles() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files;
    for (const PackUiArt& art : PackBookArt()) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!PackFlatArtFile(PackBookFlatArt(art), &bytes, &error)) return {};
        files.emplace_back(art.fileId, std::move(bytes));
    }
    files.emplace_back(PACK_BOOK_CIPHER_MODEL, PackBookCipherModel());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}
