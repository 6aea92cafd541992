// Screen-style bloom: 1 - (1 - scene) (1 - 2 b bloom), c0 = (b, b, b, b).
ps_2_0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
def c1, 1, 1, 1, 1
texld r0, t0, s0
texld r1, t1, s1
add r2, c0, c0
mul r1, r1, r2
add r1, c1, -r1
add r0, c1, -r0
mul r0, r0, r1
add r0, c1, -r0
mov oC0, r0
