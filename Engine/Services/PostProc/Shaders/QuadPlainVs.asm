// The screen quad with the quad position itself as texture coordinate (the pass places its samples).
vs_2_0
dcl_position v0
def c10, 2, -2, -1, 1
def c11, 0, 0, 0, 0
mad oPos.xy, v0.xy, c10.xy, c10.zw
mov oPos.z, c11.x
mov oPos.w, c10.w
mov oT0.xy, v0.xy
