#include "token_pcg_recv.h"

#include <cstdio>
#include <utility>

// Each form's library defines this symbol, so a program that links both forms
// fails to link instead of mixing two forms under one set of class names.
extern "C" const int token_pcg_one_form_per_program = 1;

namespace {

// Completes the slot's last send, if one was started: its buffer is about to
// be rebuilt or freed.
void free_slot(char& pending, MPI::Request& request) {
    if (pending) request.Wait();
    pending = false;
}

void complete_sends(std::vector<char>& pending, std::vector<MPI::Request>& requests) {
    for (std::size_t i = 0; i < pending.size(); ++i) free_slot(pending[i], requests[i]);
}

}  // namespace

// ---- records -------------------------------------------------------------

MPI::Request token_pcg_factory::message::isend(int dest) {
    return MPI::COMM_WORLD.Isend(fields, 3, MPI::INT, dest, tag());
}

void token_pcg_factory::message::recv(MPI::Status& status) {
    MPI::COMM_WORLD.Recv(fields, 3, MPI::INT, MPI::ANY_SOURCE, MPI::ANY_TAG, status);
}

// ---- factory -------------------------------------------------------------

token_pcg_factory::token_pcg_factory(int, char**) {}

token_pcg_factory::~token_pcg_factory() { shut_down(3, TOKEN_PCG_DONETHREAD, nullptr); }

int token_pcg_factory::shared_variable::write(int v) {
    message record;
    record.prep_local_write(id, v);
    factory.hand_off_write(record.fields, 3, TOKEN_PCG_LOCAL_WRITE);
    return 0;
}

// ---- write descriptor ----------------------------------------------------

token_pcg_write_descriptor::token_pcg_write_descriptor(token_pcg_factory& f)
    : factory(f),
      write_messages(static_cast<std::size_t>(f.numprocs)),
      send_pending(static_cast<std::size_t>(f.numprocs), false),
      send_requests(static_cast<std::size_t>(f.numprocs)) {}

token_pcg_write_descriptor::~token_pcg_write_descriptor() {
    // Every destination received the last broadcast before it acknowledged
    // it, so these sends are matched and the waits return.
    complete_sends(send_pending, send_requests);
}

void token_pcg_write_descriptor::prep(token_pcg_factory::message& m) {
    variableid = m.variableid();
    value = m.value();
    acks = 1;  // the writer counts itself
    state = WAITING_FOR_TOKEN;
}

void token_pcg_write_descriptor::broadcast() {
    for (int r = 0; r < factory.numprocs; ++r) {
        if (r == factory.rank) continue;
        const auto slot = static_cast<std::size_t>(r);
        free_slot(send_pending[slot], send_requests[slot]);
        setup_message(write_messages[slot]);
        send_requests[slot] = write_messages[slot].isend(r);
        send_pending[slot] = true;
    }
    state = COLLECTING_ACKS;
    if (acks == factory.numprocs) complete();  // a job of one process: nobody to wait for
}

void token_pcg_write_descriptor::setup_message(token_pcg_factory::message& m) {
    m.prep_write(variableid, value);
}

void token_pcg_write_descriptor::handleAck(token_pcg_factory::message&) {
    acks += 1;
    if (acks == factory.numprocs) complete();
}

void token_pcg_write_descriptor::complete() {
    mutex_guard guard(factory.lock);
    state = IDLE;
    factory.variables.at(static_cast<std::size_t>(variableid))->set(value);
    factory.complete_own_write();
}

// ---- tokens --------------------------------------------------------------

token_pcg_tokens::token_pcg_tokens(token_pcg_factory& f, token_pcg_write_descriptor& d)
    : held(static_cast<std::size_t>(f.numvars), f.rank == 0),  // rank 0 starts with every token
      send_pending(static_cast<std::size_t>(f.numvars), false),
      token_buffers(static_cast<std::size_t>(f.numvars)),
      send_requests(static_cast<std::size_t>(f.numvars)),
      factory(f),
      descriptor(d) {}

token_pcg_tokens::~token_pcg_tokens() {
    // A token passed on last may never be received: its receiver's DSM thread
    // may have ended, and in a job of one process it went to this process
    // itself. A wait for it could last for good under an MPI library that
    // completes a send only once it is matched. So each send still in progress
    // goes on without its request, and its buffer moves to the factory, which
    // keeps it until MPI is finalised.
    for (std::size_t i = 0; i < send_pending.size(); ++i)
        if (send_pending[i]) send_requests[i].Free();
    factory.token_buffers_in_flight = std::move(token_buffers);
}

void token_pcg_tokens::circulate_tokens(token_pcg_factory::message& m) {
    if (descriptor.broadcasting() && held[static_cast<std::size_t>(descriptor.variableid)]) {
        descriptor.broadcast();
    }
    for (int i = 0; i < factory.numvars; ++i) {
        if (descriptor.not_writing(i)) pass_token(i, m);
    }
}

void token_pcg_tokens::pass_token(int i, token_pcg_factory::message&) {
    const auto slot = static_cast<std::size_t>(i);
    if (!held[slot]) return;
    held[slot] = false;
    free_slot(send_pending[slot], send_requests[slot]);
    token_buffers[slot].prep_token(i);
    send_requests[slot] = token_buffers[slot].isend(factory.next());
    send_pending[slot] = true;
}

void token_pcg_tokens::handle(token_pcg_factory::message& m, MPI::Status& s) {
    const int i = m.variableid();
    factory.require_known_variable(i, s.Get_source(), "token record");
    held[static_cast<std::size_t>(i)] = true;
}

// ---- DSM thread ----------------------------------------------------------

extern "C" void* token_pcg_dsm_thread(void* arg) {
    auto& factory = *static_cast<token_pcg_factory*>(arg);
    token_pcg_write_descriptor descriptor(factory);
    token_pcg_tokens tokens(factory, descriptor);
    token_pcg_factory::message ack_record;
    print_buffer_addr(&ack_record);

    token_pcg_factory::message received;
    for (;;) {
        MPI::Status status;
        tokens.circulate_tokens(ack_record);
        received.recv(status);
        const int source = status.Get_source();
        switch (status.Get_tag()) {
            case TOKEN_PCG_TOKEN:
                tokens.handle(received, status);
                break;
            case TOKEN_PCG_WRITE:
                // The value is stored before the acknowledgement goes, so a
                // complete write is in every copy.
                factory.require_known_variable(received.variableid(), source, "write record");
                received.apply(factory);
                ack_record.prep_ack(received);
                ack_record.send(source);
                break;
            case TOKEN_PCG_WRITEACK:
                factory.require_known_variable(received.variableid(), source, "writeack record");
                descriptor.handleAck(received);
                break;
            case TOKEN_PCG_DONETHREAD:
                std::printf("Got kill signal %d \n", factory.rank);
                // The tokens let go of their sends; the descriptor completes its own.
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
