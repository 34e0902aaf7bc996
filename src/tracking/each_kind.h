#pragma once
// Calls a visitor with the value a variant holds, like std::visit, but as a chain
// of index tests the compiler folds into the caller, where std::visit's table of
// calls stays an out-of-line call for every frame (both are asked to inline it).
// The visitor must take every alternative: one it does not take fails to compile,
// as with std::visit.

#include <cstddef>
#include <utility>
#include <variant>

namespace each_kind_detail {

template <typename visitor, typename variant, std::size_t... kind>
[[gnu::always_inline]] inline void visit_held(visitor&& visit, variant& value, std::index_sequence<kind...>) {
  const std::size_t held = value.index();
  // The first alternative whose index is the one held is visited, and the search
  // ends there.
  static_cast<void>(((held == kind && (visit(*std::get_if<kind>(&value)), true)) || ...));
}

}  // namespace each_kind_detail

template <typename visitor, typename... kinds>
[[gnu::always_inline]] inline void visit_each_kind(visitor&& visit, std::variant<kinds...>& value) {
  each_kind_detail::visit_held(visit, value, std::index_sequence_for<kinds...>{});
}
