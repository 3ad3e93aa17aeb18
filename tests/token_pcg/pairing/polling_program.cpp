// A program of the polling form, for the pairing tests.
#include "token_pcg_poll.h"

int main(int argc, char** argv) {
    token_pcg_factory factory(argc, argv);
    return 0;
}
