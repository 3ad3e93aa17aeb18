#include "mpi_recorder.h"

#include <mpi.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex guard;
std::vector<recorder::sent_message> log;
std::vector<recorder::thread_event> events;
pthread_t recording_thread;
bool printing = false;

// Prints one call as a line when printing, for calls of other threads. The
// caller holds the guard, so lines of different threads never mix.
void print_call(const char* kind, int peer, int tag, const void* buf, int count,
                MPI_Datatype type) {
    if (!printing || pthread_equal(pthread_self(), recording_thread)) return;
    int w[3] = {};
    if (type == MPI_INT) std::copy_n(static_cast<const int*>(buf), std::min(count, 3), w);
    std::printf("%s %d %d %d %d %d\n", kind, peer, tag, w[0], w[1], w[2]);
}

void note(const void* buf, int count, MPI_Datatype type, int dest, int tag, bool blocking) {
    recorder::sent_message m{dest, tag, count, {}, blocking, false};
    if (type == MPI_INT) {
        const int* ints = static_cast<const int*>(buf);
        std::copy(ints, ints + std::min(count, 5), m.data.begin());
    }
    std::lock_guard<std::mutex> lock(guard);
    m.from_dsm_thread = !pthread_equal(pthread_self(), recording_thread);
    log.push_back(m);
    if (m.from_dsm_thread) events.push_back({false, dest, tag});
    if (blocking) print_call("send", dest, tag, buf, count, type);
}

void note_receive(const void* buf, int count, MPI_Datatype type, const MPI_Status& status) {
    std::lock_guard<std::mutex> lock(guard);
    if (!pthread_equal(pthread_self(), recording_thread))
        events.push_back({true, status.MPI_SOURCE, status.MPI_TAG});
    print_call("recv", status.MPI_SOURCE, status.MPI_TAG, buf, count, type);
}

}  // namespace

namespace recorder {

void start() {
    std::lock_guard<std::mutex> lock(guard);
    log.clear();
    events.clear();
    recording_thread = pthread_self();
}

std::vector<sent_message> sends() {
    std::lock_guard<std::mutex> lock(guard);
    return log;
}

std::vector<sent_message> sends_with_tag(int tag) {
    std::vector<sent_message> out;
    for (const auto& m : sends())
        if (m.tag == tag) out.push_back(m);
    return out;
}

std::vector<thread_event> other_thread_events() {
    std::lock_guard<std::mutex> lock(guard);
    return events;
}

void print_calls() {
    std::lock_guard<std::mutex> lock(guard);
    printing = true;
}

}  // namespace recorder

extern "C" {

int MPI_Send(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm) {
    note(buf, count, type, dest, tag, true);
    return PMPI_Send(buf, count, type, dest, tag, comm);
}

int MPI_Isend(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm,
              MPI_Request* request) {
    note(buf, count, type, dest, tag, false);
    return PMPI_Isend(buf, count, type, dest, tag, comm, request);
}

int MPI_Recv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
             MPI_Status* status) {
    // The status may be MPI_STATUS_IGNORE; the source and tag are needed here.
    MPI_Status own;
    if (status == MPI_STATUS_IGNORE) status = &own;
    const int rc = PMPI_Recv(buf, count, type, source, tag, comm, status);
    note_receive(buf, count, type, *status);
    return rc;
}

}  // extern "C"
