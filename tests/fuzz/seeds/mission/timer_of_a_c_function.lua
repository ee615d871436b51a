-- expect: bad argument #1 to 'Timer' (Lua function expected, got C function)
Timer('Wait', 0.25)
