#pragma once

// Closes every sound output the program has open: the 3D sound devices and
// SDL's audio devices (wave-out, a movie's sound). For a program that ends
// at once without tearing its sound down (its display lost): the system's
// sound server sees the outputs closed rather than dropped, and no library
// is left to close them in an exit handler while a thread of the program
// still plays through it. What played through them stays, silent.
void CloseEverySoundOutput();
