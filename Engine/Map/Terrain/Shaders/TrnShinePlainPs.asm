// The plain shine pass: the cube map (s0) along the reflected eye vector, lit (c0) and weighted by the
// shine's share (v0).
ps_2_0
dcl t0.xyz
dcl v0
dcl_cube s0
texld r0, t0, s0
mul r0, r0, c0
mul r0, r0, v0
mov oC0, r0
