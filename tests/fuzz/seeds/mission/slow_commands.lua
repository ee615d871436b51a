-- expect: ran too long without waiting
s = 'x' for i = 1, 19 do s = s .. s end
Timer(s .. 'a', 100)
for i = 1, 1e6 do KillTimer(s .. 'b') end
