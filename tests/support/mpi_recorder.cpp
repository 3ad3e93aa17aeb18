#include "mpi_recorder.h"

#include <mpi.h>
#include <pthread.h>

#include <algorithm>
#include <mutex>

namespace {

std::mutex guard;
std::vector<recorder::sent_message> log;
std::vector<recorder::thread_event> events;
pthread_t recording_thread;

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
}

void note_receive(const MPI_Status& status) {
    std::lock_guard<std::mutex> lock(guard);
    if (!pthread_equal(pthread_self(), recording_thread))
        events.push_back({true, status.MPI_SOURCE, status.MPI_TAG});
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
    MPI_Status own;
    if (status == MPI_STATUS_IGNORE) status = &own;
    const int rc = PMPI_Recv(buf, count, type, source, tag, comm, status);
    note_receive(*status);
    return rc;
}

}  // extern "C"
