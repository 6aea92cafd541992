// DnPicture.cpp: PNG and JPEG pictures of the dialog kit, decoded once (DnPictureDecode.cpp) and drawn with
// bilinear sampling: covering their rectangle, or stretched over it up to a percentage.
#include "Vq/Download/DnDialog.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// One axis of a bilinear sample: the two picture pixels and the weight of the second (0 to 255).
struct Tap {
    unsigned first, second, weight;
};

// The taps of count pixels from start on, step apart, in picture units (16.16 fixed point) clamped to a
// picture size pixels long.
std::vector<Tap> Taps(int64_t start, int64_t step, int count, unsigned size) {
    std::vector<Tap> taps((size_t)count);
    const int64_t last = ((int64_t)size - 1) << 16;
    for (int k = 0; k < count; ++k) {
        const int64_t p = std::clamp<int64_t>(start + step * k, 0, last);
        const unsigned first = (unsigned)(p >> 16);
        taps[(size_t)k] = {first, std::min(first + 1, size - 1), (unsigned)(p & 0xFFFF) >> 8};
    }
    return taps;
}

// The samples of the pixel rectangle (l, t, r, b) as ARGB rows, pixel (x, y) of it at picture units
// (u0 + stepU x, v0 + stepV y), bilinear; made again only when the rectangle or the picture changed since the
// last paint. Why by axis: a tap depends on one coordinate only, so each is worked out once a row or column.
const uint32_t* Samples(DnPictureSamples& samples, const std::shared_ptr<const DnPictureData>& picture, int l,
                        int t, int r, int b, int64_t u0, int64_t stepU, int64_t v0, int64_t stepV) {
    if (samples.source == picture && samples.left == l && samples.top == t && samples.right == r &&
        samples.bottom == b && !samples.argb.empty())
        return samples.argb.data();
    samples.source = picture;
    samples.left = l;
    samples.top = t;
    samples.right = r;
    samples.bottom = b;
    const int w = r - l, h = b - t;
    samples.argb.resize((size_t)w * (size_t)h);
    const std::vector<Tap> columns = Taps(u0, stepU, w, picture->width),
                           rows = Taps(v0, stepV, h, picture->height);
    const size_t stride = (size_t)picture->width * 4;
    for (int y = 0; y < h; ++y) {
        const Tap& row = rows[(size_t)y];
        const uint8_t* top = &picture->rgba[row.first * stride];
        const uint8_t* bottom = &picture->rgba[row.second * stride];
        const unsigned fy = row.weight;
        uint32_t* out = &samples.argb[(size_t)y * (size_t)w];
        for (int x = 0; x < w; ++x) {
            const Tap& column = columns[(size_t)x];
            const uint8_t *p00 = top + column.first * 4, *p10 = top + column.second * 4;
            const uint8_t *p01 = bottom + column.first * 4, *p11 = bottom + column.second * 4;
            const unsigned fx = column.weight;
            uint32_t c[4];
            for (unsigned i = 0; i < 4; ++i) {
                const unsigned upper = p00[i] * (256 - fx) + p10[i] * fx,
                               lower = p01[i] * (256 - fx) + p11[i] * fx;
                c[i] = (upper * (256 - fy) + lower * fy + (1 << 15)) >> 16;
            }
            out[x] = c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
        }
    }
    samples.opaqueRows.clear();
    if (std::all_of(samples.argb.begin(), samples.argb.end(),
                    [](uint32_t argb) { return argb >> 24 == 255; })) {
        samples.opaqueRows.resize(samples.argb.size() * 3);
        for (size_t i = 0; i < samples.argb.size(); ++i) {
            samples.opaqueRows[i * 3] = (uint8_t)samples.argb[i];
            samples.opaqueRows[i * 3 + 1] = (uint8_t)(samples.argb[i] >> 8);
            samples.opaqueRows[i * 3 + 2] = (uint8_t)(samples.argb[i] >> 16);
        }
    }
    return samples.argb.data();
}

} // namespace

