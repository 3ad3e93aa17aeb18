// Sequential consistency with one token that circulates around the ring of
// processes: only the token holder broadcasts a write, and it keeps the token
// until every other process has acknowledged it. A process with nothing to
// write passes the token on at once. The DSM thread waits in a blocking receive.
//
// Every message is two ints {variable id, value}; the MPI tag alone says what
// it is.
#ifndef DSM_TOKEN_SEQ_H
#define DSM_TOKEN_SEQ_H

#include <mpi.h>

#include "factory_frame.h"
#include "ring_successor.h"

enum {
    TOKEN_SEQ_TOKEN = 0,
    TOKEN_SEQ_WRITE = 1,
    TOKEN_SEQ_WRITEACK = 2,
    TOKEN_SEQ_DONETHREAD = 3,
    TOKEN_SEQ_LOCAL_WRITE = 4,
};

// Tag names, indexed by tag.
static const char* const tokenmessages[] = {"token", "write", "writeack", "donethread",
                                            "local_write"};

class token_seq_factory : public protocol_factory<token_seq_factory> {
  public:
    class shared_variable : public frame_variable<token_seq_factory> {
      public:
        shared_variable(int variable_id, token_seq_factory& f) : frame_variable(variable_id, f) {}
        int write(int v) override;
    };

    using shared_array = frame_array;

    token_seq_factory(int argc, char** argv);
    void initialize_memory() override;
    ~token_seq_factory() override;

    // Where the token goes next.
    int next() const { return ::next(rank, numprocs); }
};

// The DSM thread's record of this process's one write in progress.
class token_seq_write_descriptor {
  public:
    enum { IDLE = 0, WAITING_FOR_TOKEN = 1, COLLECTING_ACKS = 2 };

    int state = IDLE;
    int acks = 0;        // processes known to hold the write, the writer included
    int record[2] = {};  // {variable id, value}: sent in place as the write
    token_seq_factory& factory;

    explicit token_seq_write_descriptor(token_seq_factory& f) : factory(f) {}

    // Arms the descriptor with a received local-write record.
    void start_write(int* local_write);
    // While a write waits for the token or collects acknowledgements, the
    // process keeps the token.
    bool need_token() const { return state != IDLE; }
    // The process holds the token: a waiting write is broadcast.
    void use_token();
    // Sends the write to every other process, in ascending rank order.
    void broadcast();
    // One more process holds the write; the last one completes it.
    void count_ack();

    int& id() { return record[0]; }
    int& value() { return record[1]; }

  private:
    // Once every process holds the write: the own copy, then the writer wakes.
    void complete_if_acknowledged();
};

extern "C" void* token_dsm_thread(void* arg);

#endif
