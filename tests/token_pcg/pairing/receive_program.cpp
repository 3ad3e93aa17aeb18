// A program of the receive-driven form, for the pairing tests.
#include "token_pcg_recv.h"

int main(int argc, char** argv) {
    token_pcg_factory factory(argc, argv);
    return 0;
}
