// MapPropView.cpp: which props the camera sees (by partition cells against the visibility grid, never prop
// by prop), their animation once per map update, the fading of props that hide the camera's target, and
// the bounding-cylinder test.
#include "Engine/Map/MapPropLocal.h"

#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Assert.h"

#include <cmath>

namespace {

// Picks the props to draw for two visibility bitmaps, animates and fades them, and answers ray
// tests against them. PrUpdateView comes first: it stores the eye, the target and their distance
// and fills one view list per bitmap. PrRender then walks a list, makes missing models and gathers
// their graphics models; outside pass 1 it also records each prop's range in grModels. The fade
// test and PrIntersectModels read that range, so they work only for props drawn in the latest such
// pass.
constexpr unsigned VIS_BITS = 50; // level-3 cells across the visibility window
// Whole 32-bit words per bitmap row: (50 + 31) / 32 = 2, with 14 bits of the second word left
// over.
constexpr unsigned VIS_ROW_WORDS = (VIS_BITS + 31) / 32;
constexpr unsigned VIS_SPEEDS = 7;
// Why: neighbouring props of one model would otherwise sway in step.
constexpr float s_speeds[VIS_SPEEDS] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
// A model whose top does not exceed this is not treated as hiding the target.
constexpr float FADE_MIN_HEIGHT = 36.0f;
constexpr float FADE_RETURN_DELAY = 0.5f;
constexpr float FADE_OUT_RATE = 2.0f, FADE_IN_RATE = 4.0f, FADE_MIN_OPACITY = 0.2f;

struct VisibleCell {
    PartitionCell* cell;
    unsigned flags; // 1: visible in bitmap 0, 2: in bitmap 1
};

bool BitSet(const uint32_t* bitmap, unsigned x, unsigned y) {
    // Coordinates outside the window read as not visible, including negative ones, which become
    // huge as unsigned. For x = 40, y = 3 the word is 3 * 2 + 1 = 7 and the bit 40 & 31 = 8.
    return x < VIS_BITS && y < VIS_BITS && (bitmap[y * VIS_ROW_WORDS + (x >> 5)] >> (x & 31)) & 1;
}

// The non-empty partition cells within radius cells of point that either bitmap shows, with their flags
// (1: bitmap 0, 2: bitmap 1).
void QueryVisible(const CPartition& partition, const MathRect& world, MathVec2 point, unsigned radius,
                  const uint32_t* const bitmaps[2], TArray<VisibleCell>* cells) {
    cells->Trim(0);
    if (!partition.DimX() || !partition.DimY()) return;
    // A viewpoint outside the map is moved to its edge, so props near the edge are still found.
    const float x = fminf(fmaxf(point.x, world.x0), world.x1 - 1);
    const float y = fminf(fmaxf(point.y, world.y0), world.y1 - 1);
    const unsigned col = (unsigned)floorf((x - world.x0) / PARTITION_TILE_UNITS);
    // Rows are counted from y1 downwards, so row 0 lies at the largest y.
    const unsigned row = (unsigned)floorf((world.y1 - y) / PARTITION_TILE_UNITS);
    const unsigned shift = PR_VIS_LEVEL + 1;
    const int cx = (int)(col >> shift), cy = (int)(row >> shift);
    // The lower bounds are clamped while still signed. With cx = 1 and radius 3 the low side is -2
    // and becomes 0, where a plain cast would give a huge number and an empty rectangle. The upper
    // side, 4, is exclusive: columns 0 to 3.
    auto clampLow = [](int v) { return v < 0 ? 0u : (unsigned)v; };
    PartitionCellRect rect = {clampLow(cx - (int)radius), clampLow(cy - (int)radius), (unsigned)cx + radius,
                              (unsigned)cy + radius};
    if (rect.x1 > partition.DimX()) rect.x1 = partition.DimX();
    if (rect.y1 > partition.DimY()) rect.y1 = partition.DimY();
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return;
    // The bitmap window is placed by the block of 32 tiles the viewpoint is in, hence the shift by
    // 5.
    const PartitionCellRect bits = PartitionCellsToVisBits(rect, col >> 5, row >> 5, PR_VIS_LEVEL);
    for (unsigned r = 0; r < rect.y1 - rect.y0; ++r)
        for (unsigned c = 0; c < rect.x1 - rect.x0; ++c) {
            const unsigned flags = (BitSet(bitmaps[0], bits.x0 + c, bits.y0 + r) ? 1 : 0) |
                                   (BitSet(bitmaps[1], bits.x0 + c, bits.y0 + r) ? 2 : 0);
            if (!flags) continue;
            PartitionCell* cell = partition.GetCell(rect.x0 + c, rect.y0 + r);
            if (cell->tags.Head()) cells->Add(VisibleCell{cell, flags});
        }
}

// Where the segment p + u d meets the circle: u0 <= u1; false without a real root or for d = 0.
bool SegmentCircle(MathVec2 p, MathVec2 d, MathVec2 centre, float radius, float* u0, float* u1) {
    // Solves |p + u d - centre| = radius as a quadratic in u. For p = (0, 0), d = (10, 0), centre
    // (5, 0) and radius 2: a = 100, b = -100, c = 21, the root is 40, so u0 = 0.3 and u1 = 0.7.
    const float fx = p.x - centre.x, fy = p.y - centre.y;
    const float a = d.x * d.x + d.y * d.y;
    // Written as a negation so that NaN is rejected along with 0, as in the discriminant test
    // below.
    if (!(a > 0)) return false;
    const float b = 2 * (fx * d.x + fy * d.y), c = fx * fx + fy * fy - radius * radius;
    const float disc = b * b - 4 * a * c;
    if (!(disc >= 0)) return false;
    const float root = sqrtf(disc);
    *u0 = (-b - root) / (2 * a);
    *u1 = (-b + root) / (2 * a);
    return true;
}

bool SegmentMeetsCircle(MathVec2 p, MathVec2 d, MathVec2 centre, float radius, float* u0, float* u1) {
    if (!SegmentCircle(p, d, centre, radius, u0, u1)) return false;
    auto inside = [](float u) { return u >= 0 && u <= 1; };
    // Either crossing lies on the segment, or the whole segment is inside the circle, with one
    // crossing before its start and one after its end.
    return inside(*u0) || inside(*u1) || (*u0 < 0 && *u1 > 1);
}

void UpdateOpacity(Props* props, float seconds, IProps::Prop* prop) {
    // Why: the map turns fading off while paused; a faded prop then stays as it is rather than returning.
    if (!props->fade) return;
    bool occluding = false;
    const PropModelData* data = prop->modelData;
    if (!(data->state & PROP_MODEL_NO_FADE) && data->top > FADE_MIN_HEIGHT) {
        const MathVec3& u = props->unit;
        const float lengthSq = u.x * u.x + u.y * u.y + u.z * u.z;
        // Why: with the eye on its target there is no direction to test along; the frame is skipped.
        if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) return;
        float u0, u1;
        // The cheap circle test in x and y comes first; only props that pass it have their
        // graphics models tested against the ray.
        if (SegmentMeetsCircle({props->eye.x, props->eye.y}, {props->vec.x, props->vec.y},
                               {prop->position.x, prop->position.y}, data->radius, &u0, &u1))
            for (unsigned i = 0; i < prop->grCount && !occluding; ++i) {
                // A fresh copy for each model limits the ray to the stretch between eye and
                // target, so a prop behind the target should not count.
                float distance = props->dist;
                occluding = GrModelIntersectRay(props->grModels[prop->grIndex + i], &props->eye, &props->unit,
                                                0, &distance, 0) != 0;
            }
    }
    // The model's alpha is set only when the opacity changed: the lowest value 0.2 becomes 51.
    if (PrFadeStep(prop, seconds, occluding))
        ModelSetAlpha(prop->model, MathRoundUnsigned(prop->opacity * 255));
}

} // namespace

