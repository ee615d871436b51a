-- expect: mission.lua:2: bad allocation
s = 'x' while true do s = s .. s end
