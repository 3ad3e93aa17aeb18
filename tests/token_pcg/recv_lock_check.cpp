// The critical-section lock check over the receive-driven form: inside the
// critical section each process writes its rank to a row of cells and reads
// it back.
#include "criticalsection.h"
#include "token_pcg_recv.h"

int main(int argc, char** argv) {
    token_pcg_factory factory(argc, argv);
    criticalsectiontest(argc, argv, factory, 4);
    return 0;
}
