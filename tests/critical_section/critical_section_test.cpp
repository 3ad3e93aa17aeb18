// The critical section and its drivers on a scripted one-process factory.
// Compiled once per form of the module: both forms must make exactly the same
// accesses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "criticalsection.h"
#include "scripted_factory.h"

#if defined(CRITSEC_CLASS_FORM)
#include "vigil_critical_section.h"

// The critical section as the class form makes it.
class form_under_test {
  public:
    explicit form_under_test(shared_memory_factory& f) : cs(vigil_critical_section::create(f)) {}
    void enter() { cs->enter(); }
    void exit() { cs->exit(); }

  private:
    vigil_critical_section* cs;  // never freed, as the drivers' objects
};
#elif defined(CRITSEC_PROCEDURAL_FORM)
#include "criticalsection_procedural.h"

// The critical section as the procedural form makes it.
class form_under_test {
  public:
    explicit form_under_test(shared_memory_factory& f) : factory(f) {
        create_critical_section(factory, &turn, &flags);
    }
    void enter() { ::enter(factory, *turn, *flags); }
    void exit() { ::exit(factory, *turn, *flags); }

  private:
    shared_memory_factory& factory;
    shared_memory_factory::shared_variable* turn = nullptr;
    shared_memory_factory::shared_array* flags = nullptr;
};
#else
#error "define CRITSEC_CLASS_FORM or CRITSEC_PROCEDURAL_FORM"
#endif

