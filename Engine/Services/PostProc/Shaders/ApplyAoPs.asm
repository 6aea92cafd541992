// Applying the occlusion: black at alpha 1 - amount x occlusion (c0.x the amount), blended by that alpha
// so that the destination is scaled by amount x occlusion.
ps_2_0
dcl t0.xy
dcl_2d s0
def c1, 0, 0, 0, 1
texld r0, t0, s0
mov r1, c1
mad r1.w, -r0.x, c0.x, c1.w
mov oC0, r1
