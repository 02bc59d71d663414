/*
 * Blocks SIGINT, SIGTERM, SIGHUP and SIGWINCH in the calling thread, and threads it starts
 * afterwards inherit that mask. The signals then reach only threads that do not block them. The
 * destructor puts back the saved mask.
 */
#include "SignalsKeptFromThreads.h"

#include <csignal>
#include <pthread.h>

namespace korvel {

struct SignalsKeptFromThreads::Mask {
    sigset_t set{};
};

SignalsKeptFromThreads::SignalsKeptFromThreads() : previous_(std::make_unique<Mask>()) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigaddset(&interrupt, SIGTERM);
    sigaddset(&interrupt, SIGHUP);
    sigaddset(&interrupt, SIGWINCH); // the terminal's new size
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous_->set);
}

SignalsKeptFromThreads::~SignalsKeptFromThreads() {
    pthread_sigmask(SIG_SETMASK, &previous_->set, nullptr);
}

} // namespace korvel
