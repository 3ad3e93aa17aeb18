// Pieces that both forms of the critical-section module use.
#ifndef DSM_CRITSEC_COMMON_H
#define DSM_CRITSEC_COMMON_H

#include <cstdio>

#include "shared_memory.h"

namespace critsec_detail {

// Reads flags from, from + 1, ..., to - 1 and stops at the first set one.
inline bool any_flag_set(shared_memory_factory::shared_array& flags, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (flags.at(i)->read() != 0) return true;
    }
    return false;
}

// Writes the own rank to every cell, then reads every cell back; reports each
// cell that holds another value. True when all held the rank.
inline bool cells_hold_rank(shared_memory_factory::shared_array& cells, int count, int me) {
    for (int j = 0; j < count; ++j) cells.at(j)->write(me);
    bool held = true;
    for (int j = 0; j < count; ++j) {
        if (cells.at(j)->read() != me) {
            std::printf("Locks not working! %d \n", me);
            held = false;
        }
    }
    return held;
}

// The closing line of every driver; it ends in a blank after the line feed.
inline void print_finish(const shared_memory_factory& factory) {
    std::printf("Finish p: %d  numprocs %d \n ", factory.rank, factory.numprocs);
}

}  // namespace critsec_detail

#endif
