// CpsTex.h: compositing the textures of a composite model's parts into its three modifiable blit textures
// (skin 0, armour 1, emblem 2) region by region, and painting a tabard or team-colour emblem into an emblem
// texture. Resolution 0 is full size, 1 half size. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelApi.h"
#include "Vq/Composite/CpsApi.h"

#include <cstdint>

class CompositeColorAdjust;

constexpr unsigned CPS_TEX_RESOLUTIONS = 2;
constexpr unsigned CPS_TEX_BLIT_SKIN = 0, CPS_TEX_BLIT_ARMOR = 1, CPS_TEX_BLIT_EMBLEM = 2;
constexpr unsigned CPS_TEX_STYLES = 14; // tabard styles: 0 none, 1..13

// The divisor of sizes and coordinates at a resolution (< CPS_TEX_RESOLUTIONS, asserted).
unsigned CpsTexGetScale(unsigned resolution);
// A new empty modifiable texture (the caller closes it) of blit's format and size at resolution, its whole
// level chain, with flags (| 8 at half resolution).
HGrTexture CpsTexCreateBlitTexture(unsigned blit, unsigned resolution, uint32_t flags);
// The bounding box, in full-size texels, of component's regions in blit for (profession, sex); {blit width,
// blit height, 0, 0} when it has none.
GrPixelRect CpsTexGetRegionBounds(unsigned profession, unsigned sex, unsigned blit, unsigned component);
// Copies source (laid out as the region bounds) into each region of model's instance texture of blit; a
// model without that texture is left alone.
void CpsTexBlit(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blit,
                unsigned component, unsigned resolution, uint32_t bltFlags);
// CpsTexComposeEmblem (CpsApi.h) paints tabards and team colours into emblem textures. Tests: observer
// (null: none) hears the arguments of every emblem composed.
typedef void (*FCpsTexEmblemObserver)(unsigned resolution, const CompositeTabard* tabard, uint32_t teamColorId);
void CpsTexSetEmblemObserver(FCpsTexEmblemObserver observer);
// The five adjust values of tabard style (1..13).
const float* CpsTexGetStyleValues(unsigned style);

namespace Composite {
// As CpsTexBlit, coloured: a work copy of source (with mask: the source's box with the mask in its alpha)
// adjusted by adjust (not null) is laid over the regions; without that instance texture an Error line.
void ITextureBlit(HModel model, HGrTexture source, unsigned profession, unsigned sex, unsigned blit,
                  unsigned component, unsigned resolution, uint32_t bltFlags, const CompositeColorAdjust* adjust,
                  HGrTexture mask);
} // namespace Composite
