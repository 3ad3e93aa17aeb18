// Critical-section test over token sequential consistency; rank 0 prints the
// elapsed time when the factory shuts down.
#include "criticalsection.h"
#include "token_seq.h"

int main(int argc, char** argv) {
    token_seq_factory factory(argc, argv);
    criticalsection(argc, argv, factory);
    return 0;
}
