-- expect: too many timers
s = 'x' for i = 1, 16 do s = s .. s end
k = 0
function Add() k = k + 1 Timer(s .. k, 1) end
Timer('Add', 0.1)
