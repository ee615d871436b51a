-- expect: ran too long without waiting
xpcall(function() while true do end end, function() while true do end end)
