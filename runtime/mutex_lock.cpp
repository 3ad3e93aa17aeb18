/*
 * Wraps a POSIX mutex; a thread that already holds it must not acquire it again.
 */
#include "mutex_lock.h"

pthreadsys_mutex_lock::pthreadsys_mutex_lock() { pthread_mutex_init(&mutex, nullptr); }

void pthreadsys_mutex_lock::acquire() { pthread_mutex_lock(&mutex); }

void pthreadsys_mutex_lock::release() { pthread_mutex_unlock(&mutex); }

pthreadsys_mutex_lock::~pthreadsys_mutex_lock() { pthread_mutex_destroy(&mutex); }
