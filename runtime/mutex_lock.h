// The runtime's mutual exclusion: an abstract lock and its POSIX form.
#ifndef DSM_MUTEX_LOCK_H
#define DSM_MUTEX_LOCK_H

#include <pthread.h>

class mutex_lock {
  public:
    mutex_lock() {}
    virtual void acquire() = 0;
    virtual void release() = 0;
    virtual ~mutex_lock() {}
};

// A plain (non-recursive) POSIX mutex.
class pthreadsys_mutex_lock : public mutex_lock {
  public:
    pthreadsys_mutex_lock();
    void acquire() override;
    void release() override;
    ~pthreadsys_mutex_lock() override;
    pthreadsys_mutex_lock(const pthreadsys_mutex_lock&) = delete;
    pthreadsys_mutex_lock& operator=(const pthreadsys_mutex_lock&) = delete;

    // The raw mutex, for condition waits.
    pthread_mutex_t* mutex_obj() { return &mutex; }

  private:
    pthread_mutex_t mutex;
};

#endif