namespace {

using accesses = std::vector<logged_access>;

accesses operator+(accesses a, const accesses& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- enter() and exit() ------------------------------------------------------

struct enter_case {
    const char* name;
    int rank;
    int numprocs;
    int created_before;  // variables created ahead of the critical section
    std::map<int, std::deque<int>> script;
    accesses expected;  // the accesses of one enter()
};

// Identifiers with nothing created before: turn 0, flag i is 1 + i.
const enter_case enter_cases[] = {
    {"one_process", 0, 1, 0, {}, {W(1, 1), W(0, 0), R(0, 0)}},
    // Nothing is read between the write of turn and its read-back.
    {"rank_0_does_not_wait_for_lower_flags",
     0,
     3,
     0,
     {},
     {R(2, 0), R(3, 0), W(1, 1), W(0, 0), R(0, 0), R(2, 0), R(3, 0)}},
    // Lower flag set: the last rank waits in step 4 and never backs off.
    {"last_rank_waits_and_never_backs_off",
     2,
     3,
     0,
     {{1, {1, 1, 0}}},
     {W(3, 1), W(0, 2), R(1, 1), R(1, 1), R(1, 0), R(2, 0), R(0, 2)}},
    {"back_off_writes_0_on_every_pass",
     0,
     3,
     0,
     {{2, {1, 1, 0}}},
     {R(2, 1), W(1, 0), R(2, 1), W(1, 0), R(2, 0), R(3, 0), W(1, 1), W(0, 0), R(0, 0), R(2, 0),
      R(3, 0)}},
    // Another rank in turn: back to step 1 without lowering the flag, which
    // steps 2 and 3 then write again.
    {"failed_turn_check_restarts_at_step_1",
     1,
     3,
     0,
     {{0, {2}}},
     {R(3, 0), W(2, 1), W(0, 1), R(1, 0), R(0, 2), R(3, 0), W(2, 1), W(0, 1), R(1, 0), R(0, 1),
      R(3, 0)}},
    // A higher flag seen in step 6: back to step 1, which now lowers the flag.
    {"failed_last_scan_restarts_at_step_1",
     1,
     3,
     0,
     {{3, {0, 1, 1, 0}}},
     {R(3, 0), W(2, 1), W(0, 1), R(1, 0), R(0, 1), R(3, 1), R(3, 1), W(2, 0), R(3, 0), W(2, 1),
      W(0, 1), R(1, 0), R(0, 1), R(3, 0)}},
    // Flag 1 is set at the first scan of step 4, which reads no flag after it.
    {"scan_stops_at_the_first_set_flag",
     3,
     4,
     0,
     {{2, {1}}},
     {W(4, 1), W(0, 3), R(1, 0), R(2, 1), R(1, 0), R(2, 0), R(3, 0), R(0, 3)}},
    {"identifiers_follow_earlier_variables", 1, 2, 2, {}, {W(4, 1), W(2, 1), R(3, 0), R(2, 1)}},
};

void PrintTo(const enter_case& c, std::ostream* os) { *os << c.name; }

class EnterExit : public testing::TestWithParam<enter_case> {};

TEST_P(EnterExit, MakesExactlyTheseAccesses) {
    const enter_case& c = GetParam();
    scripted_factory f(c.rank, c.numprocs);
    for (int i = 0; i < c.created_before; ++i) f.create_shared_variable();
    form_under_test cs(f);
    f.script = c.script;
    f.log.clear();

    cs.enter();
    EXPECT_EQ(f.log, c.expected);
    f.log.clear();
    cs.exit();
    EXPECT_EQ(f.log, accesses{W(c.created_before + 1 + c.rank, 0)});
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterExit, testing::ValuesIn(enter_cases),
                         [](const testing::TestParamInfo<enter_case>& p) {
                             return std::string(p.param.name);
                         });

// ---- drivers ---------------------------------------------------------------

struct driver_case {
    const char* name;
    int rank;
    int numprocs;
    int limit;  // test_limit for the run
    int (*run)(shared_memory_factory&);
    std::map<int, std::deque<int>> script;
    accesses expected;
    const char* output;
};

int plain(shared_memory_factory& f) { return criticalsection(0, nullptr, f); }
template <int Count>
int lock_check(shared_memory_factory& f) {
    return criticalsectiontest(0, nullptr, f, Count);
}

// One process: a round is the own flag up, turn, turn read back, flag down.
const accesses solo_setup = {C(0), A(1), C(1)};
const accesses solo_round = {W(1, 1), W(0, 0), R(0, 0), W(1, 0)};

// Rank 1 of 2 with three cells (ids 3 to 5): a round of the lock check whose
// read-backs return r3, r4, r5.
const accesses duo_setup = {C(0), A(2), C(1), C(2), A(3), C(3), C(4), C(5), I};
accesses duo_round(int r3, int r4, int r5) {
    return {W(2, 1), W(0, 1),  R(1, 0),  R(0, 1),  W(3, 1), W(4, 1),
            W(5, 1), R(3, r3), R(4, r4), R(5, r5), W(2, 0)};
}

const driver_case driver_cases[] = {
    {"criticalsection_rounds",
     0,
     1,
     2,
     plain,
     {},
     solo_setup + accesses{I} + solo_round + solo_round,
     "Finish p: 0  numprocs 1 \n "},
    {"criticalsection_limit_0",
     0,
     1,
     0,
     plain,
     {},
     solo_setup + accesses{I},
     "Finish p: 0  numprocs 1 \n "},
    // Cells 0 and 2 hold another rank's value in the second round: one line
    // for each, the round still leaves, and no third round starts.
    {"lock_check_failure_ends_after_that_round",
     1,
     2,
     5,
     lock_check<3>,
     {{3, {1, 0}}, {5, {1, 7}}},
     duo_setup + duo_round(1, 1, 1) + duo_round(0, 1, 7),
     "Locks not working! 1 \nLocks not working! 1 \nFinish p: 1  numprocs 2 \n "},
    {"lock_check_limit_0", 1, 2, 0, lock_check<3>, {}, duo_setup, "Finish p: 1  numprocs 2 \n "},
    {"lock_check_without_cells",
     0,
     1,
     1,
     lock_check<0>,
     {},
     solo_setup + accesses{A(0), I} + solo_round,
     "Finish p: 0  numprocs 1 \n "},
    {"lock_check_negative_count",
     0,
     1,
     1,
     lock_check<-2>,
     {},
     solo_setup + accesses{A(-2), I} + solo_round,
     "Finish p: 0  numprocs 1 \n "},
#if defined(CRITSEC_CLASS_FORM)
    // Every flag declared single-writer with its owner as the writer, in order.
    {"criticalsectionsinglewriter",
     2,
     3,
     1,
     [](shared_memory_factory& f) { return criticalsectionsinglewriter(0, nullptr, f); },
     {},
     {C(0), A(3), C(1), C(2), C(3), S(1, 0), S(2, 1), S(3, 2), I, W(3, 1), W(0, 2), R(1, 0),
      R(2, 0), R(0, 2), W(3, 0)},
     "Finish p: 2  numprocs 3 \n "},
#endif
};

void PrintTo(const driver_case& c, std::ostream* os) { *os << c.name; }

class Driver : public testing::TestWithParam<driver_case> {
  protected:
    void TearDown() override { test_limit = saved_limit; }
    const int saved_limit = test_limit;
};

TEST_P(Driver, MakesExactlyTheseAccessesAndPrints) {
    const driver_case& c = GetParam();
    scripted_factory f(c.rank, c.numprocs);
    f.script = c.script;
    test_limit = c.limit;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.run(f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(f.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Driver, testing::ValuesIn(driver_cases),
                         [](const testing::TestParamInfo<driver_case>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
