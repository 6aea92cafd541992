// Motion blur: the source scaled about the screen centre by 2 - zoom, c0 = ((zoom - 1) / 2, 2 - zoom, 0,
// amount); the amount is the alpha the material blends by.
ps_2_0
dcl t0.xy
dcl_2d s0
mad r0.xy, t0, c0.y, c0.x
texld r0, r0, s0
mov r0.w, c0.w
mov oC0, r0
