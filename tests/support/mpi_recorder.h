// A recorder on MPI's profiling interface: a test program linked with it sees
// every point-to-point send and blocking receive that its process makes (the
// calls are forwarded unchanged), without any change to the runtime.
#ifndef DSM_TEST_MPI_RECORDER_H
#define DSM_TEST_MPI_RECORDER_H

#include <array>
#include <vector>

namespace recorder {

struct sent_message {
    int dest;
    int tag;
    int count;                // number of ints
    std::array<int, 5> data;  // the first ints of the buffer (up to 5)
    bool blocking;            // MPI_Send rather than MPI_Isend
    bool from_dsm_thread;     // sent by a thread other than the one that started recording
};

// One step of another thread's traffic (the DSM thread's), in the order that
// thread made them: a send, or a blocking receive once it has returned.
struct thread_event {
    bool receive;
    int peer;  // the destination of a send, the source of a receive
    int tag;
};

// Starts recording afresh on the calling thread (the application thread).
void start();
// Everything sent since start(), in call order.
std::vector<sent_message> sends();
// Those of them with the given MPI tag.
std::vector<sent_message> sends_with_tag(int tag);
// The sends and blocking receives of every thread but the one that started
// recording, since start(), in call order.
std::vector<thread_event> other_thread_events();

// From now on, also prints every blocking send and receive that a thread other
// than the recording one makes, as it makes it, on standard output:
// "send DEST TAG W0 W1 W2" before the send, "recv SOURCE TAG W0 W1 W2" once
// the receive has completed (W: the first three ints). A job that never ends
// and is stopped from outside has then reported every call it made.
void print_calls();

}  // namespace recorder

#endif
