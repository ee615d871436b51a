-- expect: attempt to call global 'newproxy'
p = newproxy(true)
getmetatable(p).__gc = function() GameArea({0, 0, 0}, {1, 1, 1}) Planet('data\\ship.k7s') end
