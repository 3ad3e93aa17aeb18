// An MPI library that grants less than MPI_THREAD_MULTIPLE: the factory
// prints its provided line and then ends the job with a message naming both
// levels. MPI_Init_thread is wrapped on the profiling interface so that the
// library is asked for, and grants, MPI_THREAD_SERIALIZED.
#include <mpi.h>

#include "token_pcg_poll.h"

extern "C" int MPI_Init_thread(int* argc, char*** argv, int, int* provided) {
    return PMPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, provided);
}

int main(int argc, char** argv) {
    token_pcg_factory f(argc, argv);
    f.initialize_memory();
    return 0;
}