void PrUpdateView(Props* props, const MathVec3& eye, const MathVec3& target, float far,
                  const uint32_t* const bitmaps[2]) {
    ASSERT(props && bitmaps);
    props->eye = eye;
    props->vec = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    props->dist =
        sqrtf(props->vec.x * props->vec.x + props->vec.y * props->vec.y + props->vec.z * props->vec.z);
    // Eye and target in one place give a zero vector instead of a division by 0; UpdateOpacity
    // recognises it by its length.
    props->unit = props->dist > 0 ? MathVec3{props->vec.x / props->dist, props->vec.y / props->dist,
                                             props->vec.z / props->dist}
                                  : MathVec3{0, 0, 0};
    CPartition& partition = props->partition;
    if (!partition.IsCreated()) ASSERT_TEXT("this->IsCreated()");
    // The view distance in cells, rounded up and limited by the far plane.
    partition.m_queryRadius = MathCeilUnsigned(fminf(props->viewDistance, far) / PR_CELL_UNITS);
    for (TArray<IProps::Prop*>& list : props->lists) list.Trim(0);
    TArray<VisibleCell> cells;
    QueryVisible(partition, props->rect, {eye.x, eye.y}, partition.m_queryRadius, bitmaps, &cells);
    // Each query gets a new stamp, so the marks of earlier queries need no clearing.
    const uint32_t stamp = ++partition.m_queryCounter;
    for (unsigned i = 0; i < cells.Count(); ++i) {
        PartitionCell* cell = cells[i].cell;
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            IProps::Prop* prop = static_cast<IProps::Prop*>(tag->object);
            for (unsigned list = 0; list < 2; ++list) {
                // A prop can have tags in several cells. Its word for this list shows whether it
                // was already added, and separate words keep the two lists independent.
                if (!(cells[i].flags & (1u << list)) || prop->entry.words[list] == stamp) continue;
                prop->entry.words[list] = stamp;
                props->lists[list].Add(prop);
            }
        }
    }
    // These props are not in the partition, so neither bitmap nor distance filters them.
    for (unsigned i = 0; i < props->unpartitioned.Count(); ++i)
        for (TArray<IProps::Prop*>& list : props->lists) list.Add(props->unpartitioned[i]);
}

