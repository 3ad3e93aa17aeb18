// Waiting in scenario programs for what another process's write brings.
#ifndef DSM_TEST_EVENTUALLY_H
#define DSM_TEST_EVENTUALLY_H

#include <mpi.h>
#include <unistd.h>

// Polls until pred() holds; false if it still does not after 20 seconds.
// A write returns once it is applied at its writer; other copies may follow.
template <class Pred>
bool eventually(Pred pred) {
    const double deadline = MPI_Wtime() + 20.0;
    while (!pred()) {
        if (MPI_Wtime() > deadline) return false;
        usleep(100);
    }
    return true;
}

#endif
