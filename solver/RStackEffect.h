#pragma once
#include "solver/SPtTerm.h"

#include <cstddef>
#include <vector>

// Values popped and pushed by instruction i of a decoded section; `literals` resolves the
// argument count that precedes a property call. False when the effect cannot be known before
// the run: a property call pops as many values as the count on top of the stack says, so its
// count must be the literal pushed just before it.
bool stackEffect(const std::vector<RInstruction>& code, std::size_t i,
                 const std::vector<double>& literals, int& pops, int& pushes);
