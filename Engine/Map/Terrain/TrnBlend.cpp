// TrnBlend.cpp: tile layers, full-detail layer coordinates and the low-resolution DXT1 blend.
#include "Engine/Map/Terrain/TrnBlend.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/TrnTile.h"

#include <cstring>

namespace {

// Turns the four tile ids around a map tile into a stack of at most three layers and draws that
// stack in one of two ways. The detailed path packs the layers into codes and writes atlas
// coordinates for the tile's four vertices. The low-resolution path blends the layers' DXT3 blocks
// into DXT1 blocks, copying wherever one layer hides the rest and decoding only where layers mix.
// Smaller mip levels are then averaged from finished DXT1 blocks. Layer selection draws from a
// generator seeded per chunk, so tiles must be taken in a fixed order to get the same variants
// again.
constexpr unsigned DXT3_BLOCK = 16, DXT1_BLOCK = 8;

uint32_t Read32(const uint8_t* p) {
    // Assembled byte by byte, so the result does not depend on the machine's byte order or on the
    // alignment of p.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void Write16(uint8_t* p, unsigned v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

bool Opaque(const uint8_t* block) {
    // The first 8 bytes of a DXT3 block are sixteen 4-bit alphas; all bits set means every texel
    // has alpha 15.
    return Read32(block) == 0xFFFFFFFF && Read32(block + 4) == 0xFFFFFFFF;
}

bool Transparent(const uint8_t* block) {
    return !Read32(block) && !Read32(block + 4);
}

unsigned Key(unsigned c) {
    // Weighs blue 1, green 5 and red 3 on a 5:6:5 colour. The largest key is 31 + 315 + 93 = 439,
    // which sets the 440 entries of the encoder's tables.
    return (c & 31) + 5 * ((c >> 5) & 63) + 3 * (c >> 11);
}

// A DXT3 colour half is always four-colour; as a DXT1 block it must keep colour 0 above colour 1, or it would
// read as three colours and transparent black.
void CopyColorHalf(const uint8_t* half, uint8_t out[8]) {
    const unsigned c0 = half[0] | half[1] << 8, c1 = half[2] | half[3] << 8;
    if (c0 > c1) {
        memcpy(out, half, 8);
        return;
    }
    // Equal colours select the three-colour mode in DXT1, where index 3 is transparent, so the
    // indices are cleared rather than copied.
    if (c0 == c1) {
        memcpy(out, half, 4);
        memset(out + 4, 0, 4); // every palette entry is the one colour
        return;
    }
    // Swapping the colours also swaps the two blends between them, so every index must follow:
    // byte 0xE4, indices 0, 1, 2, 3, becomes 0xB1, indices 1, 0, 3, 2.
    Write16(out, c1);
    Write16(out + 2, c0);
    // Index 0 <-> 1 and 2 <-> 3: flip the low bit of every 2-bit field.
    for (unsigned i = 0; i < 4; ++i) out[4 + i] = (uint8_t)(half[4 + i] ^ 0x55);
}

// Tile ids are map data: one past the tile set is drawn without its texture, logged once.
void PastTheSet(unsigned texture) {
    static bool s_logged;
    if (!s_logged) LogMsg(LOG_ERROR, "Terrain: tile texture %u is not in the tile set.", texture);
    s_logged = true;
}

// The sub-image of layer i at level, or null for an unused layer; white for a texture past the tile set.
const uint8_t* LayerSource(const TrnTileSet* tiles, unsigned level, const TrnTileLayers& layers, unsigned i) {
    static const struct White {
        // Level 0 is the largest sub-image at 8 x 8 blocks; smaller levels read only the beginning
        // of this buffer.
        uint8_t bytes[8 * 8 * DXT3_BLOCK];
        White() {
            static const uint8_t s_white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
            for (unsigned b = 0; b < 64; ++b) memcpy(bytes + b * DXT3_BLOCK, s_white, DXT3_BLOCK);
        }
    } s_white;
    if (i >= layers.count) return nullptr;
    const unsigned t = layers.texture[i];
    // A texture within the set but without a low-resolution image gets the white blocks too, so
    // layer 0 always has a source to read.
    if (t >= tiles->textures.Count() || !tiles->textures[t]->loRes) {
        PastTheSet(t);
        return s_white.bytes;
    }
    // The mask means different things: for layer 0 it is a variant number from 0 to 3, for the
    // others a set of corner bits that picks the sub-image directly.
    const unsigned k = i == 0 ? TILE_BASE_VARIANTS[layers.mask[0] & 3] : layers.mask[i];
    return TrnTileLoResSubImage(tiles->textures[t], level, k);
}

void Composite(const uint8_t* const* sources, unsigned count, uint8_t out[8]) {
    uint16_t texels[16], layer[16];
    // The first source is the ground of the blend and its alpha half is not read, so callers must
    // put a layer there that covers the block.
    TrnDxtDecodeColors(sources[0] + 8, texels);
    for (unsigned s = 1; s < count; ++s) {
        if (Transparent(sources[s])) continue;
        TrnDxtDecodeColors(sources[s] + 8, layer);
        for (unsigned p = 0; p < 16; ++p) {
            // Two alphas share a byte, the even texel in the low half. Multiplying by 17 spreads 0
            // to 15 over 0 to 255.
            const unsigned a = ((sources[s][p / 2] >> (4 * (p & 1))) & 15) * 17;
            const unsigned c = texels[p], l = layer[p];
            const auto mix = [a](unsigned top, unsigned under) {
                // Multiplying by 258 and shifting by 16 stands in for a division by 255. At full
                // alpha 63 stays 63 (63 * 255 * 258 >> 16), where a factor of 257 would give 62.
                return ((a * top + (255 - a) * under) * 258) >> 16;
            };
            texels[p] = (uint16_t)(mix(l >> 11, c >> 11) << 11 | mix((l >> 5) & 63, (c >> 5) & 63) << 5 |
                                   mix(l & 31, c & 31));
        }
    }
    TrnDxt1EncodeKeyed(texels, out);
}

void BlendBlock(const uint8_t* base, const uint8_t* one, const uint8_t* two, uint8_t out[8]) {
    const uint8_t* sources[3];
    if (two && !Transparent(two)) {
        // The top layer hides everything below, so its colours are copied as they are and lose
        // nothing to a second encoding.
        if (Opaque(two)) return CopyColorHalf(two + 8, out);
        unsigned n = 0;
        // An opaque middle layer hides the base, so the blend starts from it and one decoding is
        // saved.
        if (one && Opaque(one)) {
            sources[n++] = one;
        } else {
            sources[n++] = base;
            if (one) sources[n++] = one;
        }
        sources[n++] = two;
        return Composite(sources, n, out);
    }
    if (one && !Transparent(one)) {
        if (Opaque(one)) return CopyColorHalf(one + 8, out);
        sources[0] = base;
        sources[1] = one;
        return Composite(sources, 2, out);
    }
    CopyColorHalf(base + 8, out);
}

} // namespace

void TrnTexSeedRandom(CRandom* random, TrnDims chunk) {
    // The shift binds before the ^, so chunk (2, 3) seeds with 0x20003. The same chunk always
    // restarts the same sequence.
    random->Initialize(chunk.x << 16 ^ chunk.y);
}

void TrnTileCorners(const TrnTerrain* terrain, unsigned x, unsigned y, uint8_t corners[4], unsigned* stored) {
    const TBlockGrid<uint8_t>& ids = terrain->mapMgr.tileIds;
    // Bit 0 of i steps in x and bit 1 in y, giving the corners (x, y), (x + 1, y), (x, y + 1), (x
    // + 1, y + 1); the mask bits of the layers use the same numbering.
    for (unsigned i = 0; i < 4; ++i) corners[i] = ids.At(x + (i & 1), y + (i >> 1));
    const TrnMapMgr& m = terrain->mapMgr;
    // Each entry holds four tiles of two bits. With markDims.x = 8, tile (6, 1) is in entry 1 * 2
    // + 1 = 3, at bits 4 and 5. Past the end the result is 0, which lets the random variant apply.
    const unsigned row = m.markDims.x / 4, at = y * row + x / 4;
    *stored = at < m.marks.Count() ? (m.marks[at] >> (2 * (x % 4))) & 3 : 0;
}

void TrnTileSelectLayers(const TrnTerrain* terrain, const uint8_t corners[4], uint8_t code, unsigned stored,
                         CRandom* random, TrnTileLayers* layers) {
    unsigned order[4], index[4], type[4];
    for (unsigned k = 0; k < 4; ++k) {
        // The code lists the corner numbers from the bottom layer up, two bits each; 0xE4 keeps
        // the order 0, 1, 2, 3.
        order[k] = (code >> (2 * k)) & 3;
        index[k] = corners[order[k]];
        // Tile ids are map data: one beyond the type table reads as type 0.
        type[k] = index[k] < terrain->mapMgr.GetTileCount() ? terrain->mapMgr.tileTypes[index[k]] : 0;
    }
    // One number for every tile, so that the sequence stays in step whatever the stored variant.
    const uint32_t drawn = random->GetUnsigned();
    layers->count = 1;
    layers->texture[0] = index[0];
    // A stored variant of 1 to 3 wins; 0 means none was stored.
    layers->mask[0] = stored ? stored : drawn % 4;
    unsigned groupType = type[0];
    for (unsigned k = 1; k < 4; ++k) {
        // A corner of the current type joins its layer. With order 0, 1, 2, 3 and types 0, 2, 2, 5
        // the masks become 2 | 4 = 6 and then 8. The count test protects layer 0, whose mask is a
        // variant and must not take corner bits.
        if (type[k] == groupType && layers->count > 1) {
            layers->mask[layers->count - 1] |= 1u << order[k];
            continue;
        }
        // The base already covers the whole tile, so its corners add nothing. The group stays
        // open, and types 1, 2, 1, 2 still make a single upper layer.
        if (type[k] == type[0]) continue;
        if (layers->count == TRN_TILE_LAYERS) {
            // Map data should never need a fourth layer; the lowest three are drawn.
            static bool s_logged;
            if (!s_logged)
                LogMsg(LOG_ERROR, "Terrain: a tile needs more than three layers; the highest is left out.");
            s_logged = true;
            break;
        }
        groupType = type[k];
        // The layer takes the texture of its first corner; later corners of the same type but
        // another id share it.
        layers->texture[layers->count] = index[k];
        layers->mask[layers->count] = 1u << order[k];
        ++layers->count;
    }
}

void TrnTileLayerCodes(const TrnTileLayers& layers, uint32_t codes[TRN_TILE_LAYERS]) {
    for (unsigned i = 0; i < TRN_TILE_LAYERS; ++i) codes[i] = TRN_LAYER_UNUSED;
    // The texture takes the low 16 bits, the piece bits 16 and 17, and the half turn bit 31:
    // texture 5 with piece 2 turned is 0x80020005.
    codes[0] = layers.texture[0] | (uint32_t)(layers.mask[0] & 3) << 16;
    unsigned n = 1;
    for (unsigned i = 1; i < layers.count; ++i) {
        // One mask can need two pieces, so the slots may run out before the layers do. They are
        // filled from the lowest layer up and later pieces are dropped.
        for (unsigned p = 0; p < 2 && n < TRN_TILE_LAYERS; ++p) {
            const unsigned piece = TILE_MASK_PIECES[layers.mask[i]][p];
            if (piece == TILE_PIECE_NONE) continue;
            codes[n++] = layers.texture[i] | (uint32_t)(piece & 3) << 16 |
                         ((piece & TILE_PIECE_TURNED) ? 0x80000000u : 0);
        }
    }
}

void TrnTexBlendTileHi(const TrnTileSet* tiles, const TrnTileLayers& layers, float* uv, unsigned stride) {
    uint32_t codes[TRN_TILE_LAYERS];
    TrnTileLayerCodes(layers, codes);
    for (unsigned i = 0; i < TRN_TILE_LAYERS; ++i) {
        // For an unused code this number has no meaning, so every use below tests TRN_LAYER_UNUSED
        // first.
        const unsigned texture = codes[i] & 0xFFFF;
        float corner[4][2];
        if (codes[i] != TRN_LAYER_UNUSED && texture >= tiles->textures.Count()) PastTheSet(texture);
        if (codes[i] == TRN_LAYER_UNUSED || texture >= tiles->textures.Count()) {
            // Unused layers and unknown textures still get coordinates, one texel wide at the
            // empty spot, so no vertex keeps stale values.
            const float u = tiles->emptyCenterU, v = tiles->emptyCenterV;
            const float corners[4][2] = {{u, v},
                                         {u + tiles->texelU, v},
                                         {u, v + tiles->texelV},
                                         {u + tiles->texelU, v + tiles->texelV}};
            memcpy(corner, corners, sizeof(corner));
        } else {
            const unsigned q = (codes[i] >> 16) & 3;
            const float pu = tiles->pieceOrigin[q][0] + tiles->textures[texture]->atlasU;
            const float pv = tiles->pieceOrigin[q][1] + tiles->textures[texture]->atlasV;
            const float su = tiles->pieceU, sv = tiles->pieceV;
            const float corners[4][2] = {{pu, pv}, {pu + su, pv}, {pu, pv + sv}, {pu + su, pv + sv}};
            const bool turned = (codes[i] & 0x80000000u) != 0;
            for (unsigned k = 0; k < 4; ++k) {
                // Reading the corners backwards turns the piece by 180 degrees: corner 0 takes the
                // place of 3, and 1 that of 2.
                corner[k][0] = corners[turned ? 3 - k : k][0];
                corner[k][1] = corners[turned ? 3 - k : k][1];
            }
        }
        for (unsigned k = 0; k < 4; ++k) {
            // The stride counts floats from one vertex to the next, and layer i owns the pair at 2
            // * i within a vertex.
            uv[k * stride + 2 * i] = corner[k][0];
            uv[k * stride + 2 * i + 1] = corner[k][1];
        }
    }
}

void TrnDxtDecodeColors(const uint8_t half[8], uint16_t texels[16]) {
    const unsigned c0 = half[0] | half[1] << 8, c1 = half[2] | half[3] << 8;
    unsigned palette[4];
    palette[0] = c0;
    palette[1] = c1;
    // Always builds four colours, as DXT3 requires. The DXT1 blocks written here decode correctly
    // too, since they have colour 0 above colour 1 or use index 0 throughout. Between 31 and 0 the
    // blends are 21 and 10.
    for (unsigned j = 0; j < 2; ++j) {
        unsigned v = 0;
        for (unsigned shift : {11u, 5u, 0u}) {
            const unsigned mask = shift == 5 ? 63 : 31;
            const unsigned a = (c0 >> shift) & mask, b = (c1 >> shift) & mask;
            const unsigned x = j == 0 ? (2 * a + b + 1) / 3 : (a + 2 * b + 1) / 3;
            v |= x << shift;
        }
        palette[2 + j] = v;
    }
    const uint32_t bits = Read32(half + 4);
    for (unsigned p = 0; p < 16; ++p) texels[p] = (uint16_t)palette[(bits >> (2 * p)) & 3];
}

void TrnDxt1EncodeKeyed(const uint16_t texels[16], uint8_t out[8]) {
    // Fixed-point reciprocals of the key range: position = ((d + c(range)) x a(range)) >> 16 rounds
    // 3 x d / range.
    static const struct Tables {
        uint32_t a[440], c[440];
        Tables() {
            a[0] = 1;
            c[0] = 0x8000;
            for (unsigned i = 1; i < 440; ++i) {
                // For a range of 100, a is 1966 and c is 16: a distance of 17 gives position 0, 18
                // gives 1, 51 gives 2 and 100 gives 3.
                a[i] = 0x30000 / i < 0xFFFF ? 0x30000 / i : 0xFFFF;
                c[i] = 0x8000 / a[i];
            }
        }
    } s_tables;
    unsigned keys[16], lo = 0, hi = 0;
    for (unsigned p = 0; p < 16; ++p) {
        keys[p] = Key(texels[p]);
        // Strict comparisons leave lo and hi both at texel 0 when all keys are equal; the end
        // colours then match and the indices stay 0.
        if (keys[p] < keys[lo]) lo = p;
        if (keys[p] > keys[hi]) hi = p;
    }
    const unsigned kmin = keys[lo], range = keys[hi] - kmin;
    const unsigned cl = texels[lo], ch = texels[hi];
    // Position 0 is the smallest key's colour, 3 the largest's; colour 0 is the larger value.
    static const uint8_t s_fromLow[4] = {0, 2, 3, 1}, s_fromHigh[4] = {1, 3, 2, 0};
    // Key order and numeric order can disagree: pure red 0xF800 has key 93 and pure green 0x07E0
    // has 315, yet red is the larger number. The block needs the larger number first, so the index
    // table is chosen to match.
    const bool lowFirst = cl > ch;
    uint32_t indices = 0;
    if (cl != ch) {
        for (unsigned p = 0; p < 16; ++p) {
            const unsigned pos =
                (unsigned)(((uint64_t)(keys[p] - kmin + s_tables.c[range]) * s_tables.a[range]) >> 16);
            const unsigned at = pos > 3 ? 3 : pos;
            indices |= (uint32_t)(lowFirst ? s_fromLow[at] : s_fromHigh[at]) << (2 * p);
        }
    }
    Write16(out, lowFirst ? cl : ch);
    Write16(out + 2, lowFirst ? ch : cl);
    for (unsigned i = 0; i < 4; ++i) out[4 + i] = (uint8_t)(indices >> (8 * i));
}

void TrnDxt1BuildMips(uint8_t* bits, unsigned side, unsigned from) {
    unsigned offset = 0, level = 0;
    // Levels lie one after another, largest first, each at least one block. For side 64 and from 2
    // the offset is 2048 + 512 = 2560 bytes and the source side is 16.
    for (unsigned s = side; level < from; s /= 2, ++level) {
        const unsigned n = s / 4 ? s / 4 : 1;
        offset += n * n * DXT1_BLOCK;
    }
    uint16_t texels[16], quad[4][16], result[16];
    // The level named by from must already be filled, and the buffer must have room down to side
    // 1, since each pass reads the level written by the one before.
    for (unsigned s = side >> from; s > 1; s /= 2) {
        const unsigned srcBlocks = s / 4 ? s / 4 : 1, dstSide = s / 2,
                       dstBlocks = dstSide / 4 ? dstSide / 4 : 1;
        const uint8_t* src = bits + offset;
        uint8_t* dst = bits + offset + srcBlocks * srcBlocks * DXT1_BLOCK;
        for (unsigned by = 0; by < dstBlocks; ++by) {
            for (unsigned bx = 0; bx < dstBlocks; ++bx) {
                // The 2 x 2 source blocks under this block (one when the source is a single block).
                for (unsigned q = 0; q < 4; ++q) {
                    // A single source block is decoded into all four places, so the lookup below
                    // never meets an unset one.
                    const unsigned sx = srcBlocks > 1 ? bx * 2 + q % 2 : 0,
                                   sy = srcBlocks > 1 ? by * 2 + q / 2 : 0;
                    TrnDxtDecodeColors(src + (sy * srcBlocks + sx) * DXT1_BLOCK, quad[q]);
                }
                for (unsigned p = 0; p < 16; ++p) {
                    // Texel (x, y) of the 8 x 8 source area; a source narrower than that repeats.
                    const unsigned x = (p % 4) * 2, y = (p / 4) * 2;
                    unsigned sum[3] = {0, 0, 0};
                    for (unsigned d = 0; d < 4; ++d) {
                        unsigned tx = x + d % 2, ty = y + d / 2;
                        // Wraps the position into a small source: with s = 2, column 5 reads
                        // column 1.
                        if (s < 8) tx %= s, ty %= s;
                        // The first index picks the block and the second the texel in it: column
                        // 5, row 2 is texel 9 of block 1.
                        const uint16_t c = quad[(ty / 4) * 2 + tx / 4][(ty % 4) * 4 + tx % 4];
                        sum[0] += c >> 11;
                        sum[1] += (c >> 5) & 63;
                        sum[2] += c & 31;
                    }
                    // Adding 2 rounds the average of four to nearest. Channels are averaged apart
                    // and cannot spill over: 31 four times gives 126 / 4 = 31.
                    result[p] =
                        (uint16_t)(((sum[0] + 2) / 4) << 11 | ((sum[1] + 2) / 4) << 5 | (sum[2] + 2) / 4);
                }
                (void)texels;
                TrnDxt1EncodeKeyed(result, dst + (by * dstBlocks + bx) * DXT1_BLOCK);
            }
        }
        // Steps over the source level, so the level just written becomes the next source.
        offset += srcBlocks * srcBlocks * DXT1_BLOCK;
    }
}

void TrnTexBlendTileLo(const TrnTileSet* tiles, unsigned level, const TrnTileLayers& layers, uint8_t* out,
                       unsigned pitchBlocks) {
    if (!(level < TILE_LEVELS)) ASSERT_TEXT("level < TILE_LEVELS");
    // A tile is 8, 4, 2 or fewer blocks wide as the level rises, and its source blocks are packed
    // without gaps.
    const unsigned n = 8u >> level;
    const uint8_t* src[3];
    for (unsigned i = 0; i < 3; ++i) src[i] = LayerSource(tiles, level, layers, i);
    for (unsigned r = 0; r < n; ++r) {
        for (unsigned c = 0; c < n; ++c) {
            const unsigned b = (r * n + c) * DXT3_BLOCK;
            // A null must stay null here, because it tells BlendBlock that the layer is unused.
            // The pitch counts blocks of the whole target, so with a pitch of 64, block (1, 2)
            // goes to byte (2 * 64 + 1) * 8 = 1032.
            BlendBlock(src[0] + b, src[1] ? src[1] + b : nullptr, src[2] ? src[2] + b : nullptr,
                       out + (r * pitchBlocks + c) * DXT1_BLOCK);
        }
    }
}
