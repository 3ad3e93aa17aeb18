/*
 * Carries each local write to every process from one polling thread. write() leaves the value in
 * the factory's signal and waits; the DSM thread moves it into the write descriptor, broadcasts it
 * when the variable's token arrives, or at once for a single-writer variable, counts the
 * acknowledgements, and only then stores it locally and releases the writer. The same loop passes
 * tokens round the ring and stores and acknowledges other processes' writes. The signal and the
 * variables are shared under the factory lock, while the descriptor and the tokens are locals of
 * the DSM thread.
 */
#include "token_pcg_poll.h"

#include <cstdio>

// Each form's library defines this symbol, so a program that links both forms
// fails to link instead of mixing two forms under one set of class names.
extern "C" const int token_pcg_one_form_per_program = 0;

// ---- records -------------------------------------------------------------

const char* token_pcg_factory::message::tag_string() const {
    const int count = sizeof tokenpcgmessages / sizeof tokenpcgmessages[0];
    // recv() calls this on a record that has just come off the wire, so the tag is range-checked
    // before it indexes the name table.
    if (tag() < 0 || tag() >= count) return "unknown";
    return tokenpcgmessages[tag()];
}

MPI::Request token_pcg_factory::message::irecv() {
    // The record itself is the receive buffer, so it has to outlive the request and must not be
    // read until the request completes.
    return MPI::COMM_WORLD.Irecv(fields, 3, MPI::INT, MPI::ANY_SOURCE, MPI::ANY_TAG);
}

void token_pcg_factory::message::recv(MPI::Status& status) {
    MPI::COMM_WORLD.Recv(fields, 3, MPI::INT, MPI::ANY_SOURCE, MPI::ANY_TAG, status);
    std::printf("(Recv[%s], s %d, d%d, vid %d, val %d )\n", tag_string(), status.Get_source(),
                MPI::COMM_WORLD.Get_rank(), variableid(), value());
}

void token_pcg_factory::immediate_message::isend(int dest) {
    // MPI may read fields until the send completes, so the record must be neither changed nor
    // moved before wait() returns.
    MPI_Isend(fields, 3, MPI_INT, dest, tag(), MPI_COMM_WORLD, &request);
    pending = true;
}

void token_pcg_factory::immediate_message::wait() {
    // A slot that has not sent yet passes straight through, so broadcast() can wait on every slot,
    // even the first time round.
    if (!pending) return;
    MPI_Wait(&request, &status);
    pending = false;
}

// ---- factory -------------------------------------------------------------

token_pcg_factory::token_pcg_factory(int, char**) {}

token_pcg_factory::~token_pcg_factory() { shut_down(3, TOKEN_PCG_DONETHREAD, nullptr); }

int token_pcg_factory::shared_variable::write(int v) {
    mutex_guard guard(factory.lock);
    factory.write_signal.post_write(id, v);
    // The DSM thread takes the same lock to pick up the post and to complete the write, so the
    // wait has to give the lock up meanwhile.
    factory.await_own_write();
    return 0;
}

// ---- write descriptor ----------------------------------------------------

token_pcg_write_descriptor::token_pcg_write_descriptor(token_pcg_factory& f)
    : factory(f),
      write_messages(static_cast<std::size_t>(f.numprocs)),
      ack_messages(static_cast<std::size_t>(f.numprocs)) {}

token_pcg_write_descriptor::~token_pcg_write_descriptor() {
    // The last broadcast's sends were all acknowledged, so these waits return
    // at once; they keep any request from outliving its buffer.
    for (auto& slot : write_messages) slot.wait();
}

void token_pcg_write_descriptor::check_signal(token_pcg_factory::local_write_signal& s) {
    if (!s.pending) return;
    prep(s.variableid, s.value);
    // Cleared once the values are copied out, so that the next poll does not arm the same write
    // again and restart its count.
    s.reset_signal();
    handle_single_writer();
}

void token_pcg_write_descriptor::prep(int id, int v) {
    variableid = id;
    value = v;
    // The writer counts itself. With 4 processes the count runs from 1 to 4 as three
    // acknowledgements arrive; with 1 process it is complete from the start.
    acks = 1;
    state = WAITING_FOR_TOKEN;
}

void token_pcg_write_descriptor::prep(token_pcg_factory::message& m) {
    // handle_single_writer may complete the write, which needs the lock.
    mutex_guard guard(factory.lock);
    prep(m.variableid(), m.value());
    handle_single_writer();
}

void token_pcg_write_descriptor::handle_single_writer() {
    // An ordinary variable's write stays in WAITING_FOR_TOKEN here; tokens.handle() starts its
    // broadcast later.
    if (!factory.variables.at(static_cast<std::size_t>(variableid))->restricted_writes()) return;
    broadcast();
    // Uses the variant without locking because both callers already hold the factory lock.
    if (acknowledged()) apply_write();  // a job of one process: nobody to wait for
}

