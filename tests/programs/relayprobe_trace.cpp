// Linked into a test build of relayprobe: once MPI is up, every send and
// receive of the ring thread is printed as it happens, and each process hands
// its own ring two records with tags the ring does not know (1 and 7).
#include <mpi.h>

#include "mpi_recorder.h"

extern "C" int MPI_Init_thread(int* argc, char*** argv, int required, int* provided) {
    const int result = PMPI_Init_thread(argc, argv, required, provided);
    recorder::start();  // on the main thread: the ring thread's calls are printed
    recorder::print_calls();
    int rank = 0;
    PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
    for (int tag : {1, 7}) {
        int record[3] = {tag, tag, tag};
        PMPI_Send(record, 3, MPI_INT, rank, tag, MPI_COMM_WORLD);
    }
    return result;
}
