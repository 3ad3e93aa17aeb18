// The ring of processes that the token protocols and the token-ring test
// pass their tokens around.
#ifndef DSM_RING_SUCCESSOR_H
#define DSM_RING_SUCCESSOR_H

// The ring successor of process a among b processes.
inline int next(int a, int b) { return (a + 1) % b; }

#endif
