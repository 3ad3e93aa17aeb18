// Token processor consistency (PC-G), polling form: one token per shared
// variable circulates around the ring of processes; a write waits for its
// variable's token, except on a single-writer variable, which has no token and
// is broadcast at once. The DSM thread polls its posted receive without sleeping.
#ifndef DSM_TOKEN_PCG_POLL_H
#define DSM_TOKEN_PCG_POLL_H

#ifdef DSM_TOKEN_PCG_RECV_H
#error "token_pcg_poll.h and token_pcg_recv.h are two forms of one protocol; a program uses one"
#endif

#include <mpi.h>

#include <vector>

#include "factory_frame.h"
#include "token_pcg_common.h"

// The form's own namespace keeps the class names for callers and gives its
// symbols their own link names: compiled against this header, a program links
// only with the polling form's library (pollcore).
inline namespace token_pcg_polling {

class token_pcg_factory : public token_pcg_frame<token_pcg_factory> {
  public:
    // The wire record {variable id, value, tag}, with this form's receives.
    class message : public token_pcg_record {
      public:
        message() {}
        const char* tag_string() const;
        MPI::Request irecv();            // any source, any tag
        void recv(MPI::Status& status);  // blocking, prints a debug line
    };

    // A record with the state of one non-blocking send from it.
    class immediate_message : public message {
      public:
        bool pending = false;
        MPI_Request request = MPI_REQUEST_NULL;
        MPI_Status status;

        immediate_message() {}
        void isend(int dest);
        void wait();  // completes the last isend, if one is pending
    };

    // The one-slot hand-off of a local write from write() to the DSM thread;
    // touched only under the factory lock.
    class local_write_signal {
      public:
        bool pending = false;
        int variableid = 0;
        int value = 0;

        void post_write(int id, int v) {
            pending = true;
            variableid = id;
            value = v;
        }
        void reset_signal() { pending = false; }
    };

    class shared_variable : public frame_variable<token_pcg_factory> {
      public:
        bool restricted = false;

        shared_variable(int variable_id, token_pcg_factory& f) : frame_variable(variable_id, f) {}
        int write(int v) override;
        void restrict_writer(int) override { restricted = true; }
        bool restricted_writes() override { return restricted; }
    };

    using shared_array = frame_array;

    local_write_signal write_signal;

    token_pcg_factory(int argc, char** argv);
    ~token_pcg_factory() override;
};

// The DSM thread's record of this process's one write in progress; it also
// stores and acknowledges the writes of other processes.
class token_pcg_write_descriptor {
  public:
    enum { IDLE = 0, WAITING_FOR_TOKEN = 1, COLLECTING_ACKS = 2 };

    token_pcg_factory& factory;
    std::vector<token_pcg_factory::immediate_message> write_messages;  // by destination
    std::vector<token_pcg_factory::immediate_message> ack_messages;    // by source
    int state = IDLE;
    int variableid = 0;
    int value = 0;
    int acks = 0;

    explicit token_pcg_write_descriptor(token_pcg_factory& f);
    ~token_pcg_write_descriptor();
    token_pcg_write_descriptor(const token_pcg_write_descriptor&) = delete;
    token_pcg_write_descriptor& operator=(const token_pcg_write_descriptor&) = delete;

    void check_signal(token_pcg_factory::local_write_signal& s);  // lock held
    void prep(int id, int v);
    void prep(token_pcg_factory::message& m);
    void handle_single_writer();  // lock held
    bool broadcasting() const { return state == WAITING_FOR_TOKEN; }
    // Every process, the writer included, has acknowledged the armed write.
    bool acknowledged() const { return acks == factory.numprocs; }
    void broadcast();
    void setup_message(token_pcg_factory::message& m);
    void handle_remote_write(token_pcg_factory::message& m, MPI::Status& s);
    void handle_ack(token_pcg_factory::message& m, MPI::Status& s);
    void apply_write_mutex();
    void apply_write();  // lock held
};

// Which write tokens this process holds, and the step that passes them on.
class token_pcg_tokens {
  public:
    std::vector<char> held;
    std::vector<token_pcg_factory::immediate_message> token_buffers;
    int cursor = 0;
    token_pcg_factory& factory;
    token_pcg_write_descriptor& descriptor;

    token_pcg_tokens(token_pcg_factory& f, token_pcg_write_descriptor& d);
    void circulate_token_batch();
    void pass_token(int i);
    void handle(token_pcg_factory::message& m, MPI::Status& s);
};

}  // namespace token_pcg_polling

// Two further thread bodies, arg being the token_pcg_factory*: they run the
// token ring and the broadcast pattern on raw records, with no write
// descriptor, signal, local copies or lock. Nothing starts them: a write()
// would never complete under them, and they do not end on the done message.
// The flooder forwards every token arrival to every other process; olda
// announces it as a write of 5 and prints every record it receives.
extern "C" void* token_pcg_dsm_thread_flooder(void* arg);
extern "C" void* token_pcg_dsm_thread_olda(void* arg);

#endif
