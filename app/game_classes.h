#pragma once

// The game-object classes of the world, registered with the object factory
// in the order that fixes their registration indexes (the collision system
// indexes its tables by them):
//
//   0 "bigp" big_plane_c           9 "mete_or" meteor_c (generated in view)
//   1 "buil_ding" building_c      10 "plgu" plasma_gun_c
//   2 "bullet" bullet_c           11 "robo_t" robot_c
//   3 "plbu" bullet_c             12 "rckt" rocket_c
//   4 "prbu" bullet_c             13 "rlau" rocket_launcher_c
//   5 "clou_d" cloud_c (generated 14 "trpd" torpedo_c
//     in view)                    15 "tlau" torpedo_launcher_c
//   6 "aiplane" game_object_plane_ai2_c  16 "usrc" user_cannon_c
//   7 "usrplane" game_object_plane_user_c
//   8 "lsrg" laser_gun_c
//
// Each class brings its create function to its row in game_classes.cpp;
// a row still without one is registered all the same, so that the indexes
// never move, and creating an object of it raises the factory's "Cannot
// create instance of class with ID: " error.

// Registers the table once per process; the program calls it first thing.
void RegisterGameObjectClasses();
