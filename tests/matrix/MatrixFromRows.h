#pragma once

#include "matrix/Matrix.h"

#include <cstddef>
#include <vector>

using Rows = std::vector<std::vector<double>>;

// A matrix holding the given rows, all of the first row's length.
inline Matrix fromRows(const Rows& rows)
{
    Matrix m(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            m.put(static_cast<int>(i), static_cast<int>(j), rows[i][j]);
    return m;
}
