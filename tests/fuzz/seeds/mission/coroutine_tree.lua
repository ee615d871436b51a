-- expect: ran too long without waiting
function Grow() for i = 1, 4 do pcall(coroutine.wrap(Grow)) end end
Grow()
