// The upper dome: as the main dome, its one texture scrolled by c6.x.
// c0-c3 the world-view-projection, c5 (scale, -offset, 1 / dome size, 0), c6 the scroll.
vs_2_0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
def c9, 1, 0, 0, 0
m4x4 r0, v0, c0
mov oPos.xyw, r0.xyw
mov oPos.z, r0.w
add oT0.x, v2.x, c6.x
mov oT0.y, v2.y
mul r1.x, -v0.z, c5.z
add r1.x, r1.x, c5.y
mul r1.x, r1.x, r1.x
mad r1.x, -r1.x, c5.x, c9.x
max r1.x, r1.x, c9.y
min oD1, r1.x, c9.x
mov oD0, v1
