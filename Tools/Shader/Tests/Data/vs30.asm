vs_3_0
dcl_position v0
dcl_normal v2
dcl_position o0
dcl_texcoord0 o1
dcl_fog o2
dcl_2d s0
m4x4 o0, v0, c0
nrm r0.xyz, v2
dp3 r0.w, r0, c4
texldl r1, r0, s0
max o1, r0, c5.y
mov o2, r0.w
