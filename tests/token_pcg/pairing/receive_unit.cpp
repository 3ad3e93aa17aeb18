// A second source file that uses the receive-driven form, for a program whose
// main uses the polling form.
#include "token_pcg_recv.h"

int receive_unit(int argc, char** argv) {
    token_pcg_factory factory(argc, argv);
    return factory.rank;
}