const TArray<IProps::Prop*>& PrGetViewList(const Props* props, unsigned list) {
    ASSERT(props && list < 2);
    return props->lists[list];
}

void PrRender(Props* props, unsigned pass, float seconds, uint32_t updateCounter, TArray<HGrModel>* drawList,
              TArray<HGrModel>* secondList) {
    ASSERT(props && drawList);
    PropsFollowPostSurface(props);
    if (pass == 1) {
        const TArray<IProps::Prop*>& list = props->lists[1];
        for (unsigned i = 0; i < list.Count(); ++i) {
            IProps::Prop* prop = list[i];
            if (!prop->model) PropCreateModel(props, prop);
            // Time advances once per updateCounter, whichever pass meets the prop first; a second
            // pass with the same counter animates by 0 seconds. The same check is made in the
            // other branch.
            ModelAnimate(prop->model, updateCounter != prop->animCounter ? seconds : 0, drawList,
                         MODEL_UPDATE_NO_LOD);
            prop->animCounter = updateCounter;
        }
        return;
    }
    // The new stamp makes the ranges of all earlier frames stale just before grModels is emptied.
    ++props->frameStamp;
    props->grModels.Trim(0);
    // The speed factor moves on by one with each listed prop and each update: at counter 10 the
    // first prop gets entry 3 (1.05) and the next entry 4 (1.02).
    unsigned f = updateCounter % VIS_SPEEDS;
    const TArray<IProps::Prop*>& list = props->lists[0];
    for (unsigned i = 0; i < list.Count(); ++i) {
        IProps::Prop* prop = list[i];
        if (!prop->model) PropCreateModel(props, prop);
        prop->grIndex = props->grModels.Count();
        const float elapsed = updateCounter != prop->animCounter ? seconds * s_speeds[f] : 0;
        ModelAnimate(prop->model, elapsed, &props->grModels, 0);
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->animCounter = updateCounter;
        prop->frameStamp = props->frameStamp;
        // Runs after the range is set, because the occlusion test reads this prop's models from
        // grModels.
        UpdateOpacity(props, seconds, prop);
        f = (f + 1) % VIS_SPEEDS;
        // Fetched only now, since ModelAnimate appends to grModels and the array may have moved.
        const HGrModel* models = props->grModels.Ptr() + prop->grIndex;
        drawList->Add(models, prop->grCount);
        if ((prop->flags & PROP_FLAG_POST_SURFACE) && secondList) secondList->Add(models, prop->grCount);
    }
}

