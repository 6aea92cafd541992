// The sea's highlight pass: the perturbation's coordinates (stage 0), the sun's projected mirror image
// (stage 1, divided in the pixel program) and the Fresnel term (stage 2). Registers as the first pass's.
vs_2_0
dcl_position v0
dcl_normal v1
def c27, 1, 0, 0.5, 0
m4x4 oPos, v0, c0
dp4 oT0.x, v0, c11
dp4 oT0.y, v0, c12
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c27.x
dp4 oT1.x, r0, c14
dp4 oT1.y, r0, c15
mov oT1.z, c27.y
dp4 oT1.w, r0, c16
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
