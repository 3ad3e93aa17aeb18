/*
 * Keeps a full copy of the shared variables in each process and applies all writes in one common
 * order, by timestamp and then rank. A write goes from the application thread to the process's own
 * DSM thread, which stamps it, queues it and broadcasts it; the writer sleeps until its own copy
 * is updated. Receivers queue the write and announce their raised clocks, and a queued write is
 * applied once every known clock has reached its stamp. The queue and the clocks belong to the DSM
 * thread alone; the variables are shared under the factory lock.
 */
#include "attiyawelch_seq.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iostream>

// ---- records -------------------------------------------------------------

void attiyawelch_seq_factory::message::prep_local_write(int id, int v, attiyawelch_seq_factory& f) {
    // No clock is filled in here; the DSM thread assigns it when it turns this request into a
    // write record.
    fields[0] = ATTIYAWELCH_SEQ_LOCAL_WRITE;
    fields[1] = id;
    fields[2] = v;
    fields[3] = f.rank;
}

void attiyawelch_seq_factory::message::prep_write(const message& req, const int* ts,
                                                  attiyawelch_seq_factory& f) {
    fields[0] = ATTIYAWELCH_SEQ_WRITE;
    fields[1] = req.variableid();
    fields[2] = req.value();
    fields[3] = f.rank;
    fields[4] = ts[f.rank];
}

void attiyawelch_seq_factory::message::prep_timestamp_update(const int* ts,
                                                             attiyawelch_seq_factory& f) {
    // The id and value words are left as they were, since a receiver uses only the source and the
    // clock of this kind.
    fields[0] = ATTIYAWELCH_SEQ_TIMESTAMP_UPDATE;
    fields[3] = f.rank;
    fields[4] = ts[f.rank];
}

void attiyawelch_seq_factory::message::send(int dest) {
    MPI::COMM_WORLD.Send(fields, 5, MPI_INT, dest, fields[0]);
}

MPI::Request attiyawelch_seq_factory::message::isend(int dest) {
    return MPI::COMM_WORLD.Isend(fields, 5, MPI_INT, dest, fields[0]);
}

void attiyawelch_seq_factory::message::broadcast(attiyawelch_seq_factory& f) {
    for (int i = 0; i < f.numprocs; ++i) {
        if (i != f.rank) send(i);
    }
}

void attiyawelch_seq_factory::message::recv(MPI::Status& st) {
    MPI::COMM_WORLD.Recv(fields, 5, MPI_INT, MPI::ANY_SOURCE, MPI::ANY_TAG, st);
    // The sender's rank as MPI reports it replaces whatever the record carried, and it later
    // selects the clock entry to update.
    fields[3] = st.Get_source();
}

void attiyawelch_seq_factory::message::apply(attiyawelch_seq_factory& f) {
    f.apply_write(variableid(), value());
}

// ---- factory -------------------------------------------------------------

attiyawelch_seq_factory::attiyawelch_seq_factory(int, char**)
    : protocol_factory<attiyawelch_seq_factory>(nullptr) {}

void attiyawelch_seq_factory::initialize_memory() {
    start_dsm_thread(attiyawelch_dsm_thread, this);
}

attiyawelch_seq_factory::~attiyawelch_seq_factory() {
    shut_down(5, ATTIYAWELCH_SEQ_DONE_THREAD, nullptr);
}

// Call it with the factory lock held, because set does not take the lock itself.
void attiyawelch_seq_factory::apply_write(int id, int v) {
    variables.at(static_cast<std::size_t>(id))->set(v);
}

// Returns only after the DSM thread has stored the value locally, so a following read by this
// process cannot miss its own write.
int attiyawelch_seq_factory::shared_variable::write(int v) {
    message record;
    record.prep_local_write(id, v, factory);
    factory.hand_off_write(record.fields, 5, ATTIYAWELCH_SEQ_LOCAL_WRITE);
    return 0;
}

// ---- ordering of writes ----------------------------------------------------

bool before(const attiyawelch_seq_factory::message& m, const int* ts, attiyawelch_seq_factory& f) {
    for (int k = 0; k < f.numprocs; ++k) {
        // With clocks {4, 3, 5} a write stamped 4 must wait, as process 1 could still send one
        // stamped 4. An equal clock is enough: that process's next write is stamped higher, and
        // its earlier ones have already arrived, because MPI keeps messages from one sender in
        // order.
        if (ts[k] < m.timestamp()) return false;
    }
    return true;
}

