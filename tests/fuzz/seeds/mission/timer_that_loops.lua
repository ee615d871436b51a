-- expect: ran too long without waiting
function Spin() while true do pcall(function() while true do end end) end end
Timer('Spin', 0.25)
