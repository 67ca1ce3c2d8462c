#include "platform/markdown/memory_budget.h"

namespace markdown {

namespace {
thread_local MemoryBudget* current = nullptr;
}  // namespace

MemoryBudget* currentBudget() { return current; }

BudgetScope::BudgetScope(MemoryBudget& budget) : outer_(current) { current = &budget; }

BudgetScope::~BudgetScope() { current = outer_; }

}  // namespace markdown
