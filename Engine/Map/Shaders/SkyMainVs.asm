// The main sky dome: placed at the far plane (z = w) so nothing in the world is hidden by it. Texture 0
// scrolls with c4.x, texture 1 stays; the haze share is 1 - (height - offset)^2 x scale, kept in oD1. The
// height is the vertex's above the horizon as a share of the dome's size (0 on the horizon ring, 1 from the
// fifth ring up), the unit of the haze height and offset.
// c0-c3 the world-view-projection, c4 the scroll, c5 (scale, -offset, 1 / dome size, 0).
vs_2_0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
def c9, 1, 0, 0, 0
m4x4 r0, v0, c0
mov oPos.xyw, r0.xyw
mov oPos.z, r0.w
add oT0.x, v2.x, c4.x
mov oT0.y, v2.y
mov oT1.xy, v2.xy
mul r1.x, -v0.z, c5.z
add r1.x, r1.x, c5.y
mul r1.x, r1.x, r1.x
mad r1.x, -r1.x, c5.x, c9.x
max r1.x, r1.x, c9.y
min oD1, r1.x, c9.x
mov oD0, v1
