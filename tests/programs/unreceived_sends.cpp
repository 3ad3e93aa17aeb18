// Linked into a test build of relayprobe: every non-blocking send goes out as
// usual, but the request handed back never completes, as if MPI never took
// the message in. The ring's sends then pile up until it keeps no more.
#include <mpi.h>

#include <vector>

namespace {

MPI_Comm silent = MPI_COMM_NULL;  // nobody sends on it
int unused_buffer = 0;
// The sends' own requests. The job ends in an abort, so nothing waits for them.
std::vector<MPI_Request> real_sends;

}  // namespace

extern "C" int MPI_Init_thread(int* argc, char*** argv, int required, int* provided) {
    const int result = PMPI_Init_thread(argc, argv, required, provided);
    PMPI_Comm_dup(MPI_COMM_WORLD, &silent);
    return result;
}

// Only the ring thread sends without blocking.
extern "C" int MPI_Isend(const void* buf, int count, MPI_Datatype type, int dest, int tag,
                         MPI_Comm comm, MPI_Request* request) {
    real_sends.emplace_back();
    const int rc = PMPI_Isend(buf, count, type, dest, tag, comm, &real_sends.back());
    // A receive that nothing matches stands in for the send.
    PMPI_Irecv(&unused_buffer, 1, MPI_INT, MPI_ANY_SOURCE, MPI_ANY_TAG, silent, request);
    return rc;
}
