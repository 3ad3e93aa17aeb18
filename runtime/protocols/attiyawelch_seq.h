// Sequential consistency by timestamp-ordered broadcast: every write is
// stamped with its writer's logical clock and sent to every process, and every
// process applies the writes in (timestamp, writer) order once every process is
// known to have reached the write's timestamp. The DSM thread waits in a
// blocking receive.
#ifndef DSM_ATTIYAWELCH_SEQ_H
#define DSM_ATTIYAWELCH_SEQ_H

#include <mpi.h>

#include <vector>

#include "factory_frame.h"

enum {
    ATTIYAWELCH_SEQ_WRITE = 0,
    ATTIYAWELCH_SEQ_TIMESTAMP_UPDATE = 1,
    ATTIYAWELCH_SEQ_DONE_THREAD = 2,
    ATTIYAWELCH_SEQ_LOCAL_WRITE = 3,
};

// Tag names, indexed by tag.
static const char* const attiyawelchmessages[] = {"write", "timestamp_update", "done_thread",
                                                  "local_write"};

class attiyawelch_seq_factory : public protocol_factory<attiyawelch_seq_factory> {
  public:
    // The wire record: {tag, variable id, value, source, timestamp}; its
    // address is the MPI buffer.
    class message {
      public:
        int fields[5];

        // Zero-filled, so that the positions a kind leaves unset never go out
        // as indeterminate bytes.
        message() : fields{} {}
        // Hand-off of a write from write() to the own DSM thread; not stamped.
        void prep_local_write(int id, int v, attiyawelch_seq_factory& f);
        // The stamped write, from a local-write record and the own clock.
        void prep_write(const message& req, const int* ts, attiyawelch_seq_factory& f);
        // Announces the own clock; variable id and value carry nothing.
        void prep_timestamp_update(const int* ts, attiyawelch_seq_factory& f);

        int variableid() const { return fields[1]; }
        int value() const { return fields[2]; }
        int source() const { return fields[3]; }
        int timestamp() const { return fields[4]; }

        void send(int dest);  // blocking, MPI tag = position 0
        // Non-blocking; the record must stay put until the request completes.
        MPI::Request isend(int dest);
        // send() to every other process, in ascending rank order.
        void broadcast(attiyawelch_seq_factory& f);
        // Blocking, any source and tag; the source field becomes the status source.
        void recv(MPI::Status& st);
        void apply(attiyawelch_seq_factory& f);  // factory lock held
    };

    class shared_variable : public frame_variable<attiyawelch_seq_factory> {
      public:
        shared_variable(int variable_id, attiyawelch_seq_factory& f)
            : frame_variable(variable_id, f) {}
        int write(int v) override;
    };

    using shared_array = frame_array;

    attiyawelch_seq_factory(int argc, char** argv);
    void initialize_memory() override;
    ~attiyawelch_seq_factory() override;

    // Stores v into the local copy of variable id; factory lock held.
    void apply_write(int id, int v);
};

// ---- ordering of writes ----------------------------------------------------
// ts is the timestamp vector: entry k is the latest clock heard from process
// k, the own entry is the own clock.

// Whether m is stable: every process is known to have reached its timestamp.
bool before(const attiyawelch_seq_factory::message& m, const int* ts, attiyawelch_seq_factory& f);
// Records the clock that m carries from its source.
void basic_update(const attiyawelch_seq_factory::message& m, int* ts, attiyawelch_seq_factory& f);
// Raises the own clock to m's timestamp if that is higher; true if it did.
bool second_update(const attiyawelch_seq_factory::message& m, int* ts, attiyawelch_seq_factory& f);
// Advances the own clock for a write of this process.
void bump(int* ts, attiyawelch_seq_factory& f);
// Heap order: true when a is more recent than b in (timestamp, source) order,
// so that the least recent write sits at the front of the heap.
bool lessRecentTimestamp(const attiyawelch_seq_factory::message& a,
                         const attiyawelch_seq_factory::message& b);

// The pending writes, a heap under lessRecentTimestamp.
using attiyawelch_queue = std::vector<attiyawelch_seq_factory::message>;
void queue_write(attiyawelch_queue& q, const attiyawelch_seq_factory::message& m);
// Removes and returns the least recent write; q must not be empty.
attiyawelch_seq_factory::message take_front(attiyawelch_queue& q);

// Debugging aid: the queue's (rank, timestamp, source) triples in storage order.
void printqueue(attiyawelch_queue& q, shared_memory_factory& f, const char* label);

extern "C" void* attiyawelch_dsm_thread(void* arg);

#endif
