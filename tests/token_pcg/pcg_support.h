// Shared pieces of the token PC-G scenario programs.
#ifndef DSM_TEST_PCG_SUPPORT_H
#define DSM_TEST_PCG_SUPPORT_H

#include <mpi.h>

#include <vector>

#include "mpi_recorder.h"

// The sends recorded on this process with the given MPI tag.
inline std::vector<recorder::sent_message> sends_with_tag(int tag) {
    std::vector<recorder::sent_message> out;
    for (const auto& m : recorder::sends())
        if (m.tag == tag) out.push_back(m);
    return out;
}

// The sum over all processes.
inline int total(int mine) {
    int sum = 0;
    MPI_Allreduce(&mine, &sum, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    return sum;
}

#endif
