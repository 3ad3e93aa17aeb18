/*
 * Runs a token-ring write protocol in which a program thread hands its write to the DSM thread as
 * a message, and that thread does all the protocol's sending and receiving. The descriptor takes a
 * write from waiting for the token, through collecting acknowledgements, back to idle. The DSM
 * thread keeps the token until the descriptor is idle, so broadcasts from different processes
 * never overlap. Both threads use the variables' local copies, so the DSM thread stores to them
 * under the factory lock.
 */
#include "token_seq.h"

#include <cstddef>
#include <cstdio>

// ---- factory -------------------------------------------------------------

token_seq_factory::token_seq_factory(int, char**)
    : protocol_factory<token_seq_factory>("Token Sequential consistency!\n") {}

void token_seq_factory::initialize_memory() { start_dsm_thread(token_dsm_thread, this); }

token_seq_factory::~token_seq_factory() { shut_down(2, TOKEN_SEQ_DONETHREAD, "Joined %d \n"); }

int token_seq_factory::shared_variable::write(int v) {
    int record[2] = {id, v};
    factory.hand_off_write(record, 2, TOKEN_SEQ_LOCAL_WRITE);
    return 0;
}

// ---- write descriptor ----------------------------------------------------

void token_seq_write_descriptor::start_write(int* local_write) {
    state = WAITING_FOR_TOKEN;
    // The writer counts itself from the start: with numprocs 3, two acknowledgements bring acks
    // from 1 to 3.
    acks = 1;
    id() = local_write[0];
    value() = local_write[1];
}

void token_seq_write_descriptor::use_token() {
    // The DSM thread calls this on every pass while it holds the token; the state check keeps a
    // write that is collecting acknowledgements from being sent twice.
    if (state == WAITING_FOR_TOKEN) broadcast();
}

void token_seq_write_descriptor::broadcast() {
    for (int i = 0; i < factory.numprocs; ++i) {
        if (i != factory.rank) MPI::COMM_WORLD.Send(record, 2, MPI_INT, i, TOKEN_SEQ_WRITE);
    }
    // Must come before the completion check, which may set IDLE; set afterwards, it would leave
    // the token held for good when numprocs is 1.
    state = COLLECTING_ACKS;
    // Alone in the job, the writer is every process there is.
    complete_if_acknowledged();
}

void token_seq_write_descriptor::count_ack() {
    ++acks;
    complete_if_acknowledged();
}

void token_seq_write_descriptor::complete_if_acknowledged() {
    if (acks != factory.numprocs) return;
    mutex_guard guard(factory.lock);
    state = IDLE;
    // The writer's own copy changes last, after every other process has stored the value.
    factory.variables.at(static_cast<std::size_t>(id()))->set(value());
    factory.complete_own_write();
}

// ---- DSM thread ----------------------------------------------------------

extern "C" void* token_dsm_thread(void* arg) {
    auto& factory = *static_cast<token_seq_factory*>(arg);
    token_seq_write_descriptor descriptor(factory);
    // Exactly one process starts with the token, so only one is in circulation.
    bool holding = factory.rank == 0;
    int buffer[2] = {};  // every message arrives here; the token and acks go out from here
    MPI::Status status;

    for (;;) {
        if (holding) {
            if (descriptor.need_token()) descriptor.use_token();
            // A holder with no write in progress passes the token before its
            // next receive, so it never waits with the token idle.
            if (!descriptor.need_token()) {
                holding = false;
                MPI::COMM_WORLD.Send(buffer, 2, MPI_INT, factory.next(), TOKEN_SEQ_TOKEN);
            }
        }

        MPI::COMM_WORLD.Recv(buffer, 2, MPI_INT, MPI::ANY_SOURCE, MPI::ANY_TAG, status);
        switch (status.Get_tag()) {
            case TOKEN_SEQ_TOKEN:
                holding = true;
                break;
            case TOKEN_SEQ_WRITE: {
                factory.require_known_variable(buffer[0], status.Get_source(), "write record");
                {
                    mutex_guard guard(factory.lock);
                    factory.variables.at(static_cast<std::size_t>(buffer[0]))->set(buffer[1]);
                }
                // Sent only after the store, since the writer takes each acknowledgement as proof
                // that the copy is updated.
                MPI::COMM_WORLD.Send(buffer, 2, MPI_INT, status.Get_source(), TOKEN_SEQ_WRITEACK);
                break;
            }
            case TOKEN_SEQ_WRITEACK:
                descriptor.count_ack();
                break;
            case TOKEN_SEQ_DONETHREAD:
                std::printf("Got kill signal %d \n", factory.rank);
                return nullptr;
            case TOKEN_SEQ_LOCAL_WRITE:
                descriptor.start_write(buffer);
                break;
            default:
                break;  // unknown kind: ignored
        }
    }
}
