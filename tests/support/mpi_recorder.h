// A recorder on MPI's profiling interface: a test program linked with it sees
// every point-to-point send that its process makes, every receive it
// completes and every completion of one of its non-blocking sends (the calls
// are forwarded unchanged), without any change to the runtime.
#ifndef DSM_TEST_MPI_RECORDER_H
#define DSM_TEST_MPI_RECORDER_H

#include <mpi.h>

#include <array>
#include <vector>

namespace recorder {

struct call {
    // send: MPI_Send or MPI_Isend; receive: an MPI_Recv, or an MPI_Irecv whose
    // MPI_Wait or MPI_Test completed; completion: an MPI_Wait or MPI_Test that
    // completed a non-blocking send.
    enum kind_t { send, receive, completion } kind;
    int dest;                 // send
    int source;               // receive
    int tag;                  // send, receive
    int count;                // send, receive: number of ints
    std::array<int, 5> data;  // send, receive: the first ints of the buffer (up to 5)
    bool blocking;            // send, receive: MPI_Send or MPI_Recv
    bool from_dsm_thread;     // made by a thread other than the one that started recording
    const void* buffer;       // send
    MPI_Request request;      // non-blocking send: its request; completion: the one completed
};
using sent_message = call;

// One step of another thread's traffic (the DSM thread's), in the order that
// thread made them: a send, or a blocking receive once it has returned.
struct thread_event {
    bool receive;
    int peer;  // the destination of a send, the source of a receive
    int tag;
};

// Starts recording afresh on the calling thread (the application thread).
void start();
// Everything recorded since start(), in call order.
std::vector<call> calls();
// The sends among them.
std::vector<sent_message> sends();
// Those sends with the given MPI tag.
std::vector<sent_message> sends_with_tag(int tag);

// The sends and blocking receives of every thread but the one that started
// recording, since start(), in call order.
std::vector<thread_event> other_thread_events();

// From now on, also prints every send and blocking receive that a thread
// other than the recording one makes, as it makes it, on standard output:
// "send DEST TAG W0 W1 W2" for a send (a non-blocking one once it has
// started), "recv SOURCE TAG W0 W1 W2" once the receive has completed (W: the
// first three ints). A job that never ends
// and is stopped from outside has then reported every call it made.
void print_calls();

// From now on every blocking send with this tag waits `milliseconds` first,
// on whichever thread makes it: a slow peer, for ordering tests.
void delay_blocking_sends(int tag, int milliseconds);

}  // namespace recorder

#endif