void basic_update(const attiyawelch_seq_factory::message& m, int* ts, attiyawelch_seq_factory&) {
    // Clocks from one source arrive in the order they rose, so a plain store
    // never lowers the entry.
    ts[m.source()] = m.timestamp();
}

bool second_update(const attiyawelch_seq_factory::message& m, int* ts, attiyawelch_seq_factory& f) {
    // The result says whether the others need to be told. With an own clock of 2, a write stamped
    // 5 raises it to 5 and returns true; one stamped 4 after that changes nothing.
    if (m.timestamp() <= ts[f.rank]) return false;
    ts[f.rank] = m.timestamp();
    return true;
}

// The own clock has already been raised to every stamp received, so the new write is stamped above
// all writes seen so far.
void bump(int* ts, attiyawelch_seq_factory& f) { ts[f.rank] += 1; }

bool lessRecentTimestamp(const attiyawelch_seq_factory::message& a,
                         const attiyawelch_seq_factory::message& b) {
    // The comparison is reversed because the standard heap keeps its greatest element in front.
    // Stamps 4 from rank 2 and 4 from rank 1 therefore leave in the order rank 1, rank 2, the same
    // in every process.
    if (a.timestamp() != b.timestamp()) return a.timestamp() > b.timestamp();
    return a.source() > b.source();
}

void queue_write(attiyawelch_queue& q, const attiyawelch_seq_factory::message& m) {
    q.push_back(m);
    std::push_heap(q.begin(), q.end(), lessRecentTimestamp);
}

attiyawelch_seq_factory::message take_front(attiyawelch_queue& q) {
    // Moves the least recent write to the back, where it can be removed; the queue must not be
    // empty.
    std::pop_heap(q.begin(), q.end(), lessRecentTimestamp);
    attiyawelch_seq_factory::message front = q.back();
    q.pop_back();
    return front;
}

void printqueue(attiyawelch_queue& q, shared_memory_factory& f, const char* label) {
    // Prints in heap order, so only the first entry is sure to be in its place.
    for (const auto& m : q) {
        std::cout << "[" << label << "](" << f.rank << "," << m.timestamp() << "," << m.source()
                  << ") ";
    }
    std::cout << std::endl;
}

// ---- DSM thread ----------------------------------------------------------

extern "C" void* attiyawelch_dsm_thread(void* arg) {
    auto& factory = *static_cast<attiyawelch_seq_factory*>(arg);
    attiyawelch_queue pending;
    std::vector<int> clocks(static_cast<std::size_t>(factory.numprocs), 0);
    int* ts = clocks.data();
    attiyawelch_seq_factory::message received;
    attiyawelch_seq_factory::message outgoing;

    for (;;) {
        // Apply every stable write, least recent first; an unstable front
        // holds back everything behind it.
        while (!pending.empty() && before(pending.front(), ts, factory)) {
            attiyawelch_seq_factory::message w = take_front(pending);
            // Covers both the store and the wake-up, and is released before the blocking receive,
            // during which the application thread must be able to read.
            mutex_guard guard(factory.lock);
            w.apply(factory);
            if (w.source() == factory.rank) factory.complete_own_write();
        }

        MPI::Status status;
        received.recv(status);
        switch (status.Get_tag()) {
            case ATTIYAWELCH_SEQ_TIMESTAMP_UPDATE:
                basic_update(received, ts, factory);
                break;
            case ATTIYAWELCH_SEQ_WRITE:
                basic_update(received, ts, factory);
                // An unknown variable would stall every later write behind it.
                factory.require_known_variable(received.variableid(), received.source(),
                                               "write record");
                queue_write(pending, received);
                // Without this announcement a process that writes nothing would hold the write
                // back everywhere, since its clock would never reach the stamp.
                if (second_update(received, ts, factory)) {
                    outgoing.prep_timestamp_update(ts, factory);
                    outgoing.broadcast(factory);
                }
                break;
            case ATTIYAWELCH_SEQ_LOCAL_WRITE:
                bump(ts, factory);
                outgoing.prep_write(received, ts, factory);
                // The own write waits in the queue like any other; with a single process it is
                // applied on the next pass.
                queue_write(pending, outgoing);
                outgoing.broadcast(factory);
                break;
            // Sent by shut_down after the closing barrier; returning here lets its join finish.
            case ATTIYAWELCH_SEQ_DONE_THREAD:
                std::printf("Got kill signal %d \n", factory.rank);
                return nullptr;
            default:
                break;  // unknown kind: dropped
        }
    }
}
