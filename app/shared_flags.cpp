/*
 * Storage for the flags shared across the program, all false at start.
 */
#include "app/shared_flags.h"

bool shared_flags[shared_flag_count] = {};
