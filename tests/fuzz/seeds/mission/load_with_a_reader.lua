-- expect: attempt to call global 'load'
load(function() return nil end)
