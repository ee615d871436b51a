-- expect: ran too long without waiting
Wait(0.25)
while true do pcall(function() while true do pcall(coroutine.wrap(function() while true do end end)) end end) end
