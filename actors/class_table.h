#pragma once

// Registers every game-object class with the object factory under its
// class id, in the order of the class table (which fixes the classes'
// registration indexes, and so the collision tables' rows). Runs once per
// process, before the first level; later calls do nothing.
void RegisterGameObjectClasses();
