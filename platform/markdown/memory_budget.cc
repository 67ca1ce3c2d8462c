/*
 * Holds each thread's current budget pointer; a scope saves the outer one and its destructor puts
 * it back.
 */
#include "platform/markdown/memory_budget.h"

namespace markdown {

namespace detail {
thread_local constinit MemoryBudget* currentBudget = nullptr;
}  // namespace detail

BudgetScope::BudgetScope(MemoryBudget& budget) : outer_(detail::currentBudget) {
  detail::currentBudget = &budget;
}

BudgetScope::~BudgetScope() { detail::currentBudget = outer_; }

}  // namespace markdown
