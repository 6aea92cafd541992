// The shine pass over a chunk: position, the normal map's coordinates from the world position (c12: 1 /
// the shine scale), the rows of the transform from the normal map's space into the world (the ground's
// frame, its x and y scaled by the normal scale c14.x, z up, which is -z in the world) with the eye vector
// in their w, and the shine's share in oD0: strength (c10) x a smooth step of the height against the shine
// height (c7.x = -1 / (2 x height); c8 the step's offset, slope and cubic).
vs_2_0
dcl_position v0
dcl_normal v1
def c15, 0, 1, -1, 0
m4x4 oPos, v0, c0
m4x3 r0.xyz, v0, c4
mul oT0.xy, r0.xy, c12.xy
add r1.xyz, c11.xyz, -r0.xyz
mul oT1.x, c14.x, c15.y
mov oT1.yz, c15.x
mov oT1.w, r1.x
mov oT2.xz, c15.x
mul oT2.y, c14.x, c15.y
mov oT2.w, r1.y
mov oT3.xy, c15.x
mov oT3.z, c15.z
mov oT3.w, r1.z
mul r2.x, r0.z, c7.x
add r2.x, r2.x, c8.x
mul_sat r2.x, r2.x, c8.y
mad r2.y, r2.x, c8.z, c8.w
mul r2.x, r2.x, r2.x
mul r2.x, r2.x, r2.y
mul oD0, r2.x, c10
