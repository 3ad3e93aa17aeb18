// A one-process factory for the critical-section tests: writes complete at
// once, reads of a variable can be scripted to return other ranks' values,
// and every creation and access is logged in order.
#ifndef DSM_TEST_SCRIPTED_FACTORY_H
#define DSM_TEST_SCRIPTED_FACTORY_H

#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "shared_memory.h"

// One logged event. op: 'C' variable created, 'A' array of `value` variables
// requested, 'S' restrict_writer(value), 'I' initialize_memory(), 'W' write
// of value, 'R' read that returned value. id is the variable's identifier
// (unused for 'A' and 'I').
struct logged_access {
    char op;
    int id;
    int value;
    bool operator==(const logged_access&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const logged_access& a) {
    return os << a.op << '(' << a.id << ',' << a.value << ')';
}

inline logged_access W(int id, int v) { return {'W', id, v}; }
inline logged_access R(int id, int v) { return {'R', id, v}; }
inline logged_access C(int id) { return {'C', id, 0}; }
inline logged_access A(int n) { return {'A', -1, n}; }
inline logged_access S(int id, int writer) { return {'S', id, writer}; }
inline const logged_access I{'I', -1, 0};

class scripted_factory : public shared_memory_factory {
  public:
    std::vector<logged_access> log;
    // By variable id: the values that successive reads return; once used up,
    // reads return the copy, which only this process's writes change.
    std::map<int, std::deque<int>> script;

    scripted_factory(int r, int n) {
        rank = r;
        numprocs = n;
    }

    shared_variable* create_shared_variable() override {
        const int id = static_cast<int>(variables.size());
        variables.push_back(std::make_unique<variable>(id, *this));
        note(C(id));
        return variables.back().get();
    }

    shared_array* create_shared_array(int n) override {
        note(A(n));
        arrays.push_back(std::make_unique<array>());
        for (int i = 0; i < n; ++i) arrays.back()->elements.push_back(create_shared_variable());
        return arrays.back().get();
    }

    void initialize_memory() override { note(I); }

  private:
    class variable : public shared_variable {
      public:
        variable(int i, scripted_factory& f) : id(i), factory(f) {}
        int write(int v) override {
            factory.note(W(id, v));
            value = v;
            return 0;
        }
        int read() override {
            int v = value;
            auto s = factory.script.find(id);
            if (s != factory.script.end() && !s->second.empty()) {
                v = s->second.front();
                s->second.pop_front();
            }
            factory.note(R(id, v));
            return v;
        }
        int set(int v) override { return value = v; }
        int get() override { return value; }
        void restrict_writer(int writer) override { factory.note(S(id, writer)); }

      private:
        int id;
        int value = 0;
        scripted_factory& factory;
    };

    class array : public shared_array {
      public:
        std::vector<shared_variable*> elements;
        shared_variable* at(int i) override { return elements.at(static_cast<std::size_t>(i)); }
        int size() override { return static_cast<int>(elements.size()); }
    };

    void note(const logged_access& a) {
        // A script that never lets a wait end would spin for ever.
        if (log.size() > 10000) throw std::length_error("runaway access log");
        log.push_back(a);
    }

    std::vector<std::unique_ptr<variable>> variables;
    std::vector<std::unique_ptr<array>> arrays;
};

#endif
