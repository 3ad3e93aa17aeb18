// Critical-section test over timestamp-ordered sequential consistency; rank 0
// prints the elapsed time when the factory shuts down.
#include "attiyawelch_seq.h"
#include "criticalsection.h"

int main(int argc, char** argv) {
    attiyawelch_seq_factory factory(argc, argv);
    criticalsection(argc, argv, factory);
    return 0;
}
