// Bloom with saturation: the scene blended towards its luma by s = c1 clamped to 0..1, plus 2 b bloom,
// c0 = (b, b, b, b).
ps_2_0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
def c2, 0.2125, 0.7154, 0.0721, 0
def c3, 0, 1, 0, 0
texld r0, t0, s0
texld r1, t1, s1
dp3 r2, r0, c2
max r3, c1, c3.x
min r3, r3, c3.y
lrp r4, r3, r0, r2
add r5, c0, c0
mad r4, r1, r5, r4
mov oC0, r4
