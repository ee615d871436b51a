-- expect: told by itself
error(setmetatable({}, {__tostring = function() return 'told by itself' end}))
