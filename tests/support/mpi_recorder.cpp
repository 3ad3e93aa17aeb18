/*
 * Wraps MPI point-to-point calls: each wrapper forwards to its PMPI twin, and sends and completed
 * operations go into one log that all threads share under one mutex. A non-blocking receive is
 * first only noted by its request and enters the log when a wait or test completes it, since its
 * data and sender are known only then. Queries copy the log and filter the copy. start() has to
 * run first, on the application thread, because records are attributed by comparing the calling
 * thread with that one.
 */
#include "mpi_recorder.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Protects all the state below. It is not recursive, so the functions ending in _locked rely on
// their caller's lock and must not take it again.
std::mutex guard;
std::vector<recorder::call> log;
pthread_t recording_thread;
// Posted receives by request, until a wait or test completes them.
std::map<MPI_Request, const void*> receive_buffers;
// Send tags are never negative, so -1 delays nothing until a tag is set.
int delayed_tag = -1;
int delay_ms = 0;
bool printing = false;

// Prints one send or blocking receive as a line when printing, for calls of
// other threads. The caller holds the guard, so lines of different threads never mix.
void print_call_locked(const char* kind, int peer, int tag, const void* buf, int count,
                       MPI_Datatype type) {
    if (!printing || pthread_equal(pthread_self(), recording_thread)) return;
    int w[3] = {};
    if (type == MPI_INT) std::copy_n(static_cast<const int*>(buf), std::min(count, 3), w);
    std::printf("%s %d %d %d %d %d\n", kind, peer, tag, w[0], w[1], w[2]);
}

// Fields that do not apply stay -1, false or null. At most five ints are copied: a count of 7
// keeps the first five, a count of 3 leaves the last two 0.
recorder::call make(recorder::call::kind_t kind, const void* buf, int count, MPI_Datatype type) {
    recorder::call c{kind, -1, -1, -1, count, {}, false, false, nullptr, MPI_REQUEST_NULL};
    if (buf != nullptr && type == MPI_INT) {
        const int* ints = static_cast<const int*>(buf);
        std::copy(ints, ints + std::min(count, 5), c.data.begin());
    }
    return c;
}

// Caller holds guard.
void note_locked(recorder::call c) {
    c.from_dsm_thread = !pthread_equal(pthread_self(), recording_thread);
    log.push_back(c);
}

void note_send(const void* buf, int count, MPI_Datatype type, int dest, int tag, bool blocking,
               MPI_Request request) {
    recorder::call c = make(recorder::call::send, buf, count, type);
    c.dest = dest;
    c.tag = tag;
    c.blocking = blocking;
    c.buffer = buf;
    c.request = request;
    std::lock_guard<std::mutex> lock(guard);
    note_locked(c);
    print_call_locked("send", dest, tag, buf, count, type);
}

// Caller holds guard.
void note_receive_locked(const void* buf, const MPI_Status& status, bool blocking) {
    int count = 0;
    MPI_Get_count(&status, MPI_INT, &count);
    recorder::call c = make(recorder::call::receive, buf, count, MPI_INT);
    c.source = status.MPI_SOURCE;
    c.tag = status.MPI_TAG;
    c.blocking = blocking;
    note_locked(c);
}

// A wait or test on `request` (its handle before the call) has completed.
void note_completed(MPI_Request request, const MPI_Status& status) {
    if (request == MPI_REQUEST_NULL) return;
    std::lock_guard<std::mutex> lock(guard);
    const auto posted = receive_buffers.find(request);
    if (posted != receive_buffers.end()) {
        const void* buf = posted->second;
        // Dropped at once, because MPI may give the same handle value to a later request, which
        // could be a send.
        receive_buffers.erase(posted);
        note_receive_locked(buf, status, false);
        return;
    }
    // Not a posted receive, so a send: the request links this record to the one its MPI_Isend
    // logged.
    recorder::call c = make(recorder::call::completion, nullptr, 0, MPI_INT);
    c.request = request;
    note_locked(c);
}

}  // namespace

namespace recorder {

void start() {
    std::lock_guard<std::mutex> lock(guard);
    log.clear();
    recording_thread = pthread_self();
}

std::vector<call> calls() {
    std::lock_guard<std::mutex> lock(guard);
    return log;
}

// The log only grows between calls of start(), so a position taken from one result still fits a
// later one.
std::vector<sent_message> sends() {
    std::vector<sent_message> out;
    for (const auto& c : calls())
        if (c.kind == call::send) out.push_back(c);
    return out;
}

std::vector<sent_message> sends_with_tag(int tag) {
    std::vector<sent_message> out;
    for (const auto& m : sends())
        if (m.tag == tag) out.push_back(m);
    return out;
}

std::vector<thread_event> other_thread_events() {
    std::vector<thread_event> out;
    for (const auto& c : calls()) {
        if (!c.from_dsm_thread) continue;
        if (c.kind == call::send) out.push_back({false, c.dest, c.tag});
        if (c.kind == call::receive && c.blocking) out.push_back({true, c.source, c.tag});
    }
    return out;
}

void print_calls() {
    std::lock_guard<std::mutex> lock(guard);
    printing = true;
}

void delay_blocking_sends(int tag, int milliseconds) {
    std::lock_guard<std::mutex> lock(guard);
    delayed_tag = tag;
    delay_ms = milliseconds;
}

}  // namespace recorder

extern "C" {

int MPI_Send(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm) {
    int ms = 0;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (tag == delayed_tag) ms = delay_ms;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Logged before sending, so a send that blocks for good is still on record.
    note_send(buf, count, type, dest, tag, true, MPI_REQUEST_NULL);
    return PMPI_Send(buf, count, type, dest, tag, comm);
}

int MPI_Isend(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm,
              MPI_Request* request) {
    const int rc = PMPI_Isend(buf, count, type, dest, tag, comm, request);
    note_send(buf, count, type, dest, tag, false, *request);
    return rc;
}

int MPI_Recv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
             MPI_Status* status) {
    MPI_Status own;
    if (status == MPI_STATUS_IGNORE) status = &own;
    // The guard is not held while waiting here: other threads' sends need it, and one of them may
    // be what this receive waits for.
    const int rc = PMPI_Recv(buf, count, type, source, tag, comm, status);
    std::lock_guard<std::mutex> lock(guard);
    note_receive_locked(buf, *status, true);
    print_call_locked("recv", status->MPI_SOURCE, status->MPI_TAG, buf, count, type);
    return rc;
}

int MPI_Irecv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
              MPI_Request* request) {
    const int rc = PMPI_Irecv(buf, count, type, source, tag, comm, request);
    std::lock_guard<std::mutex> lock(guard);
    receive_buffers[*request] = buf;
    return rc;
}

int MPI_Wait(MPI_Request* request, MPI_Status* status) {
    MPI_Status own;
    if (status == MPI_STATUS_IGNORE) status = &own;
    // Completion sets *request to MPI_REQUEST_NULL, so the handle is saved first for the lookup in
    // note_completed.
    const MPI_Request before = *request;
    const int rc = PMPI_Wait(request, status);
    note_completed(before, *status);
    return rc;
}

int MPI_Test(MPI_Request* request, int* flag, MPI_Status* status) {
    MPI_Status own;
    if (status == MPI_STATUS_IGNORE) status = &own;
    const MPI_Request before = *request;
    const int rc = PMPI_Test(request, flag, status);
    // Unsuccessful polls log nothing: three tests of which the third completes give one record,
    // and a fourth on the now null request adds none.
    if (*flag) note_completed(before, *status);
    return rc;
}

}  // extern "C"