std::shared_ptr<const DnPictureData> DnPictureShared(const void* bytes, unsigned count) {
    struct Entry {
        const void* bytes;
        unsigned count;
        std::weak_ptr<const DnPictureData> picture;
    };
    static std::mutex s_lock;
    static std::vector<Entry> s_entries;
    std::lock_guard<std::mutex> guard(s_lock);
    s_entries.erase(std::remove_if(s_entries.begin(), s_entries.end(),
                                   [](const Entry& entry) { return entry.picture.expired(); }),
                    s_entries.end());
    for (const Entry& entry : s_entries)
        if (entry.bytes == bytes && entry.count == count)
            if (std::shared_ptr<const DnPictureData> picture = entry.picture.lock()) return picture;
    auto picture = std::make_shared<DnPictureData>();
    // Why only a decoded picture is kept: bytes that fail are logged for every window that shows them.
    if (DnPictureDecode(bytes, count, picture.get())) s_entries.push_back({bytes, count, picture});
    return picture;
}

DnPicture::DnPicture(uint32_t id, const DnRect& rect, const void* bytes, unsigned count)
    : DnControl(id, rect, 0) {
    auto own = std::make_shared<DnPictureData>();
    DnPictureDecode(bytes, count, own.get());
    picture = std::move(own);
}

DnPicture::DnPicture(uint32_t id, const DnRect& rect, std::shared_ptr<const DnPictureData> picture)
    : DnControl(id, rect, 0), picture(std::move(picture)) {}

void DnPicture::Draw(DnCanvas& canvas) {
    if (!picture || picture->rgba.empty()) return;
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    if (r <= l || b <= t) return;
    // Covers the rectangle: the larger scale, cropped equally on both sides (16.16 picture units per pixel).
    const DnPictureData& shown = *picture;
    const double scale = std::max((double)(r - l) / shown.width, (double)(b - t) / shown.height);
    const int64_t step = (int64_t)(65536.0 / scale);
    const int64_t u0 = (((int64_t)shown.width << 16) - step * (r - l)) / 2;
    const int64_t v0 = (((int64_t)shown.height << 16) - step * (b - t)) / 2;
    // Why kept: the splash repaints its whole window for each change of its progress, and sampling the
    // picture again for each paint cost more than all the rest of the paint.
    const uint32_t* argb = Samples(m_samples, picture, l, t, r, b, u0, step, v0, step);
    // Why copied by rows: an opaque picture (the splash's photograph) hides what lay under it, so each row
    // is the samples' bytes whatever the canvas held.
    if (!m_samples.opaqueRows.empty()) {
        const size_t bytes = (size_t)(r - l) * 3;
        for (int y = t; y < b; ++y)
            memcpy(canvas.pixels + ((size_t)y * canvas.pixelWidth + (size_t)l) * 3,
                   &m_samples.opaqueRows[(size_t)(y - t) * bytes], bytes);
        return;
    }
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            canvas.BlendPixel(x, y, argb[(size_t)(y - t) * (size_t)(r - l) + (size_t)(x - l)]);
}

DnFillImage::DnFillImage(uint32_t id, const DnRect& rect, uint32_t backColour, const void* bytes,
                         unsigned count)
    : DnControl(id, rect, 0), backColour(backColour) {
    auto own = std::make_shared<DnPictureData>();
    DnPictureDecode(bytes, count, own.get());
    picture = std::move(own);
}

DnFillImage::DnFillImage(uint32_t id, const DnRect& rect, uint32_t backColour,
                         std::shared_ptr<const DnPictureData> picture)
    : DnControl(id, rect, 0), backColour(backColour), picture(std::move(picture)) {}

void DnFillImage::Draw(DnCanvas& canvas) {
    int l, t, r, b;
    canvas.ToPixels(rect, &l, &t, &r, &b);
    if (r <= l || b <= t) return;
    const bool none = !picture || picture->rgba.empty();
    const int percent = (int)std::min(Value(), 100u);
    const int filled = none ? 0 : ((r - l) * percent + 50) / 100;
    const uint32_t* argb = nullptr;
    if (filled > 0) {
        const DnPictureData& shown = *picture;
        const int64_t stepU = ((int64_t)shown.width << 16) / (r - l);
        const int64_t stepV = ((int64_t)shown.height << 16) / (b - t);
        argb = Samples(m_samples, picture, l, t, r, b, 0, stepU, 0, stepV);
    }
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            canvas.BlendPixel(x, y,
                              x - l < filled ? argb[(size_t)(y - t) * (size_t)(r - l) + (size_t)(x - l)]
                                             : backColour);
}
