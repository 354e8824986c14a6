/*
 * Does no work and returns 0 whenever it is called.
 */
#include "shell/PageIn.h"

int32_t PageInImage() { return 0; }
