// The plain shine pass over a chunk: position, the eye vector reflected off level ground (up is -z in the
// world) in oT0, and the shine's share in oD0 as in the normal-mapped pass (c7, c8, c10 likewise).
vs_2_0
dcl_position v0
dcl_normal v1
m4x4 oPos, v0, c0
m4x3 r0.xyz, v0, c4
add r1.xyz, c11.xyz, -r0.xyz
mov oT0.xy, -r1.xy
mov oT0.z, r1.z
mul r2.x, r0.z, c7.x
add r2.x, r2.x, c8.x
mul_sat r2.x, r2.x, c8.y
mad r2.y, r2.x, c8.z, c8.w
mul r2.x, r2.x, r2.x
mul r2.x, r2.x, r2.y
mul oD0, r2.x, c10
