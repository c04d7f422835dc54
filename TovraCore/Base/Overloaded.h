#pragma once

namespace tovra {

/// Joins lambdas into one visitor for std::visit.
template <class... Cases>
struct Overloaded : Cases...
{
    using Cases::operator()...;
};

} // namespace tovra
