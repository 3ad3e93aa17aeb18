// Checks for the MPI scenario programs: each process counts its failed checks,
// reports each on standard error with its rank, and exits non-zero if any
// failed, which makes the launcher fail the job.
#ifndef DSM_TEST_SCENARIO_H
#define DSM_TEST_SCENARIO_H

#include <mpi.h>

#include <cstdio>
#include <vector>

namespace scenario {

inline int& failures() {
    static int count = 0;
    return count;
}

inline int world_rank() {
    int initialized = 0;
    MPI_Initialized(&initialized);
    int rank = -1;
    if (initialized) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

inline bool check(bool ok, const char* what, const char* file, int line) {
    if (!ok) {
        ++failures();
        std::fprintf(stderr, "FAILED on rank %d: %s (%s:%d)\n", world_rank(), what, file, line);
    }
    return ok;
}

// Every rank of n but me, ascending.
inline std::vector<int> others(int me, int n) {
    std::vector<int> out;
    for (int r = 0; r < n; ++r)
        if (r != me) out.push_back(r);
    return out;
}

// mine combined over every process with op (MPI_SUM, MPI_MIN, ...).
inline int reduce(int mine, MPI_Op op) {
    int out = 0;
    MPI_Allreduce(&mine, &out, 1, MPI_INT, op, MPI_COMM_WORLD);
    return out;
}

// The process's exit status: 0 when every check held.
inline int exit_status() { return failures() == 0 ? 0 : 1; }

}  // namespace scenario

#define CHECK(cond) ::scenario::check((cond), #cond, __FILE__, __LINE__)
#define CHECK_EQ(a, b) ::scenario::check((a) == (b), #a " == " #b, __FILE__, __LINE__)

#endif