void token_pcg_write_descriptor::broadcast() {
    for (int i = 0; i < factory.numprocs; ++i) {
        if (i == factory.rank) continue;
        auto& slot = write_messages[static_cast<std::size_t>(i)];
        // The previous send to this destination must be finished before its buffer is refilled
        // with the new write.
        slot.wait();
        setup_message(slot);
        slot.isend(i);
    }
    // Acknowledgements are received by this same thread, so none can be counted before the loop
    // has sent to everyone.
    state = COLLECTING_ACKS;
}

void token_pcg_write_descriptor::setup_message(token_pcg_factory::message& m) {
    m.prep_write(variableid, value);
}

void token_pcg_write_descriptor::handle_remote_write(token_pcg_factory::message& m,
                                                     MPI::Status& s) {
    const int src = s.Get_source();
    factory.require_known_variable(m.variableid(), src, "write record");
    // Stored before the acknowledgement goes out, so a writer that has collected every
    // acknowledgement knows that all other copies hold the value.
    m.apply(factory);
    auto& slot = ack_messages.at(static_cast<std::size_t>(src));
    slot.prep_ack(m);
    slot.send(src);
}

void token_pcg_write_descriptor::handle_ack(token_pcg_factory::message& m, MPI::Status& s) {
    factory.require_known_variable(m.variableid(), s.Get_source(), "writeack record");
    acks += 1;
    // Matches on the last acknowledgement only, so the writer's own copy changes after all the
    // others.
    if (acks == factory.numprocs) apply_write_mutex();
}

void token_pcg_write_descriptor::apply_write_mutex() {
    mutex_guard guard(factory.lock);
    apply_write();
}

// Ends the write: the descriptor becomes idle and the local copy is set before the waiting write()
// is released, so the writer finds its own value on return.
void token_pcg_write_descriptor::apply_write() {
    state = IDLE;
    factory.variables.at(static_cast<std::size_t>(variableid))->set(value);
    factory.complete_own_write();
}

// ---- tokens --------------------------------------------------------------

token_pcg_tokens::token_pcg_tokens(token_pcg_factory& f, token_pcg_write_descriptor& d)
    : held(static_cast<std::size_t>(f.numvars)),
      token_buffers(static_cast<std::size_t>(f.numvars)),
      factory(f),
      descriptor(d) {
    for (int i = 0; i < f.numvars; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        held[slot] = f.rank == 0;
        // A single-writer variable has no token on any rank. The flag is read here once, when the
        // thread starts, which settles whether a token circulates for the variable.
        if (f.variables.at(slot)->restricted_writes()) held[slot] = false;
    }
}

void token_pcg_tokens::circulate_token_batch() {
    // Without variables there is no token to pass, and the modulo below would divide by zero.
    if (factory.numvars == 0) return;
    // Looks at one variable per poll, so the receive is tested between any two token sends. With 3
    // variables the cursor goes 0, 1, 2, 0, and a slot whose token is elsewhere just uses up its
    // turn.
    pass_token(cursor % factory.numvars);
    cursor = (cursor + 1) % factory.numvars;
}

void token_pcg_tokens::pass_token(int i) {
    const auto slot = static_cast<std::size_t>(i);
    if (!held[slot]) return;
    held[slot] = false;
    token_buffers[slot].prep_token(i);
    // This send blocks, so the buffer is free again on return. In a job of one process the
    // successor is the process itself, and the receive that the main loop has already posted takes
    // the token.
    token_buffers[slot].send(factory.next());
}

void token_pcg_tokens::handle(token_pcg_factory::message& m, MPI::Status& s) {
    const int i = m.variableid();
    factory.require_known_variable(i, s.Get_source(), "token record");
    held.at(static_cast<std::size_t>(i)) = true;
    // It is the arrival of a token that starts a waiting write; one already held when the write
    // was armed goes round the ring first. Once the state is COLLECTING_ACKS, a further arrival
    // does not broadcast again.
    if (descriptor.broadcasting() && descriptor.variableid == i) {
        descriptor.broadcast();
        // The thread does not hold the lock while it handles a message, hence the locking variant.
        if (descriptor.acknowledged()) descriptor.apply_write_mutex();  // one process
    }
}

// ---- DSM thread ----------------------------------------------------------

