// Token processor consistency (PC-G), receive-driven form: one token per
// shared variable circulates around the ring of processes and a write waits
// for its variable's token. The writer keeps the token until every other
// process has acknowledged the write, so writes to one variable reach every
// process in one order. The DSM thread waits in a blocking receive and passes
// on every idle token it holds between two receives. There are no
// single-writer variables.
#ifndef DSM_TOKEN_PCG_RECV_H
#define DSM_TOKEN_PCG_RECV_H

#ifdef DSM_TOKEN_PCG_POLL_H
#error "token_pcg_poll.h and token_pcg_recv.h are two forms of one protocol; a program uses one"
#endif

#include <mpi.h>

#include <vector>

#include "factory_frame.h"
#include "token_pcg_common.h"

// The form's own namespace keeps the class names for callers and gives its
// symbols their own link names: compiled against this header, a program links
// only with the receive-driven form's library (weakcore).
inline namespace token_pcg_receive_driven {

class token_pcg_factory : public token_pcg_frame<token_pcg_factory> {
  public:
    // The wire record {variable id, value, tag}, with this form's sends and
    // receive.
    class message : public token_pcg_record {
      public:
        message() {}
        void prep_local_write(int id, int v) { set(id, v, TOKEN_PCG_LOCAL_WRITE); }
        // Non-blocking; the record must stay put until the request completes.
        MPI::Request isend(int dest);
        void recv(MPI::Status& status);  // blocking, any source, any tag
    };

    // Every variable has a token: restrict_writer() keeps the interface's
    // default and does nothing.
    class shared_variable : public frame_variable<token_pcg_factory> {
      public:
        shared_variable(int variable_id, token_pcg_factory& f) : frame_variable(variable_id, f) {}
        int write(int v) override;
    };

    using shared_array = frame_array;

    token_pcg_factory(int argc, char** argv);
    ~token_pcg_factory() override;

    // The token buffers of the DSM thread, from its end until MPI is
    // finalised: the last token sends may never be received, so they are not
    // waited for, and their records must stay valid as long as MPI may read
    // them.
    std::vector<message> token_buffers_in_flight;
};

// The DSM thread's record of this process's one write in progress.
class token_pcg_write_descriptor {
  public:
    enum { IDLE = 0, WAITING_FOR_TOKEN = 1, COLLECTING_ACKS = 2 };

    token_pcg_factory& factory;
    // By destination rank: the buffer, whether a send from it was started,
    // and the request of the last one.
    std::vector<token_pcg_factory::message> write_messages;
    std::vector<char> send_pending;
    std::vector<MPI::Request> send_requests;
    int state = IDLE;
    int variableid = 0;
    int value = 0;
    int acks = 0;

    explicit token_pcg_write_descriptor(token_pcg_factory& f);
    ~token_pcg_write_descriptor();
    token_pcg_write_descriptor(const token_pcg_write_descriptor&) = delete;
    token_pcg_write_descriptor& operator=(const token_pcg_write_descriptor&) = delete;

    // Arms the descriptor from a TOKEN_PCG_LOCAL_WRITE record.
    void prep(token_pcg_factory::message& m);
    bool broadcasting() const { return state == WAITING_FOR_TOKEN; }
    // False exactly while this process writes variable i: its token stays.
    bool not_writing(int i) const { return state == IDLE || variableid != i; }
    void broadcast();
    void setup_message(token_pcg_factory::message& m);
    // Counts one acknowledgement; completes the write at numprocs.
    void handleAck(token_pcg_factory::message& m);

  private:
    void complete();
};

// Which write tokens this process holds, and the step that passes them on.
class token_pcg_tokens {
  public:
    // By variable id.
    std::vector<char> held;
    std::vector<char> send_pending;
    std::vector<token_pcg_factory::message> token_buffers;
    std::vector<MPI::Request> send_requests;
    token_pcg_factory& factory;
    token_pcg_write_descriptor& descriptor;

    token_pcg_tokens(token_pcg_factory& f, token_pcg_write_descriptor& d);
    ~token_pcg_tokens();
    token_pcg_tokens(const token_pcg_tokens&) = delete;
    token_pcg_tokens& operator=(const token_pcg_tokens&) = delete;

    // Before every receive: broadcasts a write whose token is here, then
    // passes on every held token but the one being written. m is not read.
    void circulate_tokens(token_pcg_factory::message& m);
    void pass_token(int i, token_pcg_factory::message& m);
    void handle(token_pcg_factory::message& m, MPI::Status& s);  // marks the token held
};

}  // namespace token_pcg_receive_driven

#endif
