// The first level going down from the scene: a nine-point filter (centre 4, sides 2, corners 1, over 16), weighted by its own luma so that only bright parts glow.
// t0 the kernel's centre, t1 and t2 the low and high corners every sample is clamped into, c1 the
// source's dims inverse.
ps_2_0
dcl t0.xy
dcl t1.xy
dcl t2.xy
dcl_2d s0
def c2, 1.5, 0, 0, 0
def c3, -1.5, 0, 0, 0
def c4, 0, 1.5, 0, 0
def c5, 0, -1.5, 0, 0
def c6, 1.58975, 1.58975, 0, 0
def c7, -1.58975, 1.58975, 0, 0
def c8, 1.58975, -1.58975, 0, 0
def c9, -1.58975, -1.58975, 0, 0
def c10, 4, 2, 0.0625, 0
def c11, 0.299, 0.587, 0.114, 0
max r0.xy, t0, t1
min r0.xy, r0, t2
texld r0, r0, s0
mul r0, r0, c10.x
mad r1.xy, c2, c1, t0
max r1.xy, r1, t1
min r1.xy, r1, t2
texld r1, r1, s0
mad r2.xy, c3, c1, t0
max r2.xy, r2, t1
min r2.xy, r2, t2
texld r2, r2, s0
mad r3.xy, c4, c1, t0
max r3.xy, r3, t1
min r3.xy, r3, t2
texld r3, r3, s0
mad r4.xy, c5, c1, t0
max r4.xy, r4, t1
min r4.xy, r4, t2
texld r4, r4, s0
add r1, r1, r2
add r1, r1, r3
add r1, r1, r4
mad r0, r1, c10.y, r0
mad r5.xy, c6, c1, t0
max r5.xy, r5, t1
min r5.xy, r5, t2
texld r5, r5, s0
mad r6.xy, c7, c1, t0
max r6.xy, r6, t1
min r6.xy, r6, t2
texld r6, r6, s0
mad r7.xy, c8, c1, t0
max r7.xy, r7, t1
min r7.xy, r7, t2
texld r7, r7, s0
mad r8.xy, c9, c1, t0
max r8.xy, r8, t1
min r8.xy, r8, t2
texld r8, r8, s0
add r0, r0, r5
add r0, r0, r6
add r0, r0, r7
add r0, r0, r8
mul r0, r0, c10.z
dp3 r1.x, r0, c11
mul r0, r0, r1.x
mov oC0, r0
