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
    // Not blocking sends: a send to the own rank may wait for its receive,
    // which only the ring thread posts. Nor are the requests freed: MPICH
    // lets later sends to the own rank overtake a send whose request was
    // freed. The job never finalises MPI, so nothing waits for them.
    static int records[2][3] = {{1, 1, 1}, {7, 7, 7}};
    static MPI_Request requests[2];
    for (int i = 0; i < 2; ++i)
        PMPI_Isend(records[i], 3, MPI_INT, rank, records[i][0], MPI_COMM_WORLD, &requests[i]);
    return result;
}
