-- expect: bad argument #1 to 'Timer' (Lua function expected, got C function)
Timer('Later', 0.25)
Later = Wait
