/*
 * Passes on a() from layer A unchanged, so b() returns 1.
 */
#include <A/A.h>
#include "B/B.h"
int b() { return a(); }
