// The distortion grid: each vertex moves by radial and diagonal waves, faded out towards the edges, while
// its texture coordinates stay: the scene at half a texel of c1, the bloom at an eighth.
// c0 = (amplitude, frequency x pi, phase, 0), c1 = the scene's dims inverse.
vs_2_0
dcl_position v0
def c10, 0.5, 1.41421356, 10, 1
def c11, 0.159154943, 6.28318531, -3.14159265, 0.333333333
def c12, -1.5500992e-006, -2.1701389e-005, 0.0026041667, 0.00026041668
def c13, -0.020833334, -0.125, 1, 0.5
def c14, 2, -2, -1, 1
def c15, 0.001, 0, 0.125, 0
// p = position - centre, d = |p|, u = p / d
add r0.xy, v0.xy, -c10.x
mul r1.xy, r0.xy, r0.xy
add r1.x, r1.x, r1.y
rsq r1.y, r1.x
mul r1.x, r1.x, r1.y
mul r2.xy, r0.xy, r1.y
// phases F d + T, F sqrt2 (px + py) + T, F sqrt2 (py - px) + T
mad r3.x, c0.y, r1.x, c0.z
add r4.x, r0.x, r0.y
add r4.y, r0.y, -r0.x
mul r4.xy, r4.xy, c10.y
mul r4.xy, r4.xy, c0.y
add r3.yz, r4.xxyy, c0.z
// Why: sincos takes angles in -pi..pi only.
mad r3.xyz, r3.xyz, c11.x, c10.x
frc r3.xyz, r3.xyz
mad r3.xyz, r3.xyz, c11.y, c11.z
sincos r5.xy, r3.x, c12, c13
sincos r6.xy, r3.y, c12, c13
sincos r7.xy, r3.z, c12, c13
mul r5.y, r5.y, c0.x
mul r6.y, r6.y, c0.x
mul r7.y, r7.y, c0.x
// offset = u wr + sqrt2 (w1, w1) + sqrt2 (-w2, w2)
mul r8.xy, r2.xy, r5.y
mul r6.y, r6.y, c10.y
mul r7.y, r7.y, c10.y
add r8.xy, r8.xy, r6.y
add r8.x, r8.x, -r7.y
add r8.y, r8.y, r7.y
// edge fade min(10 min(x, 1 - x), 1) min(10 min(y, 1 - y), 1), 0 below 0.001
add r9.xy, c10.w, -v0.xy
min r9.xy, r9.xy, v0.xy
mul r9.xy, r9.xy, c10.z
min r9.xy, r9.xy, c10.w
mul r9.x, r9.x, r9.y
sge r9.y, r9.x, c15.x
mul r9.x, r9.x, r9.y
mul r9.x, r9.x, c11.w
mad r10.xy, r8.xy, r9.x, v0.xy
mad oPos.xy, r10.xy, c14.xy, c14.zw
mov oPos.z, c15.y
mov oPos.w, c14.w
mad oT0.xy, c1.xy, c10.x, v0.xy
mad oT1.xy, c1.xy, c15.z, v0.xy
