#pragma once

#include <QString>

namespace tovra {

/// The product's version, such as "1.0.0".
QString productVersion();

} // namespace tovra
