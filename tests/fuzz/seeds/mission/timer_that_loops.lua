-- expect: ran too long without waiting
function Spin() while true do pcall(GetPosition, 0) end end
Timer('Spin', 0.25)
