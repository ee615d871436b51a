-- expect: too many timers
function Twice() Timer('Twice', 0.1) end
Timer('Twice', 0.1)
