// Reading what the recorder saw of a token PC-G process: the DSM thread's own
// calls in order, and the reuse of send buffers.
#ifndef DSM_TEST_CALL_LOG_H
#define DSM_TEST_CALL_LOG_H

#include <cstddef>
#include <map>
#include <vector>

#include "mpi_recorder.h"
#include "token_pcg_common.h"

namespace call_log {

using recorder::call;

// The DSM thread's calls since recording started.
inline std::vector<call> dsm_calls() {
    std::vector<call> out;
    for (const auto& c : recorder::calls())
        if (c.from_dsm_thread) out.push_back(c);
    return out;
}

inline bool is_send(const call& c, int tag, int id) {
    return c.kind == call::send && c.tag == tag && c.data[0] == id;
}

inline bool is_receive(const call& c, int tag, int id) {
    return c.kind == call::receive && c.tag == tag && c.data[0] == id;
}

// The index of the first call at or after `from` that satisfies pred, or
// calls.size().
template <class Pred>
std::size_t find(const std::vector<call>& calls, std::size_t from, Pred pred) {
    while (from < calls.size() && !pred(calls[from])) ++from;
    return from;
}

// Whether no non-blocking send started from a buffer before a wait or test
// had completed the previous non-blocking send from it. A library may hand
// back one shared, already completed request for every send that completed at
// once, so a completion of a request counts for every send made under it.
inline bool buffers_reused_only_after_completion(const std::vector<call>& calls) {
    std::map<const void*, MPI_Request> in_flight;  // buffer -> its send's request
    for (const auto& c : calls) {
        if (c.kind == call::completion) {
            std::erase_if(in_flight, [&](const auto& entry) { return entry.second == c.request; });
        } else if (c.kind == call::send && !c.blocking) {
            if (in_flight.count(c.buffer) != 0) return false;
            in_flight[c.buffer] = c.request;
        }
    }
    return true;
}

}  // namespace call_log

#endif
