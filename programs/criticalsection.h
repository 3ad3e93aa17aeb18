// The critical-section test drivers that the critical-section programs call.
// Two link units define them, the class form and the procedural form; a
// program links exactly one.
#ifndef DSM_CRITICALSECTION_H
#define DSM_CRITICALSECTION_H

#include "shared_memory.h"

// Iterations of every driver; read at each test of the bound.
extern int test_limit;

// Creates the critical section, starts the memory, enters and leaves the
// critical section test_limit times and prints the closing line. Returns 0.
int criticalsection(int argc, char** argv, shared_memory_factory& factory);

// As criticalsection, and inside the critical section writes the own rank to
// `count` shared cells and reads them back; a cell that holds another value
// is reported and ends the loop after that iteration. Returns 0.
int criticalsectiontest(int argc, char** argv, shared_memory_factory& factory, int count);

#endif
