// The protocol a scenario program built once per protocol module runs on.
// The build names the module's header and factory class (see
// add_protocol_test in tests/CMakeLists.txt).
#ifndef DSM_TEST_PROTOCOL_UNDER_TEST_H
#define DSM_TEST_PROTOCOL_UNDER_TEST_H

#include DSM_PROTOCOL_HEADER

using factory_under_test = DSM_FACTORY;

// Whether restrict_writer() makes a variable single-writer in this protocol.
inline constexpr bool has_single_writer_variables = DSM_SINGLE_WRITER_VARIABLES;
// Whether the protocol promises sequential consistency.
inline constexpr bool is_sequentially_consistent = DSM_SEQUENTIALLY_CONSISTENT;

#endif
