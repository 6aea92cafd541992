vs_2_0
dcl_position v0
dcl_blendindices v1
dcl_texcoord0 v7
def c0, 3, 0, 0, 0
mul r0.x, v1.z, c0.x
mova a0.x, r0.x
m4x3 r1.xyz, v0, c[a0.x + 10]
mov r1.w, v0.w
m4x4 oPos, r1, c1
sincos r2.xy, r0.x, c5, c6
mov oT0.xy, v7
mov oD0, r2
