-- expect: bad argument #2 to 'GameArea' (table expected, got number)
pcall(GameArea, {}, 5)
