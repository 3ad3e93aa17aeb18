// The token rules of the token sequential protocol, replayed over one
// process's DSM-thread traffic as the recorder saw it.
#ifndef DSM_TEST_TOKEN_RULES_H
#define DSM_TEST_TOKEN_RULES_H

#include <cstddef>
#include <vector>

#include "mpi_recorder.h"
#include "scenario.h"
#include "token_seq.h"

struct token_traffic {
    int passes = 0;      // times the token was sent on
    int own_writes = 0;  // own writes broadcast (alone in the job: served)
};

// events: the DSM thread's sends and receives from its start on, in order.
// The token arrives only from the ring predecessor and leaves only for the
// successor; a holder with no write passes it before its next receive (rank 0
// before its first); a write handed over while the token is elsewhere waits
// for it, and is broadcast to every other rank in ascending order as soon as
// it comes; the token stays until every acknowledgement is in and then goes
// on at once; a stored remote write is acknowledged at once. Every send must
// be the one these rules call for next.
inline token_traffic check_token_rules(const std::vector<recorder::thread_event>& events, int me,
                                       int n) {
    const int next = (me + 1) % n, prev = (me + n - 1) % n;
    const std::vector<int> others = scenario::others(me, n);
    token_traffic seen;
    bool holding = me == 0;
    bool armed = false;    // a handed-over write waits for the token
    std::size_t sent = 0;  // write records of the broadcast in progress
    int outstanding = 0;   // acknowledgements still to come
    int due_tag = -1;      // the send that must come next, if any
    int due_peer = -1;
    auto due = [&](int tag, int peer) {
        due_tag = tag;
        due_peer = peer;
    };
    if (me == 0) due(TOKEN_SEQ_TOKEN, next);

    for (const auto& e : events) {
        if (!e.receive) {
            if (!CHECK(e.tag == due_tag && e.peer == due_peer)) return seen;
            due_tag = -1;
        } else if (!CHECK(due_tag < 0)) {
            return seen;
        }
        if (!e.receive && e.tag == TOKEN_SEQ_TOKEN) {
            CHECK(holding && !armed && outstanding == 0);
            holding = false;
            ++seen.passes;
        } else if (!e.receive && e.tag == TOKEN_SEQ_WRITE) {
            CHECK(holding && armed);
            if (++sent < others.size()) {
                due(TOKEN_SEQ_WRITE, others[sent]);
            } else {
                armed = false;
                sent = 0;
                outstanding = n - 1;
                ++seen.own_writes;
            }
        } else if (e.receive && e.tag == TOKEN_SEQ_TOKEN) {
            CHECK(!holding && e.peer == prev);
            holding = true;
            if (armed && n > 1) {
                due(TOKEN_SEQ_WRITE, others[0]);
            } else {
                if (armed) ++seen.own_writes;  // alone: complete with nobody to tell
                armed = false;
                due(TOKEN_SEQ_TOKEN, next);
            }
        } else if (e.receive && e.tag == TOKEN_SEQ_WRITEACK) {
            CHECK(holding && outstanding > 0);
            if (--outstanding == 0) due(TOKEN_SEQ_TOKEN, next);
        } else if (e.receive && e.tag == TOKEN_SEQ_WRITE) {
            CHECK(!holding);
            due(TOKEN_SEQ_WRITEACK, e.peer);
        } else if (e.receive && e.tag == TOKEN_SEQ_LOCAL_WRITE) {
            CHECK(!holding && !armed && outstanding == 0);
            armed = true;
        }
    }
    return seen;
}

#endif
