// The factory lock's building blocks: the POSIX lock and the scoped guard.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "mutex_guard.h"
#include "mutex_lock.h"

using namespace std::chrono_literals;

// The flags force the order: the waiter starts only after holder_ready, which is set with the lock
// already taken, and release is set only after the check.
TEST(MutexGuard, BlocksWhileAnotherThreadHoldsTheLock) {
    pthreadsys_mutex_lock lock;
    std::atomic<bool> holder_ready{false}, release{false}, acquired{false};
    std::thread holder([&] {
        mutex_guard guard(lock);
        holder_ready = true;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    while (!holder_ready) std::this_thread::sleep_for(1ms);
    std::thread waiter([&] {
        mutex_guard guard(lock);
        acquired = true;
    });
    // Time for the waiter to reach the lock. If it is slower, acquired is still false, so timing
    // alone never fails the check.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(acquired) << "guard acquired a lock that another thread holds";
    release = true;
    holder.join();
    waiter.join();
    EXPECT_TRUE(acquired);
}

TEST(MutexGuard, ExceptionLeavingTheBlockReleasesTheLock) {
    pthreadsys_mutex_lock lock;
    EXPECT_THROW(
        {
            mutex_guard guard(lock);
            throw std::out_of_range("index");
        },
        std::out_of_range);
    // A plain mutex: trylock fails if the guard had left it held.
    ASSERT_EQ(pthread_mutex_trylock(lock.mutex_obj()), 0);
    // The successful trylock took the mutex, so it is given back before lock is destroyed.
    pthread_mutex_unlock(lock.mutex_obj());
}

TEST(MutexGuard, ConditionWaitThroughMutexObjReturnsWithTheLockHeld) {
    pthreadsys_mutex_lock lock;
    EXPECT_EQ(lock.mutex_obj(), lock.mutex_obj());
    pthread_cond_t cond;
    pthread_cond_init(&cond, nullptr);
    // A plain bool is enough: both threads touch it only with the lock held.
    bool signalled = false;
    std::atomic<bool> waiter_woke{false};
    std::atomic<int> trylock_in_wait{-1};

    std::thread waiter([&] {
        mutex_guard guard(lock);
        while (!signalled) pthread_cond_wait(&cond, lock.mutex_obj());
        waiter_woke = true;
        // Still held: another thread cannot take it now.
        std::thread probe([&] { trylock_in_wait = pthread_mutex_trylock(lock.mutex_obj()); });
        // Joined inside the guard's scope, so the trylock runs while this thread still holds the
        // lock.
        probe.join();
    });
    // Lets the waiter enter its wait first. If it has not, it finds signalled already true and
    // skips the wait, so no wake-up is lost.
    std::this_thread::sleep_for(20ms);
    {
        mutex_guard guard(lock);  // the waiter gave the lock up inside the wait
        signalled = true;
        pthread_cond_signal(&cond);
    }
    waiter.join();
    EXPECT_TRUE(waiter_woke);
    EXPECT_NE(trylock_in_wait, 0) << "the lock was free while the woken waiter's guard held it";
    pthread_cond_destroy(&cond);
}
