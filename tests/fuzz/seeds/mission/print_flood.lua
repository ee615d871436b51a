-- expect: the flood is over
s = 'x' for i = 1, 24 do s = s .. s end
for i = 1, 10000 do print(s) end
error('the flood is over')
