// The shine pass with a normal map: the shine texture (s0) read as a normal scaled and biased to -1..1,
// turned into the world by the rows in t1-t3, reflects the eye vector (their w) into the cube map (s3);
// the reflection is lit (c0) and weighted by the shine's share (v0).
ps_2_0
dcl t0.xy
dcl t1
dcl t2
dcl t3
dcl v0
dcl_2d s0
dcl_cube s3
def c8, 2, -1, 0, 0
texld r0, t0, s0
mad r0.xyz, r0, c8.x, c8.y
dp3 r1.x, r0, t1
dp3 r1.y, r0, t2
dp3 r1.z, r0, t3
mov r2.x, t1.w
mov r2.y, t2.w
mov r2.z, t3.w
dp3 r3.x, r1, r2
dp3 r3.y, r1, r1
rcp r3.y, r3.y
mul r3.x, r3.x, r3.y
add r3.x, r3.x, r3.x
mad r4.xyz, r1, r3.x, -r2
texld r5, r4, s3
mul r5, r5, c0
mul r5, r5, v0
mov oC0, r5