bool PrFadeStep(IProps::Prop* prop, float seconds, bool occluding) {
    // The timer starts at 1.5 and runs down while the target is hidden; only at 0 does the opacity
    // fall. Returns whether the opacity changed, not the timer.
    const float before = prop->opacity;
    if (occluding) {
        if (prop->fadeTimer > 0)
            prop->fadeTimer = fmaxf(prop->fadeTimer - seconds, 0);
        else
            prop->opacity = fmaxf(prop->opacity - FADE_OUT_RATE * seconds, FADE_MIN_OPACITY);
    } else if (prop->fadeTimer < FADE_RETURN_DELAY) {
        // After a fade the target must be free for 0.5 seconds before the opacity rises. If it is
        // hidden again during the wait, the time gained has to run down first, which avoids
        // flicker.
        prop->fadeTimer = fminf(prop->fadeTimer + seconds, FADE_RETURN_DELAY);
    } else {
        prop->opacity += FADE_IN_RATE * seconds;
        // Full opacity restores the whole delay, so a hiding that ended with 0.5 seconds or more
        // left on the timer leaves no trace.
        if (prop->opacity >= 1.0f) {
            prop->opacity = 1.0f;
            prop->fadeTimer = PROP_FADE_DELAY;
        }
    }
    return prop->opacity != before;
}

unsigned PrIntersectCylinder(const Props* props, unsigned propIndex, const MathVec3& start,
                             const MathVec3& direction, float* distance) {
    ASSERT(props && distance);
    if (!(propIndex < props->propArray.Count())) ASSERT_TEXT("index < props->propArray.Count()");
    // On entry distance is the length of the ray; below 0.1 there is nothing to test.
    if (*distance < 0.1f) return 0;
    const IProps::Prop* prop = props->propArray[propIndex];
    const PropModelData* data = prop->modelData;
    const MathVec3 d = {direction.x * *distance, direction.y * *distance, direction.z * *distance};
    float u0, u1;
    if (!SegmentMeetsCircle({start.x, start.y}, {d.x, d.y}, {prop->position.x, prop->position.y},
                            data->radius * prop->scale, &u0, &u1))
        return 0;
    // z points down, so the top has the smaller value: a prop at z = 0 with top 100 and scale 1
    // ends at -100.
    const float top = prop->position.z - data->top * prop->scale;
    const float bottom = prop->position.z - data->bottom * prop->scale;
    const float z0 = start.z + u0 * d.z, z1 = start.z + u1 * d.z;
    // A miss if the ray is above the top or below the bottom at both crossings. A ray that passes
    // one of the two planes between the crossings is a hit.
    if ((z0 <= top && z1 <= top) || (z0 >= bottom && z1 >= bottom)) return 0;
    *distance = u0 * sqrtf(d.x * d.x + d.y * d.y);
    return 1;
}

unsigned PrIntersectModels(const Props* props, unsigned propIndex, const MathVec3& origin,
                           const MathVec3& direction, float* distance) {
    ASSERT(props && distance);
    if (!(propIndex < props->propArray.Count())) ASSERT_TEXT("index < props->propArray.Count()");
    const IProps::Prop* prop = props->propArray[propIndex];
    // grIndex and grCount describe grModels only for the frame that set them. Without the stamp
    // check a prop that was not drawn would be tested with the models of others.
    if (!prop->model || !prop->grCount || prop->frameStamp != props->frameStamp) return 0;
    if (!(prop->grIndex + prop->grCount <= props->grModels.Count()))
        ASSERT_TEXT("prop->grIndex + prop->grCount <= props->grModels.Count()");
    unsigned hit = 0;
    // Every model is tested, with the one distance handed on from test to test.
    for (unsigned i = 0; i < prop->grCount; ++i)
        hit |= GrModelIntersectRay(props->grModels[prop->grIndex + i], &origin, &direction, 0, distance, 0);
    return hit;
}

unsigned PrIntersectCollision(const Props* props, const MathVec3& start, const MathVec3& end, float* distance,
                              unsigned* propIndex, unsigned* propLayer) {
    if (!props) ASSERT_TEXT("props");
    if (!propIndex) ASSERT_TEXT("propIndex");
    if (!propLayer) ASSERT_TEXT("propLayer");
    *propIndex = *propLayer = 0;
    unsigned hit = 0;
    // Only props in view list 0 that have a model are tested. The last one to report a hit is
    // returned, so each test must accept only hits nearer than the distance it is given.
    const TArray<IProps::Prop*>& list = props->lists[0];
    for (unsigned i = 0; i < list.Count(); ++i) {
        unsigned layer = 0;
        if (!list[i]->model || !ModelIntersectCollision(list[i]->model, &start, &end, 0, distance, &layer))
            continue;
        *propIndex = list[i]->index;
        *propLayer = layer;
        hit = 1;
    }
    return hit;
}
