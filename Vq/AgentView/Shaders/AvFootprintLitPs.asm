// A lit footprint: the atlas colour in the vertex shade, its alpha times the print's depth.
ps_2_0
dcl t0.xy
dcl v0
dcl_2d s0
texld r0, t0, s0
mul r0.xyz, r0, v0
mul r0.w, r0.w, v0.w
mov oC0, r0
