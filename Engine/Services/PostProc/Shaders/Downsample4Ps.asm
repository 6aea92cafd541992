// A quarter-size copy for the bloom: four bilinear samples at +1 and +3 texels of c0 (sixteen texels),
// averaged, then weighted by their own luma so that only bright parts glow.
ps_2_0
dcl t0.xy
dcl_2d s0
def c1, 1, 1, 0, 0
def c2, 3, 1, 0, 0
def c3, 1, 3, 0, 0
def c4, 3, 3, 0, 0
def c5, 0.2125, 0.7154, 0.0721, 0.25
mad r0.xy, c1, c0, t0
mad r1.xy, c2, c0, t0
mad r2.xy, c3, c0, t0
mad r3.xy, c4, c0, t0
texld r0, r0, s0
texld r1, r1, s0
texld r2, r2, s0
texld r3, r3, s0
add r0, r0, r1
add r0, r0, r2
add r0, r0, r3
mul r0, r0, c5.w
dp3 r1.x, r0, c5
mul r0, r0, r1.x
mov oC0, r0
