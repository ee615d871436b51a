-- expect: attempt to call global 'dofile'
dofile()
