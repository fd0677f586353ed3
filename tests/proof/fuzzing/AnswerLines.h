// What a session wrote, read line by line for what the stateful targets check:
// every line is one standard JSON value, and each that is no notification
// answers a request.
#pragma once

#include <cstddef>
#include <string>

namespace FuzzHarness {

// The answers among output's lines (objects without a "notification" member at
// their top). When a line is not JSON, broken says so and the count stops there.
// Lines are checked without being built into values: most inputs write many.
size_t CountAnswers(std::string const& output, std::string& broken);

}  // namespace FuzzHarness
