// The sea's first pass: the clip position, and per stage the coordinates its pixel program samples with.
// c0-c3 the world-view-projection, c4-c6 the world-view, c7-c9 the world, c10 the camera's position,
// c11-c22 the four stages' texture transforms (three rows each).
vs_2_0
dcl_position v0
dcl_normal v1
def c27, 1, 0, 0.5, 0
m4x4 oPos, v0, c0
// Stage 0, the perturbation: the surface position through its scrolling transform.
dp4 oT0.x, v0, c11
dp4 oT0.y, v0, c12
// Stage 1, the reflection: the view-space position through the projective transform; the pixel program
// divides by the last component.
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c27.x
dp4 oT1.x, r0, c14
dp4 oT1.y, r0, c15
mov oT1.z, c27.y
dp4 oT1.w, r0, c16
// Stage 2, the Fresnel term: the cosine between the view ray and the surface's normal.
dp4 r1.x, v0, c7
dp4 r1.y, v0, c8
dp4 r1.z, v0, c9
add r1.xyz, c10, -r1
dp3 r2.x, r1, r1
rsq r2.x, r2.x
mul r1.xyz, r1, r2.x
dp3 r2.y, r1, v1
max oT2.x, r2.y, -r2.y
mov oT2.y, c27.z
// Stage 3, the pattern: the surface position through the surface layer's transform.
dp4 oT3.x, v0, c20
dp4 oT3.y, v0, c21
