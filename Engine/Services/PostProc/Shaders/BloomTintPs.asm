// Bloom with tint: the scene saturated by c1, tinted by c2 = (r, g, b, amount) (multiplied in the darks,
// screened in the lights; c3 = (1 - r, 1 - g, 1 - b, amount)), blended by the amount, plus 2 b bloom,
// c0 = (b, b, b, b).
ps_2_0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
def c4, 0.2125, 0.7154, 0.0721, 1
texld r0, t0, s0
texld r1, t1, s1
dp3 r2, r0, c4
lrp r3, c1, r0, r2
mul r4, r3, c2
add r5, c4.w, -r3
mul r5, r5, c3
add r5, c4.w, -r5
mul r6, r2, r2
lrp r7, r6, r5, r4
lrp r8, c2.w, r7, r3
add r9, c0, c0
mad r8, r1, r9, r8
mov oC0, r8