extern "C" void* token_pcg_dsm_thread(void* arg) {
    // The frame converts to the derived factory pointer before passing it as void*, so this cast
    // gets back exactly the type that went in.
    auto& factory = *static_cast<token_pcg_factory*>(arg);
    token_pcg_write_descriptor descriptor(factory);
    token_pcg_tokens tokens(factory, descriptor);
    token_pcg_factory::message scratch;
    print_buffer_addr(&scratch);

    token_pcg_factory::message received;
    for (;;) {
        MPI::Status status;
        // One receive is posted per handled message; the inner loop keeps testing this same
        // request, and received is not reused until it has completed.
        MPI::Request request = received.irecv();
        for (;;) {
            {
                // The lock covers only the look at the signal. It is released before the token
                // send and the test, so write() can get in to post between polls.
                mutex_guard guard(factory.lock);
                descriptor.check_signal(factory.write_signal);
            }
            tokens.circulate_token_batch();
            if (request.Test(status)) break;
        }
        switch (status.Get_tag()) {
            case TOKEN_PCG_TOKEN:
                tokens.handle(received, status);
                break;
            case TOKEN_PCG_WRITE:
                descriptor.handle_remote_write(received, status);
                break;
            case TOKEN_PCG_WRITEACK:
                descriptor.handle_ack(received, status);
                break;
            case TOKEN_PCG_DONETHREAD:
                std::printf("Got kill signal %d \n", factory.rank);
                // The done message has completed the posted receive, so no request still points at
                // received when the locals are destroyed.
                return nullptr;
            case TOKEN_PCG_LOCAL_WRITE:
                descriptor.prep(received);
                break;
            default:
                std::printf("Incorrect message received\n");
                break;
        }
    }
}

// ---- alternative thread bodies -------------------------------------------

namespace {

// Every token on rank 0 and none elsewhere, single-writer variables included;
// the bodies never end, so the flags are never freed.
char* tokens_at_start(int rank, int numvars) {
    char* held = new char[static_cast<std::size_t>(numvars)];
    for (int i = 0; i < numvars; ++i) held[i] = rank == 0;
    return held;
}

}  // namespace

extern "C" void* token_pcg_dsm_thread_flooder(void* arg) {
    auto& factory = *static_cast<token_pcg_factory*>(arg);
    const int rank = factory.rank;
    const int numprocs = factory.numprocs;
    const int numvars = factory.numvars;
    std::printf("Evil thread!\n");
    char* held = tokens_at_start(rank, numvars);
    // One record for every send and receive; only its first int is ever set.
    int record[3] = {};
    for (;;) {
        for (int i = 0; i < numvars; ++i) {
            if (!held[i]) continue;
            record[0] = i;
            // The kind of message travels in the MPI tag alone, which is why one record can serve
            // as token, write and acknowledgement in turn.
            MPI::COMM_WORLD.Send(record, 3, MPI::INT, next(rank, numprocs), TOKEN_PCG_TOKEN);
            held[i] = false;
        }
        MPI::Status status;
        MPI::COMM_WORLD.Recv(record, 3, MPI::INT, MPI::ANY_SOURCE, MPI::ANY_TAG, status);
        switch (status.Get_tag()) {
            case TOKEN_PCG_TOKEN:
                // Checked first because held is a plain array with no bounds check of its own.
                factory.require_known_variable(record[0], status.Get_source(), "token record");
                held[record[0]] = true;
                // The record still holds the arrived token's variable id, so it goes out as it is
                // under the write tag.
                for (int d = 0; d < numprocs; ++d)
                    if (d != rank) MPI::COMM_WORLD.Send(record, 3, MPI::INT, d, TOKEN_PCG_WRITE);
                break;
            case TOKEN_PCG_WRITE:
                MPI::COMM_WORLD.Send(record, 3, MPI::INT, status.Get_source(), TOKEN_PCG_WRITEACK);
                break;
            case TOKEN_PCG_WRITEACK:
            case TOKEN_PCG_LOCAL_WRITE:
                break;
            default:
                std::printf("Bad!\n");
                break;
        }
    }
}

extern "C" void* token_pcg_dsm_thread_olda(void* arg) {
    auto& factory = *static_cast<token_pcg_factory*>(arg);
    const int rank = factory.rank;
    const int numprocs = factory.numprocs;
    const int numvars = factory.numvars;
    char* held = tokens_at_start(rank, numvars);
    // Kept apart from received, so that building an outgoing record does not overwrite the one
    // being handled.
    token_pcg_factory::message sent;
    token_pcg_factory::message received;
    for (;;) {
        for (int i = 0; i < numvars; ++i) {
            if (!held[i]) continue;
            sent.prep_token(i);
            sent.send(factory.next());
            held[i] = false;
        }
        MPI::Status status;
        received.recv(status);
        switch (status.Get_tag()) {
            case TOKEN_PCG_TOKEN: {
                const int id = received.variableid();
                factory.require_known_variable(id, status.Get_source(), "token record");
                held[id] = true;
                for (int d = 0; d < numprocs; ++d) {
                    if (d == rank) continue;
                    sent.prep_write(id, 5);
                    sent.send(d);
                }
                break;
            }
            case TOKEN_PCG_WRITE:
                // Acknowledges without storing the value, since this body keeps no local copies.
                sent.prep_ack(received);
                sent.send(status.Get_source());
                break;
            // Acknowledgements end up here too: no write is being tracked, so there is nothing to
            // count.
            default:
                break;
        }
    }
}
