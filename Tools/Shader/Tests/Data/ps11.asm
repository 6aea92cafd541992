ps_1_1
// one texture modulated by the vertex colour
tex t0
tex t1
mul r0, t0, v0
lrp r0.xyz, v1.w, r0, t1
cnd r0.w, r0.a, c0, -c1_bx2
