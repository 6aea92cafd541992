// A level of the bloom pyramid going down: the quad position mapped into the source's used rectangle
// c0 = (x0, y0, x1, y1), moved on by one texel of c1 (texture 0), and that rectangle shrunk by one texel
// (textures 1 and 2: its low and high corners), where every sample is clamped.
vs_2_0
dcl_position v0
def c10, 2, -2, -1, 1
def c11, 1, 1, 0, 0
mad oPos.xy, v0.xy, c10.xy, c10.zw
mov oPos.z, c11.z
mov oPos.w, c10.w
add r0.xy, c0.zw, -c0.xy
mad r0.xy, v0.xy, r0.xy, c0.xy
mad oT0.xy, c1.xy, c11.x, r0.xy
mad oT1.xy, c1.xy, c11.y, c0.xy
mad oT2.xy, -c1.xy, c11.y, c0.zw
