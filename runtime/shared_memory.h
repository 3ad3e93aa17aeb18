// The shared-memory interface that every program uses, whatever the protocol.
#ifndef DSM_SHARED_MEMORY_H
#define DSM_SHARED_MEMORY_H

class shared_memory_factory {
  public:
    // One shared integer. Each process keeps its own copy.
    class shared_variable {
      public:
        // Blocks until the protocol has applied v to this process's copy; returns 0.
        virtual int write(int v) = 0;
        // The local copy, loaded under the factory lock; sends no message.
        virtual int read() = 0;
        // Raw store and load of the local copy; no lock, no message.
        virtual int set(int v) = 0;
        virtual int get() = 0;
        // Declares that only process `writer` writes this variable.
        virtual void restrict_writer(int /*writer*/) {}
        virtual bool restricted_writes() { return false; }
        virtual ~shared_variable() {}
    };

    // A fixed list of shared variables with consecutive identifiers.
    class shared_array {
      public:
        virtual shared_variable* at(int i) = 0;  // throws std::out_of_range
        virtual int size() = 0;
        virtual ~shared_array() {}
    };

    int rank = 0;      // this process's rank in the world communicator
    int numprocs = 0;  // number of processes in the job

    virtual shared_variable* create_shared_variable() = 0;
    virtual shared_array* create_shared_array(int n) = 0;
    // Ends the creation phase on every process and starts the protocol.
    virtual void initialize_memory() = 0;
    virtual ~shared_memory_factory() {}
};

#endif
