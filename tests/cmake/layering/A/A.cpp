/*
 * Gives the constant 1 that b() in layer B passes on.
 */
#include "A/A.h"
int a() { return 1; }
